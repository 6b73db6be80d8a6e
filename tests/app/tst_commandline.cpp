#include "app/CommandLine.h"
#include "support/IsolatedHome.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Action = CommandLine::Parsed::Action;
using CommandLine::QtOptions;

Q_DECLARE_METATYPE(FileRequests)

namespace {

FileRequest file(const char* path) {
    return FileRequest::file(QString::fromUtf8(path));
}
const FileRequest StandardInput = FileRequest::text(u"-"_s);
const FileName work = FileName::fromBytes("/work");

QByteArrayList bytesOf(const QStringList& args) {
    QByteArrayList bytes;
    for (const QString& a : args)
        bytes << a.toUtf8();
    return bytes;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

    IsolatedHome home;

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("qt");
        QTest::addColumn<int>("action");
        QTest::addColumn<FileRequests>("requests");
        QTest::addColumn<bool>("newInstance");
        QTest::addColumn<QString>("error");
        const int removed = int(QtOptions::Removed), present = int(QtOptions::Present);
        const int run = int(Action::Run), help = int(Action::Help), version = int(Action::Version),
                  error = int(Action::Error);

        QTest::newRow("no file") << QStringList() << removed << run << FileRequests() << false
                                 << QString();
        QTest::newRow("several, relative and absolute, in order")
            << QStringList{u"b.txt"_s, u"/etc/a.txt"_s, u"sub/c.log"_s} << removed << run
            << FileRequests{file("/work/b.txt"), file("/etc/a.txt"), file("/work/sub/c.log")}
            << false << QString();
        QTest::newRow("dots are taken out")
            << QStringList{u"./x/../y.txt"_s, u"/a//b/./c"_s} << removed << run
            << FileRequests{file("/work/y.txt"), file("/a/b/c")} << false << QString();
        QTest::newRow("a folder and a missing file are still files to try")
            << QStringList{u"/tmp"_s, u"no/such/file"_s} << removed << run
            << FileRequests{file("/tmp"), file("/work/no/such/file")} << false << QString();
        QTest::newRow("standard input once, where it first stands")
            << QStringList{u"a"_s, u"-"_s, u"b"_s, u"-"_s} << removed << run
            << FileRequests{file("/work/a"), StandardInput, file("/work/b")} << false << QString();
        QTest::newRow("-- ends the options")
            << QStringList{u"--"_s, u"--help"_s, u"-x"_s, u"-"_s} << removed << run
            << FileRequests{file("/work/--help"), file("/work/-x"), StandardInput} << false
            << QString();
        QTest::newRow("an empty name is refused")
            << QStringList{u""_s} << removed << run
            << FileRequests{FileRequest::refused(QString(), u"The name is empty"_s)} << false
            << QString();
        QTest::newRow("--new-instance")
            << QStringList{u"f"_s, u"--new-instance"_s} << removed << run
            << FileRequests{file("/work/f")} << true << QString();
        QTest::newRow("--help") << QStringList{u"f"_s, u"--help"_s} << removed << help
                                << FileRequests() << false << QString();
        QTest::newRow("-h") << QStringList{u"-h"_s} << removed << help << FileRequests() << false
                            << QString();
        QTest::newRow("--version") << QStringList{u"--version"_s, u"f"_s} << removed << version
                                   << FileRequests() << false << QString();
        QTest::newRow("help before version") << QStringList{u"--version"_s, u"--help"_s} << removed
                                             << help << FileRequests() << false << QString();
        QTest::newRow("unknown long option")
            << QStringList{u"f"_s, u"--frobnicate"_s} << removed << error << FileRequests() << false
            << u"unknown option '--frobnicate'"_s;
        QTest::newRow("an unknown option wins over --help")
            << QStringList{u"--help"_s, u"--helpp"_s} << removed << error << FileRequests() << false
            << u"unknown option '--helpp'"_s;
        QTest::newRow("the first unknown option is told")
            << QStringList{u"-q"_s, u"--z"_s} << removed << error << FileRequests() << false
            << u"unknown option '-q'"_s;
        QTest::newRow("an option's value is no option")
            << QStringList{u"--help=1"_s} << removed << error << FileRequests() << false
            << u"unknown option '--help=1'"_s;
        // Before Qt has taken its options: single-dash ones may be Qt's and pass.
        QTest::newRow("Qt's options pass before Qt takes them")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--help"_s} << present << help
            << FileRequests() << false << QString();
        QTest::newRow("a wrong long option is wrong before Qt too")
            << QStringList{u"-style"_s, u"fusion"_s, u"--bogus"_s} << present << error
            << FileRequests() << false << u"unknown option '--bogus'"_s;
    }

    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, qt);
        QFETCH(int, action);
        QFETCH(FileRequests, requests);
        QFETCH(bool, newInstance);
        QFETCH(QString, error);
        const CommandLine::Parsed p = CommandLine::Parse(bytesOf(args), work, QtOptions(qt));
        QCOMPARE(int(p.action), action);
        QCOMPARE(p.requests, requests);
        QCOMPARE(p.newInstance, newInstance);
        QCOMPARE(p.error, error);
    }

    // A name that is not UTF-8 is kept byte for byte, the working folder's too.
    void namesAreKeptAsTheirBytes_data() {
        QTest::addColumn<QByteArray>("arg");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("relative") << QByteArray("caf\xe9.txt") << QByteArray("/work")
                                  << QByteArray("/work/caf\xe9.txt");
        QTest::newRow("absolute, cleaned") << QByteArray("/a/./b/../caf\xe9.txt")
                                           << QByteArray("/work") << QByteArray("/a/caf\xe9.txt");
        QTest::newRow("in a folder not text") << QByteArray("../x.txt")
                                              << QByteArray("/home/\xff/sub")
                                              << QByteArray("/home/\xff/x.txt");
        QTest::newRow("after --") << QByteArray("-\xe9") << QByteArray("/w")
                                  << QByteArray("/w/-\xe9");
    }

    void namesAreKeptAsTheirBytes() {
        QFETCH(QByteArray, arg);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        const QByteArrayList args = arg.startsWith('-') ? QByteArrayList{"--", arg} : QByteArrayList{arg};
        const CommandLine::Parsed p = CommandLine::Parse(args, FileName::fromBytes(folder));
        QCOMPARE(int(p.action), int(Action::Run));
        QCOMPARE(p.requests.size(), 1);
        QCOMPARE(p.requests[0].name.bytes(), name);
    }

    void manyFilesAreAllKept() {
        // The 30-document limit belongs to opening, which tells it: the list holds them all.
        QByteArrayList args;
        for (int i = 1; i <= 31; ++i)
            args << "f" + QByteArray::number(i) + ".txt";
        const CommandLine::Parsed p = CommandLine::Parse(args, FileName::fromBytes("/w"));
        QCOMPARE(p.requests.size(), 31);
        QCOMPARE(p.requests.last().name, FileName::fromPath(u"/w/f31.txt"_s));
    }

    void helpNamesEveryOptionThatIsTaken() {
        const QString help = CommandLine::HelpText();
        QVERIFY(help.startsWith(u"Usage: quillet [OPTION]... [FILE]...\n"_s));
        for (const char* option : {"--new-instance", "-h", "--help", "--version", "--"}) {
            const QString o = QString::fromLatin1(option);
            QVERIFY2(CommandLine::Parse({option}, FileName::fromBytes("/")).action != Action::Error,
                     option);
            QVERIFY2(help.contains(u"  "_s + o) || help.contains(u", "_s + o), option);
        }
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

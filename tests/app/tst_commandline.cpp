/*
 * Checks how command line arguments turn into an action, a list of file requests and a few flags.
 * Most cases are rows of one table: parse_data() fills it, and parse() runs the parser on a row
 * and compares the fields of the result. Names that are not UTF-8 have a table of their own with
 * byte columns, because the main one holds its arguments as QString. The parser is handed the
 * working folder and a function that says which files exist, so the rows need nothing on the disk.
 * The last tests cover a long file list and the help text.
 */
#include "app/CommandLine.h"
#include "support/TestMain.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Action = CommandLine::Parsed::Action;
using CommandLine::QtOptions;

// A table column goes through Qt's meta-type system, so the list type has to be known there for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(FileRequests)

namespace {

FileRequest file(const char* path, qint64 line = 0, qint64 column = 0) {
    return FileRequest::file(QString::fromUtf8(path)).at(line, column);
}

// The files that exist in the tables below: only these are taken whole with their ":12".
bool existing(const FileName& path) {
    // The comparison is with full paths, so the parser must join a name to the working folder
    // before it asks: "x:12" is found only as "/work/x:12".
    return path.bytes() == "/work/x:12" || path.bytes() == "/work/y:3";
}
const FileRequest StandardInput = FileRequest::text(u"-"_s);
const FileName work = FileName::fromBytes("/work");

// The parser takes raw bytes. Going through QString and UTF-8 means that arguments in the main
// table can only be valid text.
QByteArrayList bytesOf(const QStringList& args) {
    QByteArrayList bytes;
    for (const QString& a : args)
        bytes << a.toUtf8();
    return bytes;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT


private slots:
    // The values of a row must follow the order and types of these columns. The enums travel as
    // int and are cast back in parse(), so they need no meta-type of their own.
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("qt");
        QTest::addColumn<int>("action");
        QTest::addColumn<FileRequests>("requests");
        QTest::addColumn<bool>("newInstance");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("wait");
        const int removed = int(QtOptions::Removed), present = int(QtOptions::Present);
        const int run = int(Action::Run), help = int(Action::Help), version = int(Action::Version),
                  error = int(Action::Error);

        QTest::newRow("no file") << QStringList() << removed << run << FileRequests() << false
                                 << QString() << false;
        QTest::newRow("several, relative and absolute, in order")
            << QStringList{u"b.txt"_s, u"/etc/a.txt"_s, u"sub/c.log"_s} << removed << run
            << FileRequests{file("/work/b.txt"), file("/etc/a.txt"), file("/work/sub/c.log")}
            << false << QString() << false;
        // The first name becomes "/work/./x/../y.txt" and then "/work/y.txt": ".." takes "x" away
        // with it. In the second the doubled slash counts as one and "." is dropped.
        QTest::newRow("dots are taken out")
            << QStringList{u"./x/../y.txt"_s, u"/a//b/./c"_s} << removed << run
            << FileRequests{file("/work/y.txt"), file("/a/b/c")} << false << QString() << false;
        QTest::newRow("a folder and a missing file are still files to try")
            << QStringList{u"/tmp"_s, u"no/such/file"_s} << removed << run
            << FileRequests{file("/tmp"), file("/work/no/such/file")} << false << QString() << false;
        // Four arguments give three requests, since the second "-" is dropped and the first keeps
        // its place between the files.
        QTest::newRow("standard input once, where it first stands")
            << QStringList{u"a"_s, u"-"_s, u"b"_s, u"-"_s} << removed << run
            << FileRequests{file("/work/a"), StandardInput, file("/work/b")} << false << QString() << false;
        // After "--" a leading dash no longer makes an option, but a lone "-" still means standard
        // input.
        QTest::newRow("-- ends the options")
            << QStringList{u"--"_s, u"--help"_s, u"-x"_s, u"-"_s} << removed << run
            << FileRequests{file("/work/--help"), file("/work/-x"), StandardInput} << false
            << QString() << false;
        // A refusal is an entry in the list with its reason, not Action::Error, so the action
        // stays Run.
        QTest::newRow("an empty name is refused")
            << QStringList{u""_s} << removed << run
            << FileRequests{FileRequest::refused(QString(), u"The name is empty"_s)} << false
            << QString() << false;
        QTest::newRow("--new-instance")
            << QStringList{u"f"_s, u"--new-instance"_s} << removed << run
            << FileRequests{file("/work/f")} << true << QString() << false;
        // With any action other than Run the expected list is empty, even though "f" was given.
        QTest::newRow("--help") << QStringList{u"f"_s, u"--help"_s} << removed << help
                                << FileRequests() << false << QString() << false;
        QTest::newRow("-h") << QStringList{u"-h"_s} << removed << help << FileRequests() << false
                            << QString() << false;
        QTest::newRow("--version") << QStringList{u"--version"_s, u"f"_s} << removed << version
                                   << FileRequests() << false << QString() << false;
        QTest::newRow("help before version") << QStringList{u"--version"_s, u"--help"_s} << removed
                                             << help << FileRequests() << false << QString() << false;
        QTest::newRow("unknown long option")
            << QStringList{u"f"_s, u"--frobnicate"_s} << removed << error << FileRequests() << false
            << u"unknown option '--frobnicate'"_s << false;
        // The action can't be settled at the first "--help": the arguments after it must still be
        // looked at for a wrong option.
        QTest::newRow("an unknown option wins over --help")
            << QStringList{u"--help"_s, u"--helpp"_s} << removed << error << FileRequests() << false
            << u"unknown option '--helpp'"_s << false;
        QTest::newRow("the first unknown option is told")
            << QStringList{u"-q"_s, u"--z"_s} << removed << error << FileRequests() << false
            << u"unknown option '-q'"_s << false;
        // The whole argument is compared, so "--help=1" doesn't count as "--help", and the message
        // quotes it in full.
        QTest::newRow("an option's value is no option")
            << QStringList{u"--help=1"_s} << removed << error << FileRequests() << false
            << u"unknown option '--help=1'"_s << false;
        // Before Qt has taken its options: single-dash ones may be Qt's and pass.
        QTest::newRow("Qt's options pass before Qt takes them")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--help"_s} << present << help
            << FileRequests() << false << QString() << false;
        // Only a single dash earns the benefit of the doubt here: "-style" passes, while "--bogus"
        // is an error although Qt's options are still present.
        QTest::newRow("a wrong long option is wrong before Qt too")
            << QStringList{u"-style"_s, u"fusion"_s, u"--bogus"_s} << present << error
            << FileRequests() << false << u"unknown option '--bogus'"_s << false;
        QTest::newRow("+N goes to the next file only")
            << QStringList{u"+12"_s, u"a"_s, u"b"_s} << removed << run
            << FileRequests{file("/work/a", 12), file("/work/b")} << false << QString() << false;
        QTest::newRow("+N:C")
            << QStringList{u"+3:7"_s, u"a"_s} << removed << run
            << FileRequests{file("/work/a", 3, 7)} << false << QString() << false;
        QTest::newRow("+N with nothing after it opens nothing")
            << QStringList{u"a"_s, u"+5"_s} << removed << run << FileRequests{file("/work/a")}
            << false << QString() << false;
        // Zero is raised to 1, because a stored 0 would read as no position at all.
        QTest::newRow("+0 is the first line")
            << QStringList{u"+0"_s, u"a"_s} << removed << run << FileRequests{file("/work/a", 1)}
            << false << QString() << false;
        // The number is greater than the largest qint64, 9223372036854775807, and is held at that
        // value instead of wrapping round or turning the argument into a file name.
        QTest::newRow("a line past any text is the end")
            << QStringList{u"+99999999999999999999"_s, u"a"_s} << removed << run
            << FileRequests{file("/work/a", std::numeric_limits<qint64>::max())} << false
            << QString() << false;
        QTest::newRow("+N and standard input")
            << QStringList{u"+2"_s, u"-"_s} << removed << run
            << FileRequests{FileRequest::text(u"-"_s).at(2)} << false << QString() << false;
        QTest::newRow("not a position: a file")
            << QStringList{u"+x"_s, u"+1:"_s} << removed << run
            << FileRequests{file("/work/+x"), file("/work/+1:")} << false << QString() << false;
        QTest::newRow("after -- +N is a file")
            << QStringList{u"--"_s, u"+12"_s, u"a"_s} << removed << run
            << FileRequests{file("/work/+12"), file("/work/a")} << false << QString() << false;
        QTest::newRow("file:N when no file has that name")
            << QStringList{u"a.txt:12"_s, u"b:4:9"_s} << removed << run
            << FileRequests{file("/work/a.txt", 12), file("/work/b", 4, 9)} << false << QString()
            << false;
        QTest::newRow("a file called x:12 is that file")
            << QStringList{u"x:12"_s} << removed << run << FileRequests{file("/work/x:12")}
            << false << QString() << false;
        QTest::newRow("y:3:4 where y:3 exists: its line 4")
            << QStringList{u"y:3:4"_s} << removed << run << FileRequests{file("/work/y:3", 4)}
            << false << QString() << false;
        // A number counts as a line only if a file name is left before it. "d/:5" would leave a
        // folder and ":7" nothing, and "c:" has no digits.
        QTest::newRow("a name that ends in a colon or a folder's is no line")
            << QStringList{u"c:"_s, u"d/:5"_s, u":7"_s} << removed << run
            << FileRequests{file("/work/c:"), file("/work/d/:5"), file("/work/:7")} << false
            << QString() << false;
        QTest::newRow("the name's own line wins over +N")
            << QStringList{u"+2"_s, u"a:9"_s} << removed << run
            << FileRequests{file("/work/a", 9)} << false << QString() << false;
        // The host may be empty, "localhost" or left out altogether, the scheme may be in
        // capitals, and the path is percent-decoded ("%20" to a space) and cleaned like any other.
        QTest::newRow("file:// addresses of this machine")
            << QStringList{u"file:///tmp/a%20b.txt"_s, u"file://localhost/tmp/c"_s,
                           u"FILE:/tmp/./d"_s}
            << removed << run
            << FileRequests{file("/tmp/a b.txt"), file("/tmp/c"), file("/tmp/d")} << false
            << QString() << false;
        // A lone E9 byte is not valid UTF-8, so the expected name is built from bytes; the file()
        // helper would decode it as text and lose it.
        QTest::newRow("a file:// address keeps bytes that are not UTF-8")
            << QStringList{u"file:///tmp/caf%E9"_s} << removed << run
            << FileRequests{FileRequest::file(FileName::fromBytes("/tmp/caf\xe9"))} << false
            << QString() << false;
        // The refused request carries the address as it was typed, not a path under the working
        // folder.
        QTest::newRow("another host is refused")
            << QStringList{u"file://server/share/a"_s} << removed << run
            << FileRequests{FileRequest::refused(u"file://server/share/a"_s,
                                                 u"It is not a local file"_s)}
            << false << QString() << false;
        // The "file:" in front is not enough to make an address: with only digits after it, the
        // argument is read as name and line.
        QTest::newRow("file:12 is a file called file")
            << QStringList{u"file:12"_s} << removed << run << FileRequests{file("/work/file", 12)}
            << false << QString() << false;
        // Only digits to the true end: a line break after them is part of the name.
        QTest::newRow("file:N followed by a line break is a name")
            << QStringList{u"notes.txt:12\n"_s, u"b:4:9\n"_s, u"c:\n5"_s} << removed << run
            << FileRequests{file("/work/notes.txt:12\n"), file("/work/b:4:9\n"),
                            file("/work/c:\n5")}
            << false << QString() << false;
        // The break belongs to the name, and ":3" still stands at the true end, so it is a line.
        QTest::newRow("a line break inside the name before :N")
            << QStringList{u"a\nb:3"_s} << removed << run << FileRequests{file("/work/a\nb", 3)}
            << false << QString() << false;
        // The check for a line must see the decoded name: "%3A12%0A" becomes ":12" and a line
        // break, so the digits are not last.
        QTest::newRow("a file address ending in %0A after :N is a name")
            << QStringList{u"file:///tmp/n.txt%3A12%0A"_s, u"file:///tmp/m.txt%3A3%3A4%0A"_s}
            << removed << run << FileRequests{file("/tmp/n.txt:12\n"), file("/tmp/m.txt:3:4\n")}
            << false << QString() << false;
        QTest::newRow("+N followed by a line break is a file")
            << QStringList{u"+12\n"_s} << removed << run << FileRequests{file("/work/+12\n")}
            << false << QString() << false;
        QTest::newRow("--wait and -w")
            << QStringList{u"--wait"_s, u"a"_s} << removed << run << FileRequests{file("/work/a")}
            << false << QString() << true;
        // "-w" has a single dash like Qt's options, yet it must be recognised as wait and not
        // merely passed over.
        QTest::newRow("-w before Qt has taken its options")
            << QStringList{u"-w"_s} << present << run << FileRequests() << false << QString()
            << true;
    }

    // A failed QCOMPARE leaves the function, so the action comes first: a wrong action explains
    // wrong fields after it.
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, qt);
        QFETCH(int, action);
        QFETCH(FileRequests, requests);
        QFETCH(bool, newInstance);
        QFETCH(QString, error);
        QFETCH(bool, wait);
        const CommandLine::Parsed p =
            CommandLine::Parse(bytesOf(args), work, QtOptions(qt), existing);
        QCOMPARE(int(p.action), action);
        QCOMPARE(p.requests, requests);
        QCOMPARE(p.newInstance, newInstance);
        QCOMPARE(p.error, error);
        QCOMPARE(p.wait, wait);
    }

    // A name that is not UTF-8 is kept byte for byte, the working folder's too.
    void namesAreKeptAsTheirBytes_data() {
        // In these rows a \x escape takes in every hex digit that follows, so the character after
        // "\xe9" must not be 0-9 or a-f; a dot, a slash or the end of the string is fine.
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint64>("line");
        QTest::newRow("relative") << QByteArrayList{"caf\xe9.txt"} << QByteArray("/work")
                                  << QByteArray("/work/caf\xe9.txt") << qint64(0);
        QTest::newRow("absolute, cleaned")
            << QByteArrayList{"/a/./b/../caf\xe9.txt"} << QByteArray("/work")
            << QByteArray("/a/caf\xe9.txt") << qint64(0);
        // ".." removes "sub" and leaves the \xff folder alone, so joining and cleaning must work
        // on bytes.
        QTest::newRow("in a folder not text") << QByteArrayList{"../x.txt"}
                                              << QByteArray("/home/\xff/sub")
                                              << QByteArray("/home/\xff/x.txt") << qint64(0);
        QTest::newRow("after --") << QByteArrayList{"--", "-\xe9"} << QByteArray("/w")
                                  << QByteArray("/w/-\xe9") << qint64(0);
        QTest::newRow("with its line") << QByteArrayList{"caf\xe9.txt:7"} << QByteArray("/w")
                                       << QByteArray("/w/caf\xe9.txt") << qint64(7);
        QTest::newRow("+N before it") << QByteArrayList{"+4", "\xe9"} << QByteArray("/w")
                                      << QByteArray("/w/\xe9") << qint64(4);
        QTest::newRow("file address") << QByteArrayList{"file:///d/caf%E9.txt"} << QByteArray("/w")
                                      << QByteArray("/d/caf\xe9.txt") << qint64(0);
    }

    // No file is said to exist here, so a trailing ":7" is read as a line.
    void namesAreKeptAsTheirBytes() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, folder);
        const CommandLine::Parsed p = CommandLine::Parse(
            args, FileName::fromBytes(folder), QtOptions::Removed, [](const FileName&) { return false; });
        QCOMPARE(int(p.action), int(Action::Run));
        // This guards the indexing below: a wrong count ends the test before requests[0] is
        // touched.
        QCOMPARE(p.requests.size(), 1);
        QTEST(p.requests[0].name.bytes(), "name");
        QTEST(p.requests[0].line, "line");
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

    // Holds the parser and the help text together: an option in this list must be accepted by the
    // one and named in the other. A new option has to be added to the list by hand.
    void helpNamesEveryOptionThatIsTaken() {
        const QString help = CommandLine::HelpText();
        QVERIFY(help.startsWith(u"Usage: quillet [OPTION]... [FILE]...\n"_s));
        for (const char* option :
             {"--new-instance", "-h", "--help", "--version", "--", "-w", "--wait"}) {
            const QString o = QString::fromLatin1(option);
            QVERIFY2(CommandLine::Parse({option}, FileName::fromBytes("/")).action != Action::Error,
                     option);
            // The two spaces or the comma in front matter: without them "-h" would be found inside
            // "--help" and "-w" inside "--wait".
            QVERIFY2(help.contains(u"  "_s + o) || help.contains(u", "_s + o), option);
        }
    }
};

QUILLET_TEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

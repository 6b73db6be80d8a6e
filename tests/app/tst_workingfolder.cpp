// Relative names where the working folder cannot be told (deleted, or a path longer than the
// system takes): refused with the reason, never made absolute by guessing; and a new file's
// folder must still be there when Save creates the file.
#include "app/CommandLine.h"
#include "app/Launch.h"
#include "files/SafeWrite.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Goes into a working folder that cannot be told, and back to the one before at the end.
class LostWorkingFolder {
public:
    enum Kind { Deleted, TooLong };
    LostWorkingFolder(const QString& root, Kind kind) : m_before(FileName::currentFolder()) {
        if (::chdir(QFile::encodeName(root).constData()) != 0)
            return;
        if (kind == Deleted) {
            if (::mkdir("gone", 0700) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)
                return;
        } else {
            // Folder by folder, each name short: the whole path passes PATH_MAX.
            const QByteArray part(200, 'd');
            for (int depth = 0; depth * (part.size() + 1) <= PATH_MAX; ++depth)
                if ((::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) ||
                    ::chdir(part.constData()) != 0)
                    return;
            // A file there, reached by its relative name.
            const int fd = ::open("notes.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, "kept\r\n", 6) != 6 || ::close(fd) != 0)
                return;
        }
        m_in = true;
    }
    ~LostWorkingFolder() { (void)::chdir(m_before.native()); }
    bool in() const { return m_in; }

private:
    FileName m_before;
    bool m_in = false;
};

bool existsAt(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

} // namespace

class TestWorkingFolder : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void whyTheFolderCannotBeTold_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("deleted") << int(LostWorkingFolder::Deleted)
                                 << u"The working folder has been deleted"_s;
        QTest::newRow("longer than PATH_MAX")
            << int(LostWorkingFolder::TooLong)
            << u"The working folder's path is longer than the %1 bytes the system takes"_s.arg(
                   PATH_MAX);
    }
    void whyTheFolderCannotBeTold() {
        QFETCH(int, kind);
        QString why;
        FileName here;
        {
            LostWorkingFolder lost(dir.path(), LostWorkingFolder::Kind(kind));
            QVERIFY(lost.in());
            here = FileName::currentFolder(&why);
        }
        QVERIFY2(here.isEmpty(), here.native());
        QTEST(why, "why");
    }

    // Relative names are refused with the reason; absolute ones, addresses and standard input
    // are as always.
    void relativeNamesAreRefused() {
        const QString why = u"The working folder has been deleted"_s;
        const CommandLine::Parsed p = CommandLine::Parse(
            {"notes.txt", "+3", "./sub/a.txt", "/abs/b.txt", "file:///abs/c.txt", "-"}, FileName(),
            CommandLine::QtOptions::Removed, [](const FileName&) { return false; }, why);
        QCOMPARE(int(p.action), int(CommandLine::Parsed::Action::Run));
        const QString refusal = why + u", so a name relative to it names no file"_s;
        const FileRequests expected{
            FileRequest::refused(u"notes.txt"_s, refusal),
            FileRequest::refused(u"./sub/a.txt"_s, refusal),
            FileRequest::file(u"/abs/b.txt"_s),
            FileRequest::file(u"/abs/c.txt"_s),
            FileRequest::text(u"-"_s),
        };
        QCOMPARE(p.requests.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(p.requests[i].name, expected[i].name);
            QCOMPARE(p.requests[i].error, expected[i].error);
            QCOMPARE(p.requests[i].kind, expected[i].kind);
        }
    }

    // `quillet notes.txt` there, as the user starts it: a message naming why, no document
    // of that name, nothing written at the root, and an absolute name beside it still opens.
    void theStartSaysWhy_data() { whyTheFolderCannotBeTold_data(); }
    void theStartSaysWhy() {
        QFETCH(int, kind);
        QFETCH(QString, why);
        const QString other = dir.filePath(u"other.txt"_s);
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("other\r\n") == 7);
        f.close();
        AppFixture app;
        std::optional<Launch> launch;
        {
            LostWorkingFolder lost(dir.path(), LostWorkingFolder::Kind(kind));
            QVERIFY(lost.in());
            launch.emplace(QByteArrayList{"quillet", "--new-instance", "notes.txt",
                                          QFile::encodeName(other)});
        }
        QVERIFY(!launch->exitCode());
        app.dialogs.expectMessage();
        launch->openFiles(app.main);
        QTRY_COMPARE(DocFilePath[1].path(), other);
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"Cannot open \"notes.txt\": %1, so a name relative to it names "
                             u"no file"_s.arg(why)});
        QCOMPARE(app.openCount(), 1);
        QVERIFY(!existsAt("/notes.txt"));
    }

    // A relative name given to Save where the folder cannot be told is no file at the root.
    void saveGuessesNoFolder() {
        const QByteArray name = "quillet-tst-workingfolder-" + QByteArray::number(::getpid());
        const QByteArray atRoot = "/" + name;
        SafeWrite::Result r;
        {
            LostWorkingFolder lost(dir.path(), LostWorkingFolder::Deleted);
            QVERIFY(lost.in());
            bool given = false;
            r = SafeWrite::Write(FileName::fromBytes(name), [&](QByteArray& chunk) {
                if (given)
                    return false;
                chunk = "text\r\n";
                return given = true;
            });
        }
        const bool wroteAtRoot = existsAt(atRoot.constData());
        if (wroteAtRoot)
            ::unlink(atRoot.constData());
        QVERIFY(!wroteAtRoot);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }

    // A new file whose folder was removed after it was opened: Save says so and makes no
    // folder; the text stays, unsaved.
    void aNewFilesFolderMustExistAtSave() {
        const QString folder = dir.filePath(u"new-folder"_s);
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + u"/new.txt"_s;
        AppFixture app;
        Launch launch({"quillet", "--new-instance", QFile::encodeName(file)});
        launch.openFiles(app.main);
        QTRY_COMPARE(DocFilePath[1].path(), file);
        QTest::keyClicks(app.text(1), u"typed"_s);
        QVERIFY(QDir().rmdir(folder));
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"Cannot save \"%1\": The folder \"%2\" does not exist"_s.arg(
                     file, folder)});
        QVERIFY(Modified[1]);
        QCOMPARE(app.text(1)->Text(), u"typed"_s);
    }
};

QUILLET_TEST_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"

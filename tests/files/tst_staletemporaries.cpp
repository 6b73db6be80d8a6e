// The temporary files that killed replacing saves leave beside a file: Open and Save of that
// file remove them, and only them; a save still under way keeps its own. Built twice: as it is,
// on a file system that makes files without a name, and as tst_namedtemporaries, where the
// kernel refuses O_TMPFILE as vfat and other file systems do, so every save names its file.
#include "files/RecoveryFolder.h"
#include "files/ReplacementFile.h"
#include "files/SafeWrite.h"
#include "files/StaleTemporaries.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Sets the file's times back, as a temporary left by a save killed long ago has them.
bool age(const QString& path, int seconds) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return false;
    const timespec times[2] = {{st.st_atim.tv_sec - seconds, 0}, {st.st_mtim.tv_sec - seconds, 0}};
    return ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList hiddenFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

#ifdef QUILLET_NO_UNNAMED_FILES
constexpr bool RefuseUnnamed = true;
#else
constexpr bool RefuseUnnamed = false;
#endif

// Why the kernel could not be made to refuse O_TMPFILE; empty when it does.
QString g_noFilter;

// From here on, every open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without it.
QString refuseUnnamedFiles() {
    constexpr unsigned TmpFile = unsigned(O_TMPFILE & ~O_DIRECTORY);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, TmpFile),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TmpFile, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// A save of `file` in a child process, killed by the system in the middle of its writing.
bool killedSave(const QString& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        int calls = 0;
        SafeWrite::Write(
            FileName::fromPath(file),
            [&](QByteArray& chunk) {
                if (calls++ == 1)
                    ::kill(::getpid(), SIGKILL);
                chunk = QByteArray(4096, 'n');
                return true;
            },
            3 * 4096);
        std::_Exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

// Gives `bytes` in blocks of `block`.
struct Blocks {
    QByteArray bytes;
    qsizetype block;
    qsizetype pos = 0;
    bool operator()(QByteArray& chunk) {
        if (pos >= bytes.size())
            return false;
        chunk = bytes.mid(pos, block);
        pos += chunk.size();
        return true;
    }
};

// Takes away the notes of the temporaries in every recovery folder: as when the state folder
// was full, nothing but the file's own folder tells of them.
void forgetNotes() {
    const QDir root(Recovery::RootFolder());
    for (const QString& instance : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir folder(root.filePath(instance));
        for (const QString& note : folder.entryList({u"temporary-*.path"_s}, QDir::Files))
            folder.remove(note);
    }
}

} // namespace

class TestStaleTemporaries : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    QString file;
    bool named = false; // saves here give their new file its name from the start

public:
    static void initMain() {
        if (RefuseUnnamed)
            g_noFilter = refuseUnnamedFiles();
    }

private slots:
    void initTestCase() {
        if (RefuseUnnamed && !g_noFilter.isEmpty())
            QSKIP(qPrintable(u"SKIP: the kernel cannot be made to refuse O_TMPFILE here: "_s +
                             g_noFilter));
        // Where the file system of the temporary folder makes no file without a name (an
        // older overlay file system, a machine without /proc), the first build meets the
        // named saves too.
        named = !ReplacementFile::UnnamedSupported(FileName::fromPath(dir.path()));
        if (RefuseUnnamed)
            QVERIFY(named);
        qInfo("saves here make their new file %s", named ? "under its name" : "without a name");
    }

    void init() {
        folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                              u"-"_s + QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(folder));
        file = folder + u"/notes.txt"_s;
        QVERIFY(TestFiles::write(file, "old\r\n"));
    }

    // What Open and Save of notes.txt do with each thing beside it.
    void openAndSaveRemoveOnlyStaleTemporaries_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what"); // old, fresh, held, link, folder
        QTest::addColumn<bool>("removed");
        for (const QString& command : {u"mnuOpen"_s, u"mnuSave"_s}) {
            const auto row = [&](const char* tag) -> QTestData& {
                return QTest::newRow(qPrintable(command + u", "_s + QString::fromLatin1(tag)))
                       << command;
            };
            row("left by a killed save") << u".notes.txt.0123abcd.tmp"_s << u"old"_s << true;
            row("of a save still writing") << u".notes.txt.0123abcd.tmp"_s << u"held"_s << false;
            row("just made, not yet held") << u".notes.txt.0123abcd.tmp"_s << u"fresh"_s << false;
            row("upper-case digits") << u".notes.txt.0123ABCD.tmp"_s << u"old"_s << false;
            row("seven digits") << u".notes.txt.0123abc.tmp"_s << u"old"_s << false;
            row("another file's") << u".other.txt.0123abcd.tmp"_s << u"old"_s << false;
            row("no leading dot") << u"notes.txt.0123abcd.tmp"_s << u"old"_s << false;
            row("a link of that name") << u".notes.txt.0123abcd.tmp"_s << u"link"_s << false;
            row("a folder of that name") << u".notes.txt.0123abcd.tmp"_s << u"folder"_s << false;
        }
        // The name's first 40 bytes only, as the save gives them.
        const QString longName = u"a-name-longer-than-forty-bytes-for-the-temporary.txt"_s;
        QTest::newRow("mnuSave, a long name's")
            << u"mnuSave"_s << u"."_s + longName.left(40) + u".89abcdef.tmp"_s << u"old"_s << true;
    }
    void openAndSaveRemoveOnlyStaleTemporaries() {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, what);
        QFETCH(bool, removed);
        if (name.startsWith(u".a-name"_s)) {
            QFile::remove(file);
            file = folder + u"/a-name-longer-than-forty-bytes-for-the-temporary.txt"_s;
            QVERIFY(TestFiles::write(file, "old\r\n"));
        }
        const QString path = folder + u'/' + name;
        const QByteArray native = QFile::encodeName(path);
        int holder = -1;
        if (what == u"link") {
            QVERIFY(TestFiles::write(folder + u"/target"_s, "kept"));
            QCOMPARE(::symlink("target", native.constData()), 0);
        } else if (what == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(TestFiles::write(path, "the new text of a save that was killed\r\n"));
        }
        if (what == u"held") {
            holder = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        if (what != u"fresh")
            QVERIFY(age(path, 2 * StaleTemporaries::QuietSeconds));

        AppFixture app;
        if (command == u"mnuOpen") {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
            QCOMPARE(DocFilePath[1].path(), file);
        } else {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
            QTest::keyClicks(app.text(1), u"new "_s);
            app.run("mnuSave");
            QVERIFY(!Modified[1]);
            QCOMPARE(TestFiles::read(file), QByteArray("new old\r\n"));
        }
        struct stat st {};
        QCOMPARE(::lstat(native.constData(), &st) != 0, removed);
        if (holder >= 0)
            ::close(holder);
        // Nothing else beside it was touched, and the save left nothing of its own.
        QStringList expected{QFileInfo(file).fileName()};
        if (!removed)
            expected << name;
        if (what == u"link")
            expected << u"target"_s;
        expected.sort();
        QCOMPARE(hiddenFiles(folder), expected);
    }

    // A save's own temporary is held while it exists: another instance's Open or Save of the
    // same file, even long after, leaves it alone.
    void aSaveUnderWayKeepsItsTemporary() {
        int seen = 0, removedMeanwhile = 0;
        bool aged = true;
        const QByteArray text(64 * 1024, 'x');
        int chunks = 0;
        const SafeWrite::Result r = SafeWrite::Write(
            FileName::fromPath(file),
            [&](QByteArray& chunk) {
                for (const QString& n : hiddenFiles(folder))
                    if (n.startsWith(u".notes.txt."_s)) {
                        ++seen;
                        aged = age(folder + u'/' + n, 2 * StaleTemporaries::QuietSeconds) && aged;
                    }
                removedMeanwhile += StaleTemporaries::Remove(FileName::fromPath(file));
                if (chunks++ == 3)
                    return false;
                chunk = text;
                return true;
            },
            3 * text.size());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(aged);
        // Where the file system makes it without a name, it has none until the rename.
        QCOMPARE(seen > 0, named);
        QCOMPARE(removedMeanwhile, 0);
        QCOMPARE(TestFiles::read(file).size(), 3 * text.size());
        QCOMPARE(hiddenFiles(folder), QStringList{u"notes.txt"_s});
    }

    // The same on a real file system without O_TMPFILE, where one can be mounted (as root, a
    // small vfat image on a loop device).
    void onAFileSystemWithoutUnnamedFiles() {
        if (RefuseUnnamed)
            QSKIP("the kernel refuses O_TMPFILE in this build already");
        if (::geteuid() != 0)
            QSKIP("SKIP: mounting a vfat image needs root");
        const QString mkfs = QStandardPaths::findExecutable(u"mkfs.vfat"_s,
                                                            {u"/usr/sbin"_s, u"/sbin"_s});
        if (mkfs.isEmpty())
            QSKIP("SKIP: mkfs.vfat (dosfstools) is not installed");
        const QString image = dir.filePath(u"vfat.img"_s), mount = dir.filePath(u"vfat"_s);
        QVERIFY(QDir().mkpath(mount));
        QProcess make;
        make.start(mkfs, {u"-C"_s, image, u"8192"_s});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        QProcess mounting;
        mounting.setProcessChannelMode(QProcess::MergedChannels);
        mounting.start(u"mount"_s, {u"-o"_s, u"loop"_s, image, mount});
        if (!mounting.waitForFinished(30000) || mounting.exitCode() != 0)
            QSKIP(qPrintable(u"SKIP: a vfat image cannot be mounted here: "_s +
                             QString::fromLocal8Bit(mounting.readAll()).trimmed()));
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(mount)};
        const QString onVfat = mount + u"/notes.txt"_s;
        QVERIFY(TestFiles::write(onVfat, "old\r\n"));
        QVERIFY(!ReplacementFile::UnnamedSupported(FileName::fromPath(mount)));
        Blocks text{"new\r\n", 2};
        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(onVfat), text, 5);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(TestFiles::read(onVfat), QByteArray("new\r\n"));
        QCOMPARE(hiddenFiles(mount), QStringList{u"notes.txt"_s});
        QVERIFY(killedSave(onVfat));
        const QStringList left = hiddenFiles(mount).filter(u".tmp"_s);
        QCOMPARE(left.size(), 1);
        QVERIFY(age(mount + u'/' + left.front(), 2 * StaleTemporaries::QuietSeconds));
        QCOMPARE(StaleTemporaries::Remove(FileName::fromPath(onVfat)), 1);
        QCOMPARE(hiddenFiles(mount), QStringList{u"notes.txt"_s});
    }

    // A save killed while it writes: where the file can be made without a name nothing is left;
    // elsewhere its temporary is, unnoted (the state folder was full), until the next Open or
    // Save of the file, a quiet minute later, removes it.
    void aKilledSaveLeavesNothingForGood_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("then Open") << u"mnuOpen"_s;
        QTest::newRow("then Save") << u"mnuSave"_s;
    }
    void aKilledSaveLeavesNothingForGood() {
        QFETCH(QString, command);
        QVERIFY(killedSave(file));
        QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        forgetNotes();
        const QStringList left = hiddenFiles(folder).filter(u".tmp"_s);
        QCOMPARE(left.size(), named ? 1 : 0);
        if (left.isEmpty())
            return;
        const QString temp = folder + u'/' + left.front();
        QCOMPARE(TestFiles::read(temp), QByteArray(4096, 'n'));
        AppFixture app;
        // Within its quiet minute it could still be a save that has not taken its lock yet.
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QVERIFY(QFileInfo::exists(temp));
        QVERIFY(age(temp, 2 * StaleTemporaries::QuietSeconds));
        if (command == u"mnuOpen") {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
        } else {
            QTest::keyClicks(app.text(1), u"new "_s);
            app.run("mnuSave");
            QCOMPARE(TestFiles::read(file), QByteArray("new old\r\n"));
        }
        QCOMPARE(hiddenFiles(folder), QStringList{u"notes.txt"_s});
    }
};

QUILLET_TEST_MAIN(TestStaleTemporaries)
#include "tst_staletemporaries.moc"

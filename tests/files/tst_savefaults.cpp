// Saving onto a real file system that fails: full, immutable, read-only, not ours. Each case
// checks the bytes on disk, the message and that the document is still modified. The cases
// need root (mount, chattr, setpriv); where their mechanism cannot be set up they say SKIP.
#include "files/RecoveryFolder.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// The text ends in CR LF, so what a case appends stands on a line of its own and the save closes
// that line: adding "new" gives "original text\r\nnew\r\n", which the cases write as Original +
// "new\r\n".
const QByteArray Original = "original text\r\n";

// Opens `file` into Document 1, adds `extra` at its end and saves; gives the message shown.
QString saveChanged(AppFixture& app, const QString& file, const QString& extra) {
    // The dialogs' answers are arranged before the commands that raise them: the file before
    // mnuOpen, the message before mnuSave.
    app.dialogs.expectFile(file);
    app.run("mnuOpen");
    // The insertion point goes behind the last character, so that the new text is added and
    // Original stays in front of it.
    app.text(1)->SetSelStart(app.text(1)->length());
    app.text(1)->SetSelText(extra);
    app.dialogs.expectMessage();
    app.run("mnuSave");
    // value(0) gives an empty string when no message was shown, so a save that wrongly succeeds
    // ends in a failed comparison of the message and not in an index out of range.
    return app.dialogs.messages().value(0);
}

// Hidden and System are asked for as well, so that a temporary file with a leading dot would be
// seen. entryList sorts by name, which lets two listings of one folder be compared directly.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// True only when the program ended by itself with exit code 0 within 60 seconds. A program that
// cannot be started gives false too, as there is nothing to wait for.
bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The output is handed over after a failure as well, because that is when the caller needs it
    // for its SKIP text.
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// A small tmpfs mounted for one test, unmounted again at the end.
struct TmpfsMount {
    QTemporaryDir dir;
    QString error;
    bool mounted = false;
    // The size is pasted into the mount options as it stands, so it can carry more of them:
    // "64k,mode=0755" becomes "size=64k,mode=0755". A failed mount does not stop the test here;
    // the caller looks at `mounted` and skips with `error`.
    explicit TmpfsMount(const char* size) {
        const QByteArray options = QByteArray("size=") + size;
        mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                          options.constData()) == 0;
        if (!mounted)
            error = QString::fromLocal8Bit(strerror(errno));
    }
    // The destructor's body runs before `dir` is destroyed, so the mount is gone when
    // QTemporaryDir removes the folder under it. MNT_DETACH lets the unmount go through even if
    // something in it is still in use.
    ~TmpfsMount() {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Fills the file system that holds `dir` to the last byte.
void fill(const QString& dir) {
    // Files the test needs must be written before this call, since afterwards there is no room for
    // their contents.
    const int fd = ::open(QFile::encodeName(dir + u"/filler"_s).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QByteArray block(65536, 'f');
    qsizetype chunk = block.size();
    // A refused write halves the chunk and a write that took something keeps it, so the steps go
    // 65536, 32768 and so on down to 1. When a single byte is refused as well, the chunk becomes 0
    // and the loop ends.
    while (chunk > 0) {
        if (::write(fd, block.constData(), size_t(chunk)) < 0)
            chunk /= 2;
    }
    ::close(fd);
}

// Call this while the AppFixture of the failed save is still alive, and take `filesBefore` before
// the save. QCOMPARE and QVERIFY return from this helper only: a failure is recorded, but the
// calling case runs on.
void checkFailedSave(AppFixture& app, const QString& file, const QString& message,
                     const QString& reason, const QStringList& filesBefore) {
    // The two-argument arg() fills both places in one pass, so a "%2" within the path would not be
    // taken for the place of the reason.
    QCOMPARE(message, u"Cannot save \"%1\": %2"_s.arg(file, reason));
    QCOMPARE(TestFiles::read(file), Original);
    // Both the flag and the star in the title are checked: the first is the program's own state,
    // the second is what the user sees of it.
    QVERIFY(Modified[1]);
    QVERIFY(app.doc(1)->windowTitle().startsWith(u'*'));
    QCOMPARE(filesIn(QFileInfo(file).path()), filesBefore); // no temporary file left
}

struct stat statOf(const QString& path) {
    // The struct starts zeroed, so a path that cannot be examined gives inode 0 and owner 0 and
    // not leftover stack contents.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The in-place backups this process left behind.
QStringList backupsLeft() {
    // A missing folder lists as empty too, so the cases can compare with an empty list whether or
    // not the folder was ever made.
    return QDir(Recovery::InstanceFolder()).entryList({u"inplace-*"_s}, QDir::Files);
}

// Opens `file`, adds `extra` at the end and saves it, expecting no message.
void saveAdding(AppFixture& app, const QString& file, const QString& extra) {
    app.dialogs.expectFile(file);
    app.run("mnuOpen");
    app.text(1)->SetSelStart(app.text(1)->length());
    app.text(1)->SetSelText(extra);
    app.run("mnuSave");
    // The cleared flag shows that the program took the save as done. What reached the disk is for
    // the caller to compare.
    QVERIFY(!Modified[1]);
}

} // namespace

// The outer run, as root. The cases build a place where saving is hard, open and save a file there
// through a fresh AppFixture, then look at the disk. The last one starts this same binary again as
// another user.
class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each data row, and a skip in it skips
    // that run, so the cases below can take root for granted.
    void init() {
        if (::geteuid() != 0)
            QSKIP("needs root to set up a failing file system");
    }

    void fullFileSystem_data() {
        // 3 MiB is more than the whole 1 MiB mount could hold, while one character fails only
        // because the mount is full. Both must give the same message and leave the file as it was.
        QTest::addColumn<int>("extraLength");
        QTest::newRow("large write") << 3 * 1024 * 1024;
        QTest::newRow("small write") << 1;
    }
    void fullFileSystem() {
        QFETCH(int, extraLength);
        TmpfsMount fs("1m");
        if (!fs.mounted)
            QSKIP(qPrintable(u"cannot mount a tmpfs: "_s + fs.error));
        const QString file = fs.path("doc.txt");
        QVERIFY(TestFiles::write(file, Original));
        // The file is written first, while there is room, and the listing is taken after the
        // filling, so that it includes the filler and any further name is one the save left.
        fill(fs.dir.path());
        const QStringList before = filesIn(fs.dir.path());
        // Declared after the mount, the fixture is destroyed before it, so the program is gone
        // when the file system is unmounted.
        AppFixture app;
        const QString message = saveChanged(app, file, QString(extraLength, u'x'));
        checkFailedSave(app, file, message, u"No space left on device"_s, before);
    }

    void immutableFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"locked.txt"_s);
        QVERIFY(TestFiles::write(file, Original));
        QString out;
        // Not every file system knows the immutable flag, so a refusal here skips the case and
        // shows what chattr said.
        if (!run(u"chattr"_s, {u"+i"_s, file}, &out))
            QSKIP(qPrintable(u"chattr +i is not available here: "_s + out.trimmed()));
        const QStringList before = filesIn(dir.path());
        {
            AppFixture app;
            const QString message = saveChanged(app, file, u"more"_s);
            // The flag comes off before the checks, since an immutable file cannot be deleted and
            // QTemporaryDir has to remove it at the end. The checks still see the bytes that the
            // save left.
            run(u"chattr"_s, {u"-i"_s, file});
            checkFailedSave(app, file, message, u"Operation not permitted"_s, before);
        }
    }

    void readOnlyMount() {
        TmpfsMount fs("1m");
        if (!fs.mounted)
            QSKIP(qPrintable(u"cannot mount a tmpfs: "_s + fs.error));
        const QString file = fs.path("doc.txt");
        QVERIFY(TestFiles::write(file, Original));
        // The remount follows the writing of the file, which would fail afterwards. With
        // MS_REMOUNT the kernel takes no notice of the source and the type, so both can be null.
        QVERIFY(::mount(nullptr, QFile::encodeName(fs.dir.path()).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        const QStringList before = filesIn(fs.dir.path());
        AppFixture app;
        const QString message = saveChanged(app, file, u"more"_s);
        checkFailedSave(app, file, message, u"Read-only file system"_s, before);
    }

    // Saving must change what every name of the file shows.
    void hardLinkedFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"doc.txt"_s), other = dir.filePath(u"other.txt"_s);
        QVERIFY(TestFiles::write(file, Original));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) ==
                0);
        // The inode tells the two ways of saving apart. A new file renamed over doc.txt would give
        // that name a new inode and leave other.txt with the old bytes; writing in place changes
        // both names and keeps the number.
        const ino_t inode = statOf(file).st_ino;
        AppFixture app;
        saveAdding(app, file, u"new"_s);
        QCOMPARE(TestFiles::read(file), Original + "new\r\n");
        QCOMPARE(TestFiles::read(other), Original + "new\r\n");
        QCOMPARE(statOf(file).st_ino, inode);
        QCOMPARE(statOf(other).st_ino, inode);
        QCOMPARE(backupsLeft(), QStringList());
    }

    // Root saving another user's file leaves it theirs, with its mode.
    void anotherUsersFileStaysTheirs() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"theirs.txt"_s);
        QVERIFY(TestFiles::write(file, Original));
        // The file is given to an ID that is not root's. A file newly made by root would belong to
        // root, so the save has to keep or restore the owner, the group and the mode.
        QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        AppFixture app;
        saveAdding(app, file, u"new"_s);
        QCOMPARE(TestFiles::read(file), Original + "new\r\n");
        const struct stat st = statOf(file);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        // The mask keeps the permission bits and drops the file type: a regular file's 0100640
        // becomes 0640.
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // A file mounted over another (as containers do) cannot be renamed over, only rewritten.
    void bindMountedFile() {
        QTemporaryDir dir;
        const QString source = dir.filePath(u"source.txt"_s), file = dir.filePath(u"doc.txt"_s);
        // A file can only be mounted over one that exists. Its "covered" bytes later show that the
        // save went into the mounted file and not into the one beneath.
        QVERIFY(TestFiles::write(source, Original) && TestFiles::write(file, "covered"));
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(file).constData(),
                    nullptr, MS_BIND, nullptr) != 0)
            QSKIP(qPrintable(u"cannot bind-mount a file: "_s +
                             QString::fromLocal8Bit(strerror(errno))));
        {
            // The inner scope ends the program before the file is unmounted.
            AppFixture app;
            saveAdding(app, file, u"new"_s);
        }
        ::umount2(QFile::encodeName(file).constData(), MNT_DETACH);
        // With the mount gone, the two names show their own files again: the source holds the
        // saved text and doc.txt what it held from the start.
        QCOMPARE(TestFiles::read(source), Original + "new\r\n");
        QCOMPARE(TestFiles::read(file), QByteArray("covered"));
        QCOMPARE(filesIn(dir.path()), QStringList({u"doc.txt"_s, u"source.txt"_s}));
        QCOMPARE(backupsLeft(), QStringList());
    }

    // A folder the user may not write in, entered as an unprivileged user: the same test
    // binary runs the inner cases as that user. One of those folders is a full file system.
    void readOnlyFolderAsUnprivilegedUser() {
        const QString setpriv = u"/usr/bin/setpriv"_s;
        if (!QFile::exists(setpriv))
            QSKIP("setpriv is not installed");
        QTemporaryDir base;
        // QTemporaryDir makes its folder for the owner alone. Others need to read and enter it, or
        // the second user could not reach the folders inside.
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        const QString folder = base.filePath(u"folder"_s), home = base.filePath(u"home"_s);
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
        QVERIFY(::chown(QFile::encodeName(home).constData(), 65534, 65534) == 0);
        // This folder also serves as XDG_RUNTIME_DIR, which has to belong to its user and be
        // closed to others.
        QVERIFY(
            QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The folder stays root's and others may only read and enter it, so the second user cannot
        // create or rename a file there. That rules out saving through a new file next to the old
        // one.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
        const QString theirs = folder + u"/theirs.txt"_s, ours = folder + u"/ours.txt"_s;
        QVERIFY(TestFiles::write(theirs, Original) && TestFiles::write(ours, Original));
        // Only ours.txt changes hands. The two files thus differ in their owner alone: one can be
        // written in place, the other not at all.
        QVERIFY(::chown(QFile::encodeName(ours).constData(), 65534, 65534) == 0);

        // Mounted 0755: only root may make files in it.
        TmpfsMount full("64k,mode=0755");
        if (!full.mounted)
            QSKIP(qPrintable(u"cannot mount a tmpfs: "_s + full.error));
        const QString fullFile = full.path("full.txt");
        QVERIFY(TestFiles::write(fullFile, Original));
        // The file belongs to the second user, so that the lack of space, not a lack of rights, is
        // what stops the save.
        QVERIFY(::chown(QFile::encodeName(fullFile).constData(), 65534, 65534) == 0);
        fill(full.dir.path());

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable does two jobs: it names the folder, and its being set makes main() of the
        // child run UnprivilegedSaves.
        env.insert(u"QUILLET_UNPRIVILEGED_FOLDER"_s, folder);
        env.insert(u"QUILLET_FULL_FILE"_s, fullFile);
        // HOME and the XDG folders all lead into the folder owned by the second user, who could
        // not count on writing to those inherited from root.
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_RUNTIME_DIR"_s, home);
        env.insert(u"XDG_STATE_HOME"_s, home + u"/state"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // User and group are both switched, and --clear-groups drops root's other groups, which
        // could still grant access. The "--" ends setpriv's own options; this test binary follows
        // as the program to run.
        child.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s,
                              QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out));
        // Five is the three cases of UnprivilegedSaves plus initTestCase and cleanupTestCase,
        // which Qt Test counts as passed. A skipped case would lower the number, so it is noticed
        // too. Adding a case there means raising the number here.
        QVERIFY2(out.contains(u"Totals: 5 passed, 0 failed"_s), qPrintable(out));
        // Root reads the files once more from outside, so the outcome does not rest on the child's
        // own checks alone.
        QCOMPARE(TestFiles::read(theirs), Original);
        QCOMPARE(TestFiles::read(ours), Original + "written in place\r\n");
        QCOMPARE(TestFiles::read(fullFile), Original);
    }
};

// The cases run as the unprivileged user, inside the folder the outer case set up.
class UnprivilegedSaves : public QObject {
    Q_OBJECT

    QString folder = qEnvironmentVariable("QUILLET_UNPRIVILEGED_FOLDER");

private slots:
    void notOurFileIsNotDamaged() {
        // Makes sure the switch of user took place. Root is not held back by file permissions, so
        // the case would prove nothing if still run as root.
        QVERIFY(::geteuid() == 65534);
        const QString file = folder + u"/theirs.txt"_s;
        const QStringList before = filesIn(folder);
        AppFixture app;
        const QString message = saveChanged(app, file, u"more"_s);
        checkFailedSave(app, file, message, u"Permission denied"_s, before);
    }

    void ourFileIsWrittenInPlace() {
        const QString file = folder + u"/ours.txt"_s;
        // The folder takes no new files, so the only way to save is into the existing one, and its
        // inode must stay the same.
        const ino_t inode = statOf(file).st_ino;
        AppFixture app;
        saveAdding(app, file, u"written in place"_s);
        QCOMPARE(TestFiles::read(file), Original + "written in place\r\n");
        QCOMPARE(statOf(file).st_ino, inode);
        QCOMPARE(backupsLeft(), QStringList());
    }

    // In place on a full file system: refused before the file is touched.
    void fullFileSystemInPlace() {
        const QString file = qEnvironmentVariable("QUILLET_FULL_FILE");
        const QStringList before = filesIn(QFileInfo(file).path());
        AppFixture app;
        // 100000 characters exceed the whole mount of 64 KiB (65536 bytes), so the text cannot fit
        // whatever space the file already holds.
        const QString message = saveChanged(app, file, QString(100000, u'x'));
        checkFailedSave(app, file, message, u"No space left on device"_s, before);
        // A refused save must clear away its backup just as a successful one does.
        QCOMPARE(backupsLeft(), QStringList());
    }
};

// One binary, two roles: started normally it runs TestSaveFaults, and started by
// readOnlyFolderAsUnprivilegedUser with the folder variable set it runs UnprivilegedSaves.
int main(int argc, char** argv) {
    const bool inner = qEnvironmentVariableIsSet("QUILLET_UNPRIVILEGED_FOLDER");
    std::optional<IsolatedHome> home; // the inner run has its own, set up by the outer one
    // The isolated home is in place before QApplication is made and, being declared first, is
    // destroyed after it.
    if (!inner)
        home.emplace();
    QApplication app(argc, argv);
    if (inner) {
        UnprivilegedSaves inner;
        return QTest::qExec(&inner, argc, argv);
    }
    TestSaveFaults outer;
    return QTest::qExec(&outer, argc, argv);
}

#include "tst_savefaults.moc"

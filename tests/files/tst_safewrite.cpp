// The safe writer on its own: what it keeps of the old file, how it fails, what a cancel leaves,
// and the backup of an in-place rewrite as the next start reads it.
#include "platform/CheckValue.h"
#include "files/InPlaceBackup.h"
#include "support/Backups.h"
#include "files/RecoveryFolder.h"
#include "files/ReplacementFile.h"
#include "files/SafeWrite.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Old = "the old text\r\nsecond line\r\n";

// The user and group nobody.
constexpr uid_t NobodyId = 65534;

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

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList backups() {
    return QDir(Recovery::InstanceFolder()).entryList({u"inplace-*"_s}, QDir::Files);
}

// A file with a second name, which makes every save of it an in-place rewrite.
QString hardLinked(const QTemporaryDir& dir, const char* name) {
    const QString file = dir.filePath(QString::fromLatin1(name));
    TestFiles::write(file, Old);
    const QString other = file + u".link"_s;
    ::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData());
    return file;
}

// Files may grow to `limit` bytes while it is alive; a write past it fails with EFBIG.
struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit l = saved;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
};

} // namespace

class TestSafeWrite : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(!Recovery::InstanceFolder().isEmpty()); }

    // The kernel clears the set-ID bits on a write by a process that may not keep them (any
    // but root), so these rows fail unless the mode is set after the last byte.
    void keepsModeAndAttributes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("linked");
        const std::pair<const char*, int> modes[] = {
            {"private", 0600},
            {"group readable", 0640},
            {"executable", 0755},
            {"set-user-ID", 04755},
            {"read-only for others, set-group-ID", 02754},
            {"both set-ID bits", 06750},
        };
        for (const auto& [name, mode] : modes) {
            QTest::addRow("replacing, %s", name) << mode << false;
            QTest::addRow("in place, %s", name) << mode << true;
        }
    }
    void keepsModeAndAttributes() {
        QFETCH(int, mode);
        QFETCH(bool, linked);
        const QString name = u"mode-%1-%2.txt"_s.arg(mode, 0, 8).arg(linked);
        QString file = dir.filePath(name);
        if (linked)
            file = hardLinked(dir, qPrintable(name));
        else
            QVERIFY(TestFiles::write(file, Old));
        const QByteArray native = QFile::encodeName(file);
        QVERIFY(::chmod(native.constData(), mode_t(mode)) == 0);
        const bool attributes = ::setxattr(native.constData(), "user.quillet", "kept", 4, 0) == 0;
        const struct stat old = statOf(file);

        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(file), Blocks{"new\r\n", 2}, 5);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.method, linked ? SafeWrite::Method::InPlace : SafeWrite::Method::Replace);
        QCOMPARE(TestFiles::read(file), QByteArray("new\r\n"));
        const struct stat st = statOf(file);
        QCOMPARE(st.st_ino == old.st_ino, linked);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(mode, 8));
        QCOMPARE(st.st_uid, old.st_uid);
        QCOMPARE(st.st_gid, old.st_gid);
        QCOMPARE(r.written.inode, st.st_ino);
        QCOMPARE(r.written.size, qint64(5));
        if (attributes) {
            char value[16] = {};
            QCOMPARE(::getxattr(native.constData(), "user.quillet", value, sizeof value), 4);
            QCOMPARE(QByteArray(value), QByteArray("kept"));
        }
        QCOMPARE(QDir(dir.path()).entryList({u".mode-*"_s}, QDir::Files | QDir::Hidden).size(), 0);
        QCOMPARE(backups(), QStringList());
    }

    // A file of a group we are no member of keeps that group: root gives it to the new file, an
    // ordinary user can only rewrite the file in place. An ordinary user needs such a file made
    // by root, which the run below prepares and names in QUILLET_TEST_FOREIGN_GROUP_FILE.
    void groupIsKept() {
        QString file;
        gid_t group = 0;
        if (::geteuid() == 0) {
            file = dir.filePath(u"group.txt"_s);
            QVERIFY(TestFiles::write(file, Old));
            group = NobodyId;
            QVERIFY(::chown(QFile::encodeName(file).constData(), uid_t(-1), group) == 0);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        } else {
            file = qEnvironmentVariable("QUILLET_TEST_FOREIGN_GROUP_FILE");
            if (file.isEmpty())
                QSKIP("needs a file of this user in a group it is not in; only root can make one");
            group = statOf(file).st_gid;
            QVERIFY(group != ::getegid());
        }
        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(file), Blocks{"new\r\n", 2}, 5);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.method,
                 ::geteuid() == 0 ? SafeWrite::Method::Replace : SafeWrite::Method::InPlace);
        QCOMPARE(TestFiles::read(file), QByteArray("new\r\n"));
        QCOMPARE(statOf(file).st_gid, group);
        QCOMPARE(QString::number(statOf(file).st_mode & 07777, 8), u"640"_s);
        QCOMPARE(backups(), QStringList());
    }

    // Run as root, the mode and group cases above prove nothing about the kernel's clearing of
    // the set-ID bits: run them once more as the user nobody.
    void modesHoldForAnOrdinaryUser() {
        if (::geteuid() != 0)
            QSKIP("this run is an ordinary user's already");
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (setpriv.isEmpty())
            QSKIP("setpriv is not installed");
        const QString id = QString::number(NobodyId);
        const QStringList asNobody = {u"--reuid="_s + id, u"--regid="_s + id, u"--clear-groups"_s};
        // nobody's own folder, with a file of nobody's in root's group, and a copy of this test:
        // the build may be in a folder closed to others (root's home).
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(::chown(QFile::encodeName(home.path()).constData(), NobodyId, NobodyId) == 0);
        const QString self = home.filePath(QCoreApplication::applicationName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), self));
        QProcess probe;
        probe.start(setpriv, asNobody + QStringList{u"test"_s, u"-x"_s, self});
        QVERIFY(probe.waitForFinished());
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() == 127 ||
            !probe.readAllStandardError().isEmpty())
            QSKIP("cannot switch to uid 65534 here");
        if (probe.exitCode() != 0)
            QSKIP("uid 65534 cannot run this test (a folder above the temporary folder is closed to others)");
        const QString foreign = home.filePath(u"foreign-group.txt"_s);
        QVERIFY(TestFiles::write(foreign, Old));
        QVERIFY(::chown(QFile::encodeName(foreign).constData(), NobodyId, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(foreign).constData(), 0640) == 0);

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TMPDIR"_s, home.path());
        env.insert(u"QUILLET_TEST_FOREIGN_GROUP_FILE"_s, foreign);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(setpriv, asNobody + QStringList{self, u"keepsModeAndAttributes"_s,
                                                  u"groupIsKept"_s});
        QVERIFY(run.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(run.readAll());
        // Every case passed, none was skipped.
        const bool passed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                            output.contains(u"PASS   : TestSafeWrite::groupIsKept()"_s) &&
                            !output.contains(u"SKIP"_s);
        if (!passed)
            qWarning().noquote() << "As uid 65534:\n" << output;
        QVERIFY(passed);
    }

    // A new file gets the umask's permissions, not the private ones of the temporary file.
    void newFileFollowsTheUmask() {
        const mode_t old = ::umask(027);
        const QString file = dir.filePath(u"new.txt"_s);
        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(file), Blocks{"x", 1}, 1);
        ::umask(old);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(int(statOf(file).st_mode & 0777), 0640);
    }

    // The temporary file's name must fit beside a name of the greatest length.
    void longestNameIsReplaced() {
        const QString file = dir.filePath(QString(255, u'l'));
        QVERIFY(TestFiles::write(file, Old));
        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(file), Blocks{"new", 3}, 3);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(TestFiles::read(file), QByteArray("new"));
    }

    void aclIsKept() {
        const QString file = dir.filePath(u"acl.txt"_s);
        QVERIFY(TestFiles::write(file, Old));
        if (QProcess::execute(u"setfacl"_s, {u"-m"_s, u"u:65534:rw"_s, file}) != 0)
            QSKIP("setfacl is not available or ACLs are not supported here");
        const QByteArray native = QFile::encodeName(file);
        auto acl = [&] {
            QByteArray v(256, '\0');
            const ssize_t n =
                ::getxattr(native.constData(), "system.posix_acl_access", v.data(), 256);
            return n < 0 ? QByteArray() : v.left(n);
        };
        const QByteArray before = acl();
        QVERIFY(!before.isEmpty());
        QVERIFY(SafeWrite::Write(FileName::fromPath(file), Blocks{"new", 3}, 3).ok);
        QCOMPARE(acl(), before);
    }

    // Every failure names the system's reason, and leaves neither a damaged file nor a temporary
    // file or backup behind.
    void failuresNameTheReason_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("sizeLimit"); // 0: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder")
            << u"no-such-folder/x.txt"_s << false << 0
            << u"The folder \"$DIR/no-such-folder\" does not exist"_s;
        QTest::newRow("a folder") << u"."_s << false << 0 << u"It is a folder, not a file"_s;
        QTest::newRow("a name too long")
            << QString(300, u'n') << false << 0 << u"File name too long"_s;
        QTest::newRow("short write, replacing")
            << u"limited.txt"_s << false << 4096 << u"File too large"_s;
        // The backup, which holds the old bytes and the new ones, is the first to meet the limit.
        QTest::newRow("short write, in place: refused before the file is touched")
            << u"limited-linked.txt"_s << true << 4096
            << u"Cannot keep a backup of the old text in \"%1/inplace-1.bak\": File too large"_s;
    }
    void failuresNameTheReason() {
        QFETCH(QString, name);
        QFETCH(bool, linked);
        QFETCH(int, sizeLimit);
        QFETCH(QString, reason);
        QString file = dir.filePath(name);
        if (linked)
            file = hardLinked(dir, qPrintable(name));
        else if (sizeLimit)
            QVERIFY(TestFiles::write(file, Old));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray text(3 * 4096, 'n');
        SafeWrite::Result r;
        {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(rlim_t(sizeLimit));
            r = SafeWrite::Write(FileName::fromPath(file), Blocks{text, 1000}, text.size());
        }
        QVERIFY(!r.ok && !r.cancelled);
        QCOMPARE(r.error, reason.contains(u"%1"_s) ? reason.arg(Recovery::InstanceFolder())
                                                    : reason.replace(u"$DIR"_s, dir.path()));
        QCOMPARE(r.method, linked ? SafeWrite::Method::InPlace : SafeWrite::Method::Replace);
        if (sizeLimit)
            QCOMPARE(TestFiles::read(file), Old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(backups(), QStringList());
    }

    // A producer that gives fewer bytes than it promised must not pass for a complete save.
    void fewerBytesThanPromisedFail() {
        const QString file = dir.filePath(u"promise.txt"_s);
        QVERIFY(TestFiles::write(file, Old));
        const SafeWrite::Result r = SafeWrite::Write(FileName::fromPath(file), Blocks{"abc", 3}, 10);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(TestFiles::read(file), Old);
    }

    void cancelLeavesTheOldFile_data() {
        QTest::addColumn<bool>("linked");
        QTest::newRow("replacing") << false;
        QTest::newRow("in place") << true;
    }
    void cancelLeavesTheOldFile() {
        QFETCH(bool, linked);
        const QString file =
            linked ? hardLinked(dir, "cancel-linked.txt") : dir.filePath(u"cancel.txt"_s);
        if (!linked)
            QVERIFY(TestFiles::write(file, Old));
        const timespec past[2] = {{1600000000, 123}, {1600000000, 456}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), past, 0) == 0);
        const struct stat old = statOf(file);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray text(100000, 'c');
        QList<qint64> told;
        const SafeWrite::Result r = SafeWrite::Write(
            FileName::fromPath(file), Blocks{text, 30000}, text.size(), [&](qint64 done, qint64 total) {
                told << done;
                return total == text.size() && done < 60000;
            });
        QVERIFY(r.cancelled);
        QVERIFY(!r.ok);
        QCOMPARE(told, QList<qint64>({30000, 60000}));
        QCOMPARE(TestFiles::read(file), Old);
        // In every way as it was: a later save must not take the attempt for another's change.
        const struct stat now = statOf(file);
        QCOMPARE(now.st_ino, old.st_ino);
        QCOMPARE(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
        QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(backups(), QStringList());
    }

    // While a file is rewritten in place its old and new bytes go to a private backup, which is
    // gone once the save is done. (That the backup is whole before the file is touched, the
    // crash sweep proves by killing the save at each call.)
    void inPlaceBackupRoundTrip() {
        QTemporaryDir odd(dir.filePath(u"f\u00f6lder with %20 and\nline-XXXXXX"_s));
        QVERIFY(odd.isValid());
        const QByteArray old = QByteArray("bytes\0\r\n\xff kept exactly", 22);
        const QString file = odd.filePath(u"d\u00f6c.txt"_s);
        QVERIFY(TestFiles::write(file, old));
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(file + u"2"_s).constData()) == 0);
        const timespec past[2] = {{1600000000, 0}, {1600000000, 987654321}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), past, 0) == 0);
        QString rawHead;
        int backupMode = 0;
        Blocks blocks{"new text\r\n", 4};
        const SafeWrite::Result r = SafeWrite::Write(
            FileName::fromPath(file),
            [&](QByteArray& chunk) {
                if (rawHead.isEmpty() && !backups().isEmpty()) {
                    const QString backup = Recovery::InstanceFolder() + u'/' + backups().first();
                    backupMode = int(statOf(backup).st_mode & 0777);
                    const QByteArray raw = TestFiles::read(backup);
                    rawHead = QString::fromLatin1(raw.left(raw.indexOf('\n')));
                }
                return blocks(chunk);
            },
            10);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.method, SafeWrite::Method::InPlace);
        QCOMPARE(rawHead, QString::fromLatin1(InPlaceBackup::Magic));
        QCOMPARE(backupMode, 0600);
        QCOMPARE(TestFiles::read(file), QByteArray("new text\r\n"));
        QCOMPARE(TestFiles::read(file + u"2"_s), QByteArray("new text\r\n"));
        QCOMPARE(backups(), QStringList());
    }

    // A backup reads back as written: the target, the lengths and block values of the old and
    // the new bytes, the bytes themselves. Cut short anywhere, or with bytes that do not match
    // its values, it is never taken for whole, also when the text holds the end line's words.
    void backupCutShortIsNotWhole_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("fresh");
        QTest::newRow("a text") << QByteArray("old line 1\rold line 2\n") << QByteArray("new\r\n");
        QTest::newRow("no bytes") << QByteArray() << QByteArray();
        QTest::newRow("the end line inside the text")
            << QByteArray("a\nQUILLET-INPLACE-BACKUP-END 3 0 0 0 0 0 0\nb")
            << QByteArray("\nQUILLET-INPLACE-BACKUP-END 3 1 1 1 1 1 1\n");
        QTest::newRow("more than a block")
            << QByteArray(CutOffSave::BlockSize + 10, 'o') << QByteArray(2 * CutOffSave::BlockSize, 'n');
    }
    void backupCutShortIsNotWhole() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, fresh);
        const QString target = dir.filePath(u"target.txt"_s);
        const QByteArray whole = TestBackups::Of(target, old, fresh, 42);
        const QString file = dir.filePath(u"inplace-cut.bak"_s);
        QVERIFY(TestFiles::write(file, whole));
        const InPlaceBackup::ReadResult r = InPlaceBackup::Read(file);
        QVERIFY2(r.state == InPlaceBackup::State::Whole, qPrintable(r.error));
        QCOMPARE(r.backup.version, 3);
        QCOMPARE(r.backup.targetPath.path(), target);
        QCOMPARE(r.backup.mtimeNs, qint64(42));
        QCOMPARE(r.backup.sides.oldLength, old.size());
        QCOMPARE(r.backup.sides.newLength, fresh.size());
        QCOMPARE(r.backup.sides.oldBlocks, CutOffSave::BlockValues(old));
        QCOMPARE(r.backup.sides.newBlocks, CutOffSave::BlockValues(fresh));
        QByteArray readOld, readNew;
        QVERIFY(InPlaceBackup::OldBytes(r.backup)(0, old.size(), readOld));
        QVERIFY(InPlaceBackup::NewBytes(r.backup)(0, fresh.size(), readNew));
        QCOMPARE(readOld, old);
        QCOMPARE(readNew, fresh);
        // Every length below a few blocks; past that, the lengths around each part's edges.
        const qsizetype headerEnd = InPlaceBackup::Header(FileName::fromPath(target)).size();
        QList<qsizetype> cuts;
        for (qsizetype n = 0; n < whole.size(); ++n)
            if (whole.size() < 1000 || n < headerEnd + 5 || std::abs(n - headerEnd - old.size()) < 3 ||
                n > whole.size() - 600 || n % 9973 == 0)
                cuts << n;
        for (qsizetype n : cuts) {
            QVERIFY(TestFiles::write(file, whole.left(n)));
            const InPlaceBackup::ReadResult cut = InPlaceBackup::Read(file);
            QVERIFY2(cut.state == InPlaceBackup::State::NotWhole, qPrintable(QString::number(n)));
            QVERIFY(!cut.error.isEmpty());
        }
        for (qsizetype at : {headerEnd, headerEnd + old.size()}) {
            if (at >= headerEnd + old.size() + fresh.size())
                continue;
            QByteArray flipped = whole;
            flipped[at] ^= 1;
            QVERIFY(TestFiles::write(file, flipped));
            QCOMPARE(InPlaceBackup::Read(file).error,
                     u"Its bytes do not match its check values"_s);
        }
    }

    // A backup of the version before block values still reads, as what it is: the old bytes.
    void earlierBackupReads() {
        const QByteArray old("old\r\nQUILLET-INPLACE-BACKUP-END 1 2 3\r\n");
        const QString target = dir.filePath(u"target.txt"_s);
        const QByteArray whole = TestBackups::Version2Of(target, old, 42);
        const QString file = dir.filePath(u"inplace-2.bak"_s);
        QVERIFY(TestFiles::write(file, whole));
        const InPlaceBackup::ReadResult r = InPlaceBackup::Read(file);
        QVERIFY2(r.state == InPlaceBackup::State::Whole, qPrintable(r.error));
        QCOMPARE(r.backup.version, 2);
        QCOMPARE(r.backup.targetPath.path(), target);
        QCOMPARE(InPlaceBackup::OldBytesOf(r.backup), old);
        QCOMPARE(r.backup.oldCheck, CheckValue::of(old));
        QCOMPARE(r.backup.mtimeNs, qint64(42));
        QVERIFY(TestFiles::write(file, whole.chopped(3)));
        QCOMPARE(InPlaceBackup::Read(file).state, InPlaceBackup::State::NotWhole);
    }

    void notABackupIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("another first line") << QByteArray("QUILLET-INPLACE-BACKUP 1\n%2Fa\nold");
        QTest::newRow("relative path") << QByteArray("QUILLET-INPLACE-BACKUP 2\na.txt\nold");
        QTest::newRow("CR LF line ends") << QByteArray("QUILLET-INPLACE-BACKUP 2\r\n%2Fa\r\nold");
    }
    void notABackupIsRefused() {
        QFETCH(QByteArray, bytes);
        const QString file = dir.filePath(u"not-a-backup"_s);
        QVERIFY(TestFiles::write(file, bytes));
        InPlaceBackup::ReadResult r = InPlaceBackup::Read(file);
        QVERIFY(r.state == InPlaceBackup::State::NotABackup);
        QVERIFY(!r.error.isEmpty());
        r = InPlaceBackup::Read(dir.filePath(u"missing"_s));
        QVERIFY(r.state == InPlaceBackup::State::NotABackup);
        QCOMPARE(r.error, u"No such file or directory"_s);
    }

    // Putting the old bytes back over a torn file, wherever the tear is: it gets them, and its
    // old time; a file that is gone is not made anew.
    void putBack_data() {
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<qint64>("k"); // new bytes written before the cut; -1: the file is gone
        const QByteArray longer(3 * 4096 + 100, 'L');
        QTest::newRow("torn early, longer") << longer << qint64(3);
        QTest::newRow("torn past the old end") << longer << qint64(3 * 4096);
        QTest::newRow("torn, shorter, not yet cut") << QByteArray("new") << qint64(3);
        QTest::newRow("gone") << longer << qint64(-1);
    }
    void putBack() {
        QFETCH(QByteArray, fresh);
        QFETCH(qint64, k);
        const QByteArray old = QByteArray(2 * 4096 + 5, 'o') + Old;
        const QString file = dir.filePath(u"put-back.txt"_s);
        QFile::remove(file);
        QVERIFY(TestFiles::write(file, fresh.left(k) + old.mid(k)));
        const QString backupFile = dir.filePath(u"put-back.bak"_s);
        QVERIFY(TestFiles::write(backupFile, TestBackups::Of(file, old, fresh, 1600000000000000007LL)));
        const InPlaceBackup::ReadResult b = InPlaceBackup::Read(backupFile);
        QVERIFY2(b.state == InPlaceBackup::State::Whole, qPrintable(b.error));
        if (k < 0)
            QVERIFY(QFile::remove(file));
        const InPlaceBackup::PutBackResult r = InPlaceBackup::PutBack(b.backup, std::max<qint64>(k, 0));
        QCOMPARE(r.ok, k >= 0);
        if (k < 0) {
            QCOMPARE(r.error, u"No such file or directory"_s);
            QVERIFY(!QFile::exists(file));
            return;
        }
        QCOMPARE(TestFiles::read(file), old);
        const struct stat st = statOf(file);
        QCOMPARE(st.st_mtim.tv_sec, 1600000000);
        QCOMPARE(st.st_mtim.tv_nsec, 7L);
    }

    // A replacing save's new file has no name while it is written where the file system can
    // make one without (so a kill leaves nothing), and elsewhere is noted in the recovery folder
    // while it exists; either way the note goes after, and the check value of what it wrote is
    // the file's.
    void temporaryHasNoNameOrIsNoted() {
        const QString file = dir.filePath(u"noted.txt"_s);
        QVERIFY(TestFiles::write(file, Old));
        const bool unnamed = ReplacementFile::UnnamedSupported(FileName::fromPath(dir.path()));
        const QDir instance(Recovery::InstanceFolder());
        QStringList notedWhileWriting, besideWhileWriting;
        Blocks blocks{"noted text\r\n", 5};
        const SafeWrite::Result r = SafeWrite::Write(
            FileName::fromPath(file),
            [&](QByteArray& chunk) {
                for (const QString& n : instance.entryList({u"temporary-*.path"_s}, QDir::Files))
                    notedWhileWriting << QFile::decodeName(TestFiles::read(instance.filePath(n)));
                besideWhileWriting << QDir(dir.path()).entryList({u".noted.txt.*"_s},
                                                                 QDir::Files | QDir::Hidden);
                return blocks(chunk);
            },
            12);
        QVERIFY2(r.ok, qPrintable(r.error));
        if (unnamed) {
            QCOMPARE(besideWhileWriting, QStringList());
            QCOMPARE(notedWhileWriting, QStringList());
        } else {
            QVERIFY(!notedWhileWriting.isEmpty());
            const QString temp = notedWhileWriting.first();
            QCOMPARE(QFileInfo(temp).path(), dir.path());
            QVERIFY2(QFileInfo(temp).fileName().startsWith(u".noted.txt."_s), qPrintable(temp));
        }
        QCOMPARE(instance.entryList({u"temporary-*"_s}, QDir::Files), QStringList());
        QCOMPARE(QDir(dir.path()).entryList({u".noted.txt.*"_s}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(r.written.check, CheckValue::of("noted text\r\n"));
        QCOMPARE(r.written.check, CheckValue::ofFile(FileName::fromPath(file)));
    }
};

QUILLET_TEST_GUILESS_MAIN(TestSafeWrite)

#include "tst_safewrite.moc"

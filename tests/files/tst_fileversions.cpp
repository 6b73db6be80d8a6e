// The earlier versions that saves keep: what each kind of save keeps and how (a link, a copy
// from the old file, a copy from the in-place backup), the limits, and what happens when none
// can be kept: the save goes on and the status bar says so.
#include "files/FileVersions.h"
#include "files/SafeWrite.h"
#include "files/VersionKeeper.h"
#include "files/VersionKeeping.h"
#include "platform/ConfigFolder.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Old = "the old text\r\nsecond line\r\n";
const QByteArray New = "the new text\r\n";
const QDateTime Now = QDateTime(QDate(2027, 1, 5), QTime(14, 2, 33, 123), Qt::UTC);

SafeWrite::Producer bytesOf(const QByteArray& bytes) {
    return [bytes, done = false](QByteArray& chunk) mutable {
        if (done)
            return false;
        chunk = bytes;
        done = true;
        return true;
    };
}

struct Saved {
    SafeWrite::Result result;
    QString told; // what the status bar would say
};

// Saves `bytes` over `file` as Save does, keeping its old bytes at `now`.
Saved save(const QString& file, const QByteArray& bytes, const QDateTime& now = Now,
           const FileVersions::Limits& limits = {}) {
    VersionKeeper keeper(FileName::fromPath(file), limits, now);
    Saved s;
    s.result = SafeWrite::Write(FileName::fromPath(file), bytesOf(bytes), bytes.size(), {}, &keeper);
    s.told = keeper.rest()();
    return s;
}

QList<FileVersions::Version> versionsOf(const QString& file) {
    return FileVersions::List(FileVersions::CanonicalOf(FileName::fromPath(file)));
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A small memory file system over the versions folder: another file system than the user's
// files, or a full one. Only root can mount one; `why` says what stopped it.
struct VersionsOnTmpfs {
    bool mounted = false;
    QString why;
    explicit VersionsOnTmpfs(const char* size = "1m") {
        const QByteArray root = QFile::encodeName(FileVersions::RootFolder());
        QDir().mkpath(FileVersions::RootFolder());
        const QByteArray options = QByteArray("mode=0700,size=") + size;
        mounted = ::mount("tmpfs", root.constData(), "tmpfs", 0, options.constData()) == 0;
        if (!mounted)
            why = u"cannot mount a tmpfs (root only): "_s + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~VersionsOnTmpfs() {
        if (mounted)
            ::umount2(QFile::encodeName(FileVersions::RootFolder()).constData(), MNT_DETACH);
    }
};

enum class How { Replace, InPlace };

} // namespace

Q_DECLARE_METATYPE(FileVersions::Limits)

class TestFileVersions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString fresh(const char* name, const QByteArray& bytes = Old) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile::remove(file);
        QFile::remove(file + u".second"_s);
        TestFiles::write(file, bytes);
        return file;
    }

private slots:
    void initTestCase() {
        // Mounts of this process's own, gone with it even when a test fails midway.
        if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }

    void init() {
        QDir(FileVersions::RootFolder()).removeRecursively();
        QFile::remove(FileVersions::RootFolder());
        QFile::remove(FileVersions::SettingPath());
    }

    // Each save keeps the bytes the file had before it, whole, readable by the user alone: a
    // replacing save by a link to the old file itself, the others by a copy, from the old
    // file's descriptor or from the in-place backup.
    void keepsTheOldBytes_data() {
        QTest::addColumn<How>("how");
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("replacing save, linked") << How::Replace << false;
        QTest::newRow("in-place save, from its backup") << How::InPlace << false;
        QTest::newRow("replacing save to another file system, copied") << How::Replace << true;
        QTest::newRow("in-place save to another file system") << How::InPlace << true;
    }
    void keepsTheOldBytes() {
        QFETCH(How, how);
        QFETCH(bool, otherFileSystem);
        std::optional<VersionsOnTmpfs> tmpfs;
        if (otherFileSystem) {
            tmpfs.emplace();
            if (!tmpfs->mounted)
                QSKIP(qPrintable(u"SKIP: "_s + tmpfs->why));
        }
        const QString file = fresh("kept.txt");
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        if (how == How::InPlace) // a second name makes the save rewrite the file in place
            QVERIFY(::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(file + u".second"_s).constData()) == 0);
        const ino_t oldInode = inodeOf(file);
        const Saved s = save(file, New);
        QVERIFY2(s.result.ok, qPrintable(s.result.error));
        QCOMPARE(s.result.method, how == How::Replace ? SafeWrite::Method::Replace
                                                      : SafeWrite::Method::InPlace);
        QCOMPARE(s.told, QString());
        QCOMPARE(TestFiles::read(file), New);
        const QList<FileVersions::Version> versions = versionsOf(file);
        QCOMPARE(versions.size(), 1);
        const QString kept = versions[0].path.path();
        QCOMPARE(TestFiles::read(kept), Old);
        QCOMPARE(versions[0].size, Old.size());
        QCOMPARE(versions[0].time, Now);
        const bool linked = how == How::Replace && !otherFileSystem;
        QCOMPARE(inodeOf(kept) == oldInode, linked);
        QCOMPARE(modeOf(kept), mode_t(0600));
        QCOMPARE(modeOf(file), mode_t(0644)); // the file itself keeps its own
        QCOMPARE(modeOf(FileVersions::RootFolder()), mode_t(0700));
        QCOMPARE(modeOf(versions[0].path.folder().path()), mode_t(0700));
        // Nothing but the version is left beside it.
        QCOMPARE(QDir(versions[0].path.folder().path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{versions[0].path.fileName()});
    }

    // Five saves, five versions, newest first: the oldest holds the file as it was first.
    void fiveSavesKeepFiveVersions() {
        const QString file = fresh("five.txt", "text 0\n");
        for (int i = 1; i <= 5; ++i)
            QVERIFY(save(file, "text " + QByteArray::number(i) + '\n', Now.addSecs(60 * i)).result.ok);
        const QList<FileVersions::Version> versions = versionsOf(file);
        QCOMPARE(versions.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(TestFiles::read(versions[i].path.path()), "text " + QByteArray::number(4 - i) + '\n');
            QCOMPARE(versions[i].time, Now.addSecs(60 * (5 - i)));
        }
        // Two saves in one millisecond keep two versions.
        QVERIFY(save(file, "text 6\n", Now.addSecs(300)).result.ok);
        QCOMPARE(versionsOf(file).size(), 6);
        QCOMPARE(TestFiles::read(versionsOf(file)[0].path.path()), "text 5\n");
    }

    // Oldest dropped first: beyond the count of a file, beyond the total of all files, and
    // past the age limit; every version's size counts, linked ones too.
    void limits_data() {
        QTest::addColumn<FileVersions::Limits>("limits");
        QTest::addColumn<QList<int>>("daysAgo"); // of each save, in order
        QTest::addColumn<QList<int>>("kept");    // which saves' versions are left, newest first
        FileVersions::Limits count;
        count.perFile = 3;
        QTest::newRow("per file") << count << QList<int>{5, 4, 3, 2, 1} << QList<int>{4, 3, 2};
        FileVersions::Limits total;
        total.totalBytes = 2 * 10 + 5; // two and a half versions of 10 bytes
        QTest::newRow("in total") << total << QList<int>{5, 4, 3, 2} << QList<int>{3, 2};
        FileVersions::Limits age;
        QTest::newRow("by age") << age << QList<int>{120, 91, 89, 0} << QList<int>{3, 2};
    }
    void limits() {
        QFETCH(FileVersions::Limits, limits);
        QFETCH(QList<int>, daysAgo);
        QFETCH(QList<int>, kept);
        const QString file = fresh("limited.txt", "version 0\n");
        const QString other = fresh("other.txt", "other  0\n");
        for (int i = 0; i < daysAgo.size(); ++i) {
            // Kept at that time, pruned as of now.
            VersionKeeper keeper(FileName::fromPath(file), limits, Now.addDays(-daysAgo[i]));
            const QByteArray bytes = "version " + QByteArray::number(i + 1) + '\n';
            QVERIFY(SafeWrite::Write(FileName::fromPath(file), bytesOf(bytes), bytes.size(), {},
                                     &keeper).ok);
            keeper.rest()();
        }
        FileVersions::Prune(limits, Now);
        QList<int> left;
        for (const FileVersions::Version& v : versionsOf(file))
            left << TestFiles::read(v.path.path()).mid(8, 1).toInt();
        QCOMPARE(left, kept);
        QVERIFY(QFile::exists(other)); // other files are never touched
    }

    // A total that counts every file: the oldest of all go first, whatever file they are of.
    void totalAcrossFiles() {
        FileVersions::Limits limits;
        limits.totalBytes = 25;
        const QString a = fresh("a.txt", "aaaaaaaaa\n");
        const QString b = fresh("b.txt", "bbbbbbbbb\n");
        QVERIFY(save(a, "AAAAAAAAA\n", Now.addSecs(1), limits).result.ok);
        QVERIFY(save(b, "BBBBBBBBB\n", Now.addSecs(2), limits).result.ok);
        QVERIFY(save(a, "aaaaaaaaa\n", Now.addSecs(3), limits).result.ok);
        QCOMPARE(versionsOf(b).size(), 1);
        QCOMPARE(versionsOf(a).size(), 1);
        QCOMPARE(TestFiles::read(versionsOf(a)[0].path.path()), "AAAAAAAAA\n");
    }

    // A file above the copy limit that cannot be linked is not kept, and that is said once.
    void tooLargeToCopyIsToldOnce() {
        VersionsOnTmpfs tmpfs;
        if (!tmpfs.mounted)
            QSKIP(qPrintable(u"SKIP: "_s + tmpfs.why));
        FileVersions::Limits limits;
        limits.copyBytes = 8;
        const QString file = fresh("large.txt");
        const Saved first = save(file, New, Now, limits);
        QVERIFY(first.result.ok);
        QVERIFY2(first.told.startsWith(u"Earlier versions of \"large.txt\" are not kept: it is larger than"_s),
                 qPrintable(first.told));
        const Saved second = save(file, Old, Now.addSecs(1), limits);
        QVERIFY(second.result.ok);
        QCOMPARE(second.told, QString());
        QCOMPARE(versionsOf(file).size(), 0);
        QCOMPARE(TestFiles::read(file), Old);
    }

    // A version that cannot be kept leaves the save as it is and is told in the status bar: a
    // versions folder on a full file system, or one that cannot be made.
    void cannotKeepIsToldAndSaveGoesOn_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("full file system") << true;
        QTest::newRow("versions folder cannot be made") << false;
    }
    void cannotKeepIsToldAndSaveGoesOn() {
        QFETCH(bool, full);
        std::optional<VersionsOnTmpfs> tmpfs;
        if (full) {
            tmpfs.emplace("64k");
            if (!tmpfs->mounted)
                QSKIP(qPrintable(u"SKIP: "_s + tmpfs->why));
            QFile filler(FileVersions::RootFolder() + u"/filler"_s);
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
            }
        } else {
            QDir().mkpath(QFileInfo(FileVersions::RootFolder()).path());
            TestFiles::write(FileVersions::RootFolder(), "not a folder");
        }
        const QString file = fresh("told.txt", QByteArray(64 * 1024, 'o') + "\r\n");
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetSelText(u"typed "_s);
        app.run("mnuSave");
        VersionKeeping::Of(app.main).waitForDone();
        QVERIFY(app.dialogs.done());
        QVERIFY(!Module1::Modified[1]);
        QCOMPARE(TestFiles::read(file), "typed " + QByteArray(64 * 1024, 'o') + "\r\n");
        const QString said = app.main.statusBar()->currentMessage();
        QVERIFY2(said.startsWith(u"The earlier version of \"told.txt\" could not be kept: "_s),
                 qPrintable(said));
    }

    // A save killed between the link and the rename leaves the link, a second name of the file;
    // the next save takes it away first, so that it replaces the file rather than rewrite it in
    // place. A link whose save was done becomes the version it was to be.
    void linksLeftByAKilledSave() {
        const QString file = fresh("killed.txt");
        const FileName canonical = FileVersions::CanonicalOf(FileName::fromPath(file));
        QString error;
        const FileName folder = FileVersions::MakeFolderOf(canonical, &error);
        QVERIFY2(!folder.isEmpty(), qPrintable(error));
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QVERIFY(gone > 0 && ::waitpid(gone, nullptr, 0) == gone);
        const QByteArray deadPid = QByteArray::number(gone);
        const QByteArray doneName = FileVersions::NameOf(Now.addSecs(-60));
        const QString doneBytes = dir.filePath(u"done-save-old"_s);
        TestFiles::write(doneBytes, "replaced long ago\n");
        QVERIFY(::link(QFile::encodeName(doneBytes).constData(),
                       folder.child(".pending-" + deadPid + '-' + doneName).native()) == 0);
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       folder.child(".pending-" + deadPid + '-' + FileVersions::NameOf(Now.addSecs(-1)))
                           .native()) == 0);
        QFile::remove(doneBytes);

        const Saved s = save(file, New);
        QVERIFY(s.result.ok);
        QCOMPARE(s.result.method, SafeWrite::Method::Replace);
        const QList<FileVersions::Version> versions = versionsOf(file);
        QCOMPARE(versions.size(), 2);
        QCOMPARE(TestFiles::read(versions[0].path.path()), Old);
        QCOMPARE(TestFiles::read(versions[1].path.path()), "replaced long ago\n");
        QCOMPARE(versions[1].time, Now.addSecs(-60));
        QCOMPARE(QDir(folder.path()).entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The setting turns them off: Save keeps nothing.
    void turnedOff() {
        QString error;
        QVERIFY(!MakeConfigFolder(&error).isEmpty());
        TestFiles::write(FileVersions::SettingPath(), "off\n");
        QVERIFY(!FileVersions::Enabled());
        const QString file = fresh("off.txt");
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetSelText(u"typed "_s);
        app.run("mnuSave");
        VersionKeeping::Of(app.main).waitForDone();
        QCOMPARE(TestFiles::read(file), "typed " + Old);
        QVERIFY(!QFileInfo::exists(FileVersions::RootFolder()));
    }

    // A file's name is outside input: its folder stays inside the versions folder whatever the
    // name holds, and two files of one name in two folders keep apart.
    void namesStayInside_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("dots") << u".."_s;
        QTest::newRow("line break") << u"a\nb"_s;
        QTest::newRow("long") << QString(250, u'n');
    }
    void namesStayInside() {
        QFETCH(QString, name);
        QDir(dir.path()).mkpath(u"one"_s);
        QDir(dir.path()).mkpath(u"two"_s);
        const FileName a = FileName::fromPath(dir.filePath(u"one/"_s + name));
        const FileName b = FileName::fromPath(dir.filePath(u"two/"_s + name));
        const FileName folder = FileVersions::FolderOf(a);
        QCOMPARE(folder.folder().path(), FileVersions::RootFolder());
        QVERIFY(folder.baseName().size() < 255);
        QVERIFY(!folder.baseName().contains('\n'));
        QVERIFY(FileVersions::FolderOf(b) != folder);
    }
};

QUILLET_TEST_MAIN(TestFileVersions)

#include "tst_fileversions.moc"

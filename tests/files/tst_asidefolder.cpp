// The folders beside the recovery journals where recovery puts what it must not delete: names
// that hold the time of the move and the original name, never over one already there, and
// removed a week after the move whatever the file's own times.
#include "files/AsideFolder.h"
#include "files/RecoveryFolder.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace Qt::StringLiterals;
using Recovery::Aside;

namespace {

const QDateTime Moved(QDate(2027, 1, 5), QTime(3, 33, 16), Qt::UTC);

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestAsideFolder : public QObject {
    Q_OBJECT

    QTemporaryDir files;

private slots:
    void cleanup() {
        for (const char* name : {"damaged", "kept", "declined"})
            QDir(Recovery::RootFolder() + u'/' + QLatin1StringView(name)).removeRecursively();
    }

    // Each kind has its folder beside the instances' folders, private; a name holds the time of
    // the move and the original name, and a second move of that name in the same second takes
    // the next free one, leaving the first as it was.
    void movedUnderTimeAndName_data() {
        QTest::addColumn<Aside>("kind");
        QTest::addColumn<QString>("folder");
        QTest::newRow("damaged") << Aside::Damaged << u"damaged"_s;
        QTest::newRow("kept") << Aside::Kept << u"kept"_s;
        QTest::newRow("declined") << Aside::Declined << u"declined"_s;
    }
    void movedUnderTimeAndName() {
        QFETCH(Aside, kind);
        QFETCH(QString, folder);
        const QString dead = Recovery::RootFolder() + u"/instance-1-dead"_s;
        QVERIFY(QDir().mkpath(dead));
        const QString where = Recovery::RootFolder() + u'/' + folder + u'/';
        QStringList moved;
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(TestFiles::write(dead + u"/journal-a.journal"_s, QByteArray::number(i)));
            QString error;
            moved << Recovery::MoveAside(kind, dead + u"/journal-a.journal"_s, &error, Moved);
            QVERIFY2(!moved.last().isEmpty(), qPrintable(error));
        }
        QCOMPARE(moved, QStringList({where + u"20270105T033316Z-journal-a.journal"_s,
                                     where + u"20270105T033316Z-2-journal-a.journal"_s,
                                     where + u"20270105T033316Z-3-journal-a.journal"_s}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(TestFiles::read(moved[i]), QByteArray::number(i + 1));
        QVERIFY(!QFileInfo::exists(dead + u"/journal-a.journal"_s));
        QCOMPARE(modeOf(where), mode_t(0700));
        QCOMPARE(Recovery::AsideTime(QFileInfo(moved[1]).fileName()), Moved);
    }

    // A second name for a journal that is then replaced by a rename: the aside name keeps the
    // bytes it had. Asked again before the replacement (a start cut off), the same name is given
    // and no other made.
    void linkedKeepsTheBytesOfThen() {
        const QString dead = Recovery::RootFolder() + u"/instance-2-dead"_s;
        QVERIFY(QDir().mkpath(dead));
        const QString journal = dead + u"/journal-d.journal"_s;
        QVERIFY(TestFiles::write(journal, "damaged"));
        QString error;
        const QString linked = Recovery::LinkAside(Aside::Damaged, journal, &error, Moved);
        QCOMPARE(linked, Recovery::RootFolder() + u"/damaged/20270105T033316Z-journal-d.journal"_s);
        QCOMPARE(Recovery::LinkAside(Aside::Damaged, journal, &error, Moved.addSecs(5)), linked);
        QCOMPARE(QDir(QFileInfo(linked).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(TestFiles::write(journal + u".tmp"_s, "written anew"));
        QVERIFY(::rename(QFile::encodeName(journal + u".tmp"_s).constData(),
                         QFile::encodeName(journal).constData()) == 0);
        QCOMPARE(TestFiles::read(linked), QByteArray("damaged"));
        QCOMPARE(TestFiles::read(journal), QByteArray("written anew"));
        QVERIFY(Recovery::LinkAside(Aside::Damaged, dead + u"/gone"_s, &error, Moved).isEmpty());
        QCOMPARE(error, u"No such file or directory"_s);
    }

    // A user's file is copied under its own name, whole and private; the file stays as it is.
    void copyOfAUsersFile() {
        const QString file = files.filePath(u"notes.txt"_s);
        const QByteArray bytes = QByteArray(3 << 20, 'x') + "end";
        QVERIFY(TestFiles::write(file, bytes));
        QString error;
        const QString copy =
            Recovery::CopyAside(Aside::Kept, FileName::fromPath(file), &error, Moved);
        QCOMPARE(copy, Recovery::RootFolder() + u"/kept/20270105T033316Z-notes.txt"_s);
        QCOMPARE(TestFiles::read(copy), bytes);
        QCOMPARE(TestFiles::read(file), bytes);
        QCOMPARE(modeOf(copy), mode_t(0600));
        // No unfinished copy is left beside it.
        QCOMPARE(QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(copy).fileName()});
        // A file that cannot be read is told, and nothing is made.
        QVERIFY(Recovery::CopyAside(Aside::Kept, FileName::fromPath(file + u".gone"_s), &error,
                                    Moved)
                    .isEmpty());
        QCOMPARE(error, u"No such file or directory"_s);
    }

    // A week after the time in its name, not after the file's own times: a file moved aside
    // keeps the modification time it had, which may be years ago. Unfinished copies of a start
    // that was cut off go after an hour; a name without a time gets the present one.
    void removedAWeekAfterTheMove() {
        const QString kept = Recovery::AsideFolder(Aside::Kept);
        const QString declined = Recovery::AsideFolder(Aside::Declined);
        QVERIFY(!kept.isEmpty() && !declined.isEmpty());
        const QString old = kept + u"/20261229T033316Z-inplace-1.bak"_s;   // 7 days before
        const QString young = kept + u"/20261229T033317Z-notes.txt"_s;     // a second less
        const QString recent = declined + u"/20270105T033316Z-journal-a.journal"_s;
        const QString unfinished = kept + u"/.20270105T023316Z-notes.txt.tmp"_s; // an hour ago
        const QString making = kept + u"/.20270105T023317Z-notes.txt.tmp"_s;
        const QString untimed = declined + u"/instance-6-dead-journal-b.journal"_s;
        for (const QString& f : {old, young, recent, unfinished, making, untimed})
            QVERIFY(TestFiles::write(f, "x"));
        // A copy of a file whose name is no text, which Qt's listing leaves out.
        const FileName oldNoText = FileName::fromPath(kept).child("20261229T033316Z-caf\xe9.txt");
        const int fd = ::open(oldNoText.native(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The file's own time says nothing: made long ago, or just now.
        const utimbuf longAgo{0, 0};
        QVERIFY(::utime(QFile::encodeName(recent).constData(), &longAgo) == 0);

        Recovery::RemoveExpiredAside(Moved);
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(::access(oldNoText.native(), F_OK) != 0);
        QVERIFY(QFileInfo::exists(young));
        QVERIFY(QFileInfo::exists(recent));
        QVERIFY(!QFileInfo::exists(unfinished));
        QVERIFY(QFileInfo::exists(making));
        QVERIFY(!QFileInfo::exists(untimed));
        const QString stamped = declined + u"/20270105T033316Z-instance-6-dead-journal-b.journal"_s;
        QCOMPARE(TestFiles::read(stamped), "x");

        // A week after the first start that saw it, the untimed one goes too.
        Recovery::RemoveExpiredAside(Moved.addDays(7).addSecs(-1));
        QVERIFY(QFileInfo::exists(stamped));
        Recovery::RemoveExpiredAside(Moved.addDays(7));
        QVERIFY(!QFileInfo::exists(stamped));
        QVERIFY(!QFileInfo::exists(young));
    }

    void timeOfAName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("plain") << u"20270105T033316Z-a.txt"_s << Moved;
        QTest::newRow("numbered") << u"20270105T033316Z-12-a.txt"_s << Moved;
        // The hour that daylight saving skips somewhere is still a time in UTC.
        QTest::newRow("any hour") << u"20270328T023000Z-a"_s
                                  << QDateTime(QDate(2027, 3, 28), QTime(2, 30), Qt::UTC);
        QTest::newRow("no name after it") << u"20270105T033316Z-"_s << QDateTime();
        QTest::newRow("no time") << u"instance-1-a.journal"_s << QDateTime();
        QTest::newRow("no zone") << u"20270105T033316X-a"_s << QDateTime();
        QTest::newRow("no such day") << u"20270230T033316Z-a"_s << QDateTime();
    }
    void timeOfAName() {
        QFETCH(QString, name);
        QFETCH(QDateTime, time);
        QCOMPARE(Recovery::AsideTime(name), time);
    }
};

QUILLET_TEST_GUILESS_MAIN(TestAsideFolder)
#include "tst_asidefolder.moc"

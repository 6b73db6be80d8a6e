/*
 * Exercises the recent-files list at two levels: directly, through its add, list and remove calls
 * and the file they keep on disk, and through the menu commands of a running application. Both
 * levels share one store file under the home folder, so entries would carry over from test to test
 * if it were not deleted before each. The application tests also read the global table of document
 * paths to see which document a file landed in. Expected dialogs are queued before the command
 * that raises them.
 */
#include "app/OpenFileRequests.h"
#include "app/RecentFilesMenu.h"
#include "files/RecentFiles.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QMenuBar>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

QStringList paths(const QList<FileName>& names) {
    QStringList p;
    for (const FileName& n : names)
        p << n.path();
    return p;
}

// Leaves out hidden actions and marks disabled ones, so a single list comparison checks order,
// text, visibility and enabled state together.
QStringList shown(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            texts << (a->isEnabled() ? a->text() : u"(off) "_s + a->text());
    return texts;
}

} // namespace

// Q_OBJECT in a .cpp file is why the .moc include at the end is needed.
class TestRecentFiles : public QObject {
    Q_OBJECT

    QString file(const QString& name, const QByteArray& bytes = "text\r\n") const {
        // The name may contain subfolders, which are created first. A failed write gives an empty
        // string instead of a path.
        const QString p = QDir::homePath() + u"/files/"_s + name;
        QDir().mkpath(QFileInfo(p).path());
        return TestFiles::write(p, bytes) ? p : QString();
    }

private slots:
    void init() { QFile::remove(RecentFiles::StorePath()); }

    void mostRecentFirstTenAtMostInTheConfigFolder() {
        for (int i = 1; i <= 12; ++i)
            RecentFiles::Add(FileName::fromPath(u"/f%1"_s.arg(i)));
        RecentFiles::Add(FileName::fromPath(u"/f5"_s)); // again: moves to the front
        // Twelve adds leave /f12 down to /f3. As /f5 is still among them, adding it again only
        // moves it, and /f3 must keep the tenth place.
        const QStringList expected{u"/f5"_s,  u"/f12"_s, u"/f11"_s, u"/f10"_s, u"/f9"_s,
                                   u"/f8"_s,  u"/f7"_s,  u"/f6"_s,  u"/f4"_s,  u"/f3"_s};
        QCOMPARE(paths(RecentFiles::List()), expected);
        QCOMPARE(RecentFiles::StorePath(),
                 QDir::homePath() + u"/config/quillet/recent-files"_s);
        QFileInfo folder(QDir::homePath() + u"/config/quillet"_s);
        // Masked to two bits: neither the group nor others may read the folder.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        RecentFiles::Remove(FileName::fromPath(u"/f12"_s));
        QCOMPARE(RecentFiles::List().size(), 9);
        QCOMPARE(RecentFiles::List().at(1).path(), u"/f11"_s);
    }

    void anyNameKeepsItsBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("not UTF-8") << QByteArray("/tmp/caf\xe9.txt");
        // Written raw, the line break would split this entry in two. The %41 must not come back as
        // "A".
        QTest::newRow("a line break and a percent") << QByteArray("/tmp/a\nb%41.txt");
        QTest::newRow("a carriage return and DEL") << QByteArray("/tmp/\r\x7f");
        QTest::newRow("spaces and UTF-8") << QByteArray("/tmp/\xc3\xa9t\xc3\xa9 1.txt");
    }
    void anyNameKeepsItsBytes() {
        QFETCH(QByteArray, name);
        RecentFiles::Add(FileName::fromBytes(name));
        RecentFiles::Add(FileName::fromPath(u"/other"_s));
        // The second add pushed the name to index 1, so it has also survived a further change to
        // the list.
        QCOMPARE(RecentFiles::List().value(1).bytes(), name);
        // One name a line in the file, readable where the name is.
        QFile f(RecentFiles::StorePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 2);
    }

    // Two instances adding at the same moment keep each other's entries.
    void changesFromSeveralAtOnceAreMerged() {
        std::vector<std::thread> writers;
        for (int i = 0; i < 8; ++i)
            writers.emplace_back([i] {
                // Repeated adds must not produce duplicates. Eight names stay below the limit of
                // ten, so a missing one means a lost update.
                for (int round = 0; round < 5; ++round)
                    RecentFiles::Add(FileName::fromPath(u"/t%1"_s.arg(i)));
            });
        for (std::thread& t : writers)
            t.join();
        QStringList got = paths(RecentFiles::List());
        // The order depends on how the threads were scheduled; only the set of names is fixed.
        got.sort();
        QCOMPARE(got, (QStringList{u"/t0"_s, u"/t1"_s, u"/t2"_s, u"/t3"_s, u"/t4"_s, u"/t5"_s,
                                   u"/t6"_s, u"/t7"_s}));
        // An entry another instance wrote meanwhile is kept by the next change here.
        QFile f(RecentFiles::StorePath());
        QVERIFY(f.open(QIODevice::Append));
        f.write("/from-elsewhere\n");
        f.close();
        RecentFiles::Add(FileName::fromPath(u"/t0"_s));
        QVERIFY(paths(RecentFiles::List()).contains(u"/from-elsewhere"_s));
    }

    void aListThatCannotBeWrittenStopsNothing() {
        // The config folder is a file: nothing is kept, and the open still happens.
        QDir(QDir::homePath() + u"/config/quillet"_s).removeRecursively();
        QVERIFY(TestFiles::write(QDir::homePath() + u"/config/quillet"_s, "x"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"recent files were not kept"_s));
        AppFixture app;
        const QString a = file(u"a.txt"_s);
        OpenFileRequests({FileRequest::file(a)});
        QCOMPARE(DocFilePath[1].path(), a);
        // Left in place, this file would block the config folder for later tests, and init()
        // removes only the store file.
        QFile::remove(QDir::homePath() + u"/config/quillet"_s);
    }

    void openedAndSavedFilesAreListedInTheMenu() {
        AppFixture app;
        QMenu* menu = app.main.menuBar()->findChild<QMenu*>(u"mnuRecentFiles"_s);
        QVERIFY(menu);
        // Emitted by hand because nothing opens the menu here.
        emit menu->aboutToShow();
        QCOMPARE(shown(menu), QStringList{u"(off) (No recent files)"_s});

        const QString a = file(u"a.txt"_s), b = file(u"b & c.txt"_s);
        OpenFileRequests({FileRequest::file(a), FileRequest::file(b)});
        const QString saved = QDir::homePath() + u"/files/saved.txt"_s;
        app.run("mnuNew");
        app.dialogs.expectFile(saved);
        app.run("mnuSaveAs");
        emit menu->aboutToShow();
        // Newest first, so the saved file leads. The ampersand in "b & c.txt" is doubled because a
        // single one would mark a shortcut key.
        QCOMPARE(shown(menu), (QStringList{u"&1 "_s + saved, u"&2 "_s + QString(b).replace(u"&"_s, u"&&"_s),
                                           u"&3 "_s + a}));

        // Chosen from the menu: the file already open comes forward; the list's order follows.
        QCOMPARE(app.active(), app.doc(3));
        // Entry 3 is a.txt, already open as Document 1, so the count must stay at three.
        app.run("mnuRecentFile3");
        QCOMPARE(app.active(), app.doc(1));
        QCOMPARE(app.openCount(), 3);
    }

    void aRecentFileThatIsGoneIsToldAndTakenOff() {
        AppFixture app;
        const QString a = file(u"a.txt"_s), gone = file(u"gone.txt"_s);
        RecentFiles::Add(FileName::fromPath(a));
        // Added last, so the missing file is entry 1.
        RecentFiles::Add(FileName::fromPath(gone));
        QVERIFY(QFile::remove(gone));
        app.dialogs.expectMessage();
        app.run("mnuRecentFile1");
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"\"%1\" is no longer there; it was taken off the recent files."_s.arg(gone)});
        QCOMPARE(paths(RecentFiles::List()), QStringList{a});
        QCOMPARE(app.openCount(), 1);
        // The failed open must not leave its path on Document 1.
        QVERIFY(DocFilePath[1].isEmpty());
        // The one left opens into the untouched Document 1.
        app.run("mnuRecentFile1");
        QCOMPARE(DocFilePath[1].path(), a);
    }
};

QUILLET_TEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"

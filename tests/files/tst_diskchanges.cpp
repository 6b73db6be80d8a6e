// Another program's change to an open document's file: the bar that tells it, Reload and
// Ignore, and what is no change at all.
#include "documents/DiskChangeBar.h"
#include "files/DiskChanges.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <utime.h>

using namespace Qt::StringLiterals;
using namespace Module1;


namespace {

const QString Changed = u"\"watched.txt\" was changed by another program."_s;
const QString Gone =
    u"\"watched.txt\" was deleted or moved away by another program. Save writes it again."_s;

// What another program does to the file.
enum class Act { Rewrite, Replace, Delete, Move, Touch, SameBytes, SameBytesReplaced };

bool act(Act a, const QString& file) {
    const QByteArray native = QFile::encodeName(file);
    switch (a) {
    case Act::Rewrite:
        return TestFiles::write(file, "changed\r\n");
    case Act::Replace:
    case Act::SameBytesReplaced: {
        // As most editors save: a new file renamed over the old one.
        const QString temporary = file + u".new"_s;
        return TestFiles::write(temporary, a == Act::Replace ? "replaced\r\n" : "original\r\n") &&
               std::rename(QFile::encodeName(temporary).constData(), native.constData()) == 0;
    }
    case Act::Delete:
        return std::remove(native.constData()) == 0;
    case Act::Move:
        return std::rename(native.constData(), (native + ".moved").constData()) == 0;
    case Act::Touch: {
        struct stat st {};
        if (::stat(native.constData(), &st) != 0)
            return false;
        const utimbuf times{st.st_atime + 100, st.st_mtime + 100};
        return ::utime(native.constData(), &times) == 0;
    }
    case Act::SameBytes:
        return TestFiles::write(file, "original\r\n");
    }
    return false;
}

} // namespace

class TestDiskChanges : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file;

    void openWatched(AppFixture& app) {
        QVERIFY(TestFiles::write(file, "original\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(DocFilePath[1].path(), file);
    }
    static DiskChanges* watch(AppFixture& app) { return app.main.findChild<DiskChanges*>(); }
    static DiskChangeBar* bar(AppFixture& app) { return app.doc(1)->DiskBar; }

private slots:
    void init() {
        file = dir.filePath(u"watched.txt"_s);
        QFile::remove(file);
        QFile::remove(file + u".moved"_s);
    }

    void whatTheBarSays_data() {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("says");
        QTest::newRow("rewritten in place") << int(Act::Rewrite) << Changed;
        QTest::newRow("replaced by another file") << int(Act::Replace) << Changed;
        QTest::newRow("deleted") << int(Act::Delete) << Gone;
        QTest::newRow("moved away") << int(Act::Move) << Gone;
        QTest::newRow("touched") << int(Act::Touch) << QString();
        QTest::newRow("same bytes written again") << int(Act::SameBytes) << QString();
        QTest::newRow("same bytes in a new file") << int(Act::SameBytesReplaced) << QString();
    }
    void whatTheBarSays() {
        QFETCH(int, what);
        QFETCH(QString, says);
        AppFixture app;
        openWatched(app);
        watch(app)->checkAll();
        QVERIFY(!bar(app)->isVisible());
        QVERIFY(act(Act(what), file));
        watch(app)->checkAll();
        QCOMPARE(bar(app)->text(), says);
        if (says.isEmpty()) // known as the same bytes, so the next look reads nothing
            QVERIFY(app.doc(1)->DiskIdentity->sameStat(*FileIdentity::Of(FileName::fromPath(file))));
        // Nothing of the document changes until the user says so.
        QCOMPARE(app.text(1)->Text(), u"original\r\n"_s);
        QVERIFY(!Modified[1]);
    }

    // The user does not have to ask: the file watcher, or the poll where there is none, sees it.
    void noticedWithoutAsking() {
        AppFixture app;
        openWatched(app);
        watch(app)->checkAll();
        QVERIFY(act(Act::Rewrite, file));
        QTRY_COMPARE_WITH_TIMEOUT(bar(app)->text(), Changed, 3 * DiskChanges::PollMs);
    }

    void barTellsOfUnsavedChanges() {
        AppFixture app;
        openWatched(app);
        QVERIFY(act(Act::Rewrite, file));
        watch(app)->checkAll();
        QCOMPARE(bar(app)->text(), Changed);
        QTest::keyClicks(app.text(1), u"x"_s);
        QCOMPARE(bar(app)->text(), Changed + u" This window also has unsaved changes."_s);
    }

    // Reload from the bar: the new text, Undo brings the old one back, and the document now
    // knows the file as it was read, so only a further change makes Save ask.
    void reloadFromTheBar() {
        AppFixture app;
        openWatched(app);
        QVERIFY(act(Act::Replace, file));
        watch(app)->checkAll();
        bar(app)->findChild<QPushButton*>(u"diskChangeReload"_s)->click();
        QCOMPARE(app.text(1)->Text(), u"replaced\r\n"_s);
        QVERIFY(!bar(app)->isVisible());
        QVERIFY(!Modified[1]);
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"original\r\n"_s);
        app.run("mnuSave"); // no question: the file is the one this document read
        QCOMPARE(TestFiles::read(file), QByteArray("original\r\n"));

        QVERIFY(act(Act::Rewrite, file));
        app.dialogs.expectQuestion(Platform::MessageAnswer::No);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("changed\r\n"));
    }

    void reloadFromTheBarAsksWithUnsavedChanges() {
        AppFixture app;
        openWatched(app);
        QTest::keyClicks(app.text(1), u"mine "_s);
        QVERIFY(act(Act::Rewrite, file));
        watch(app)->checkAll();
        app.dialogs.expectQuestion(Platform::MessageAnswer::No);
        bar(app)->findChild<QPushButton*>(u"diskChangeReload"_s)->click();
        QCOMPARE(app.text(1)->Text(), u"mine original\r\n"_s);
        QVERIFY(bar(app)->isVisible()); // still to be decided
    }

    // Ignore keeps the bar away until the file changes once more, by Save's rule: new times or
    // the bytes ignored written again are no change.
    void ignoreLastsUntilTheNextChange_data() {
        QTest::addColumn<QString>("then"); // after Ignore of "replaced\r\n"
        QTest::addColumn<QString>("says");
        QTest::newRow("nothing") << u"nothing"_s << QString();
        QTest::newRow("touched") << u"touch"_s << QString();
        QTest::newRow("same bytes in place") << u"same in place"_s << QString();
        QTest::newRow("same bytes in a new file") << u"same replaced"_s << QString();
        QTest::newRow("other bytes in place") << u"rewrite"_s << Changed;
        QTest::newRow("other bytes, same size") << u"same size"_s << Changed;
        QTest::newRow("deleted") << u"delete"_s << Gone;
    }
    void ignoreLastsUntilTheNextChange() {
        QFETCH(QString, then);
        QFETCH(QString, says);
        AppFixture app;
        openWatched(app);
        QVERIFY(act(Act::Replace, file));
        watch(app)->checkAll();
        QCOMPARE(bar(app)->text(), Changed);
        bar(app)->findChild<QPushButton*>(u"diskChangeIgnore"_s)->click();
        QVERIFY(!bar(app)->isVisible());
        if (then == u"touch")
            QVERIFY(act(Act::Touch, file));
        else if (then == u"same in place")
            QVERIFY(TestFiles::write(file, "replaced\r\n"));
        else if (then == u"same replaced")
            QVERIFY(act(Act::Replace, file));
        else if (then == u"rewrite")
            QVERIFY(act(Act::Rewrite, file));
        else if (then == u"same size")
            QVERIFY(TestFiles::write(file, "REPLACED\r\n"));
        else if (then == u"delete")
            QVERIFY(act(Act::Delete, file));
        for (int look = 0; look < 2; ++look) { // and the next look after it says the same
            watch(app)->checkAll();
            QCOMPARE(bar(app)->text(), says);
        }
        QCOMPARE(app.text(1)->Text(), u"original\r\n"_s);
        // A touch after the same bytes again is still nothing; a real change after it is news.
        if (says.isEmpty()) {
            QVERIFY(act(Act::Touch, file));
            watch(app)->checkAll();
            QVERIFY(!bar(app)->isVisible());
            QVERIFY(act(Act::Rewrite, file));
            watch(app)->checkAll();
            QCOMPARE(bar(app)->text(), Changed);
        }
    }

    // The bar's buttons answer to Alt and their letter while the menu bar keeps its own: a
    // letter that both claim would make Qt run neither.
    void barKeysBesideTheMenuBar_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("does");
        QTest::newRow("Alt+G ignores") << int(Qt::Key_G) << u"ignore"_s;
        QTest::newRow("Alt+R reloads") << int(Qt::Key_R) << u"reload"_s;
        QTest::newRow("Alt+I opens Insert") << int(Qt::Key_I) << u"mnuInsert"_s;
        QTest::newRow("Alt+F opens File") << int(Qt::Key_F) << u"mnuFile"_s;
    }
    void barKeysBesideTheMenuBar() {
        QFETCH(int, key);
        QFETCH(QString, does);
        AppFixture app;
        openWatched(app);
        QVERIFY(act(Act::Rewrite, file));
        watch(app)->checkAll();
        QCOMPARE(bar(app)->text(), Changed);
        QTest::keyClick(app.text(1), Qt::Key(key), Qt::AltModifier);
        if (does == u"ignore") {
            QTRY_VERIFY(!bar(app)->isVisible());
            QCOMPARE(app.text(1)->Text(), u"original\r\n"_s);
        } else if (does == u"reload") {
            QTRY_COMPARE(app.text(1)->Text(), u"changed\r\n"_s);
            QVERIFY(!bar(app)->isVisible());
        } else {
            QMenu* menu = app.action(does.toLatin1().constData())->menu();
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            menu->close();
            QVERIFY(bar(app)->isVisible()); // still to be decided
            QCOMPARE(app.text(1)->Text(), u"original\r\n"_s);
        }
    }

    void saveWritesADeletedFileAgain() {
        AppFixture app;
        openWatched(app);
        QTest::keyClicks(app.text(1), u"kept "_s);
        QVERIFY(act(Act::Delete, file));
        watch(app)->checkAll();
        QCOMPARE(bar(app)->text(), Gone);
        QVERIFY(!bar(app)->findChild<QPushButton*>(u"diskChangeReload"_s)->isVisibleTo(bar(app)));
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("kept original\r\n"));
        QVERIFY(!bar(app)->isVisible());
        watch(app)->checkAll();
        QVERIFY(!bar(app)->isVisible());
    }

    // Redo of an undone Reload brings back the file's text, and with it no "*" unless the file
    // no longer holds that text.
    void redoOfAReloadIsUnmodifiedWhileTheFileHoldsIt_data() {
        QTest::addColumn<bool>("typedBefore"); // unsaved changes when reloading
        QTest::addColumn<bool>("savedBetween"); // Save after the Undo, before the Redo
        QTest::addColumn<bool>("modifiedAfter");
        QTest::newRow("as read") << false << false << false;
        QTest::newRow("unsaved changes dropped by the Reload") << true << false << false;
        QTest::newRow("the undone text saved in between") << false << true << true;
    }
    void redoOfAReloadIsUnmodifiedWhileTheFileHoldsIt() {
        QFETCH(bool, typedBefore);
        QFETCH(bool, savedBetween);
        QFETCH(bool, modifiedAfter);
        AppFixture app;
        openWatched(app);
        if (typedBefore)
            QTest::keyClicks(app.text(1), u"mine "_s);
        QVERIFY(act(Act::Replace, file));
        if (typedBefore)
            app.dialogs.expectQuestion(Platform::MessageAnswer::Yes);
        app.run("mnuReload");
        QCOMPARE(app.text(1)->Text(), u"replaced\r\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"watched.txt"_s);
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), typedBefore ? u"mine original\r\n"_s : u"original\r\n"_s);
        QVERIFY(Modified[1]); // the file holds the reloaded text
        if (savedBetween) {
            app.run("mnuSave");
            QVERIFY(!Modified[1]);
        }
        app.run("mnuRedo");
        QCOMPARE(app.text(1)->Text(), u"replaced\r\n"_s);
        QCOMPARE(Modified[1], modifiedAfter);
        QCOMPARE(app.doc(1)->windowTitle(), modifiedAfter ? u"*watched.txt"_s : u"watched.txt"_s);
    }

    // Reload, as Ctrl+R gives it, on a document without unsaved changes asks nothing.
    void reloadKey() {
        AppFixture app;
        openWatched(app);
        QVERIFY(act(Act::Rewrite, file));
        QTest::keyClick(app.text(1), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(app.text(1)->Text(), u"changed\r\n"_s);
    }
};

QUILLET_TEST_MAIN(TestDiskChanges)
#include "tst_diskchanges.moc"

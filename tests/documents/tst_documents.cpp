/*
 * Checks the bookkeeping behind open documents, which live in slots numbered from 1 to 30. One
 * slot number indexes the global arrays for the window, its file, its change mark and its undo
 * text, and also appears in the window title. The tests mix menu commands and typing with direct
 * reads and writes of these globals. They cover how a slot is claimed, freed and cleaned, and how
 * the flags LoadingText and UndoGuard steer what a text change does.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace Module1;

class TestDocuments : public QObject {
    Q_OBJECT

private slots:
    void startUpState() {
        AppFixture app;
        QCOMPARE(app.main.windowTitle(), u"Quillet"_s);
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(ActiveDocIndex(), short(1));
        QCOMPARE(app.active()->windowTitle(), u"Document 1"_s);
        QCOMPARE(app.active()->Tag, u"1"_s);
        QVERIFY(SlotInUse[1] && !SlotInUse[2]);
        QCOMPARE(NewDocIndex, short(1));
        QVERIFY(!UndoGuard && !LoadingText && !MatchCase);
        QCOMPARE(FindPos, qsizetype(0));
        QCOMPARE(app.openCount(), 1); // asking for the active document created nothing
    }

    // With slots 1 and 3 taken, New fills the gap at 2. The next New finds 1 to 3 in use and takes
    // 4.
    void lowestFreeSlotIsReused() {
        AppFixture app;
        app.run("mnuNew");
        app.run("mnuNew");
        QCOMPARE(app.active()->windowTitle(), u"Document 3"_s);
        QVERIFY(AppFixture::closeWindow(app.doc(2)));
        QVERIFY(!SlotInUse[2]);
        QVERIFY(!Documents[2]);
        app.run("mnuNew");
        QCOMPARE(app.active()->windowTitle(), u"Document 2"_s);
        QCOMPARE(ActiveDocIndex(), short(2));
        app.run("mnuNew");
        QCOMPARE(app.active()->windowTitle(), u"Document 4"_s);
    }

    void thirtyFirstDocumentIsRefused() {
        AppFixture app;
        // Counts from 2 because the fixture starts with Document 1 open.
        for (int i = 2; i <= MaxDocuments; ++i)
            app.run("mnuNew");
        QCOMPARE(app.openCount(), 30);
        app.dialogs.expectMessage();
        app.run("mnuNew");
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"You are only allowed 30 documents opened at one time."_s});
        QCOMPARE(app.dialogs.shown().back().title, u"Quillet2"_s);
        QCOMPARE(app.openCount(), 30);
        // -1 reports that no slot was found. The active document is still the thirtieth, so a
        // refused New leaves the active window alone.
        QCOMPARE(NewDocIndex, short(-1));
        QCOMPARE(ActiveDocIndex(), short(30));
        // Closing one frees exactly that slot for the next New.
        QVERIFY(AppFixture::closeWindow(app.doc(17)));
        app.run("mnuNew");
        QCOMPARE(app.active()->windowTitle(), u"Document 17"_s);
    }

    void reusedSlotStartsClean() {
        AppFixture app;
        app.run("mnuNew");
        QTest::keyClicks(app.text(2), u"abc"_s);
        // Fills UndoText for the active slot, so that each of the slot's arrays holds something to
        // be cleaned later.
        TakeUndoSnapshot();
        DocFileTitle[2] = u"a.txt"_s;
        DocFilePath[2] = FileName::fromPath(u"/tmp/a.txt"_s);
        Form1* old = app.doc(2);
        QVERIFY(Modified[2] && !UndoText[2].isEmpty());
        old->Text1->SetText(QString()); // closes without any prompt in this state
        // Has to follow SetText, which is itself a change to the text.
        Modified[2] = false;
        QVERIFY(AppFixture::closeWindow(old));
        // The old values stay until the slot is claimed again.
        QCOMPARE(DocFileTitle[2], u"a.txt"_s);
        app.run("mnuNew");
        QCOMPARE(app.active()->windowTitle(), u"Document 2"_s);
        QVERIFY(!Modified[2]);
        QVERIFY(UndoText[2].isEmpty() && DocFileTitle[2].isEmpty() && DocFilePath[2].isEmpty());
        QTest::keyClicks(app.text(2), u"x"_s);
        // The star appears again because claiming the slot cleared its change mark.
        QCOMPARE(app.doc(2)->windowTitle(), u"*Document 2"_s);
    }

    void typingMarksModifiedOnce() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"hello"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        QVERIFY(Modified[1]);
        // A further change to a marked document must not add a second star.
        app.text(1)->SetText(u"assigned"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
    }

    void snapshotRules() {
        AppFixture app;
        app.run("mnuNew");
        // Before any snapshot-taking command, every change empties the active snapshot.
        UndoText[2] = u"stale"_s;
        QTest::keyClicks(app.text(2), u"a"_s);
        QVERIFY(UndoText[2].isEmpty());
        TakeUndoSnapshot();
        // Once this flag is set, a text change leaves the snapshot alone; before that, typing "a"
        // emptied it.
        QVERIFY(UndoGuard);
        QCOMPARE(UndoText[2], u"a"_s);
        QTest::keyClicks(app.text(2), u"bc"_s);
        QCOMPARE(UndoText[2], u"a"_s); // typing no longer touches it
        // The snapshot went to the active slot, 2, and slot 1 stayed empty.
        QCOMPARE(UndoText[1], QString());
    }

    void loadingTextIsConsumedByTheNextChange() {
        AppFixture app;
        // While set, the next text change counts as loading: it clears the flag and leaves the
        // document unmarked and its title without a star.
        LoadingText = true;
        app.text(1)->SetText(u"from a file"_s);
        QVERIFY(!LoadingText);
        QVERIFY(!Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"Document 1"_s);
        // An assignment that changes nothing raises nothing: the flag stays set.
        LoadingText = true;
        app.text(1)->SetText(u"from a file"_s);
        QVERIFY(LoadingText);
    }

    void activeDocIndexCreatesWhenNoneIsOpen() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        QCOMPARE(app.openCount(), 0);
        // ActiveForm reports that there is none, whereas ActiveDocIndex on the next line creates a
        // document to have an index to return.
        QVERIFY(!ActiveForm());
        QCOMPARE(ActiveDocIndex(), short(1));
        QCOMPARE(app.openCount(), 1);
        // With every slot marked in use and no window open, nothing can be had.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        // Marks every slot as used without opening windows, which makes the search for a free one
        // fail.
        SlotInUse.fill(true);
        app.dialogs.expectMessage();
        QCOMPARE(ActiveDocIndex(), short(-1));
        // Each attempt to create a document is refused with its own message, so each call needs
        // its own expectation.
        app.dialogs.expectMessage();
        TakeUndoSnapshot(); // the refusal is told; then the command ends quietly
        QVERIFY(!UndoGuard);
    }

    void textAreaFollowsTheWindow() {
        AppFixture app;
        Form1* f = app.doc(1);
        // Gives the text area's rectangle in the window's coordinates, whichever child widget it
        // sits in.
        const auto inWindow = [f] { return QRect(f->Text1->mapTo(f, QPoint()), f->Text1->size()); };
        QCOMPARE(inWindow(), f->contentsRect());
        f->resize(f->width() + 60, f->height() + 40);
        QCOMPARE(inWindow(), f->contentsRect());
        const QSize before = f->Text1->size();
        f->showMinimized();
        // Minimizing must not shrink the text area to the size of the icon.
        QCOMPARE(f->Text1->size(), before);
        f->showMaximized();
        QCOMPARE(f->Text1->geometry(), f->contentsRect());
        QVERIFY(f->Text1->width() > before.width());
    }

    void closeBoxFreesTheSlot() {
        AppFixture app;
        app.run("mnuNew");
        // A QPointer becomes null when its object is destroyed, so it tells a deleted window from
        // a hidden one.
        QPointer<Form1> two = app.doc(2);
        QVERIFY(AppFixture::closeWindow(two));
        QVERIFY(two.isNull());
        QVERIFY(!SlotInUse[2] && !Documents[2]);
        QCOMPARE(app.openCount(), 1);
    }
};

QUILLET_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"

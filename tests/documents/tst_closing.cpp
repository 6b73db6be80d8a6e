/*
 * Closes documents through the Close, Close All and Exit commands and through the window itself,
 * then checks the prompts, the files written and the slots left in use. Answers are queued in
 * app.dialogs in the order the dialogs will come up, and one command then works through them. The
 * outcome is read from the global Modified and SlotInUse arrays, from the windows still open and
 * from files in a temporary directory. Several tests send the pending deletions first, so that
 * closed windows are gone before they look.
 */
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {
// Compared as a whole, so the two spaces between the sentences matter.
const QString Prompt = u"This Document has been changed.  Do you wish to save?"_s;
}

// The tests share one temporary directory, which is removed along with this object. They use
// different file names, so none depends on what another wrote.
class TestClosing : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // No answer is queued, and the empty record shows that nothing was asked.
    void unmodifiedClosesWithoutPrompt() {
        AppFixture app;
        app.run("mnuClose");
        QCOMPARE(app.openCount(), 0);
        QVERIFY(app.dialogs.shown().empty());
    }

    void promptAnsweredNoWritesNothing() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"x"_s);
        app.dialogs.expectMessage(MessageAnswer::No);
        app.run("mnuClose");
        QCOMPARE(app.dialogs.messages(), QStringList{Prompt});
        QCOMPARE(app.dialogs.shown().back().buttons, Platform::MessageButtons::YesNoCancel);
        QCOMPARE(app.openCount(), 0);
        QVERIFY(!SlotInUse[1]);
    }

    // Window 1 holds a.txt with an edit, while b.txt was opened later in another window. Closing
    // window 1 must write to that window's own path and not to the file used last.
    void yesWritesTheWindowsOwnFile() {
        AppFixture app;
        const QString a = dir.filePath(u"a.txt"_s), b = dir.filePath(u"b.txt"_s);
        QVERIFY(TestFiles::write(a, "a\r\n") && TestFiles::write(b, "b\r\n"));
        app.dialogs.expectFile(a);
        app.run("mnuOpen");
        // The caret goes behind the final line break, so the typed character starts a second line.
        QTest::keyClick(app.text(1), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(app.text(1), u"1"_s);
        app.run("mnuNew");
        app.dialogs.expectFile(b);
        app.run("mnuOpen"); // more recent than a.txt
        app.dialogs.expectMessage(MessageAnswer::Yes);
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        // The text "a\r\n1" gets a closing line break when saved; b.txt keeps its single line.
        QCOMPARE(TestFiles::read(a), QByteArray("a\r\n1\r\n"));
        QCOMPARE(TestFiles::read(b), QByteArray("b\r\n"));
    }

    void untitledYesAsksForAName() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"kept"_s);
        const QString file = dir.filePath(u"kept.txt"_s);
        // The order follows the dialogs: Yes at the prompt, then a name, because the document has
        // no file yet.
        app.dialogs.expectMessage(MessageAnswer::Yes);
        app.dialogs.expectFile(file);
        app.run("mnuClose");
        QCOMPARE(TestFiles::read(file), QByteArray("kept\r\n"));
        QCOMPARE(app.openCount(), 0);
    }

    // Yes, then Cancel in the name dialog, is a Cancel: the window, its text and its slot stay.
    // Close All goes on with the next window; Exit stops there.
    void cancelledNameDialogCancelsTheClose_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Close") << u"mnuClose"_s << false;
        QTest::newRow("Close All") << u"mnuCloseAll"_s << true;
        QTest::newRow("Exit") << u"mnuExit"_s << false;
    }
    void cancelledNameDialogCancelsTheClose() {
        QFETCH(QString, command);
        QFETCH(bool, goesOn);
        AppFixture app;
        app.run("mnuNew");
        QTest::keyClicks(app.text(1), u"draft"_s);
        QTest::keyClicks(app.text(2), u"other"_s);
        // mnuNew left Document 2 active, and Close works on the active window, so Document 1 is
        // brought back first.
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        app.dialogs.expectMessage(MessageAnswer::Yes);
        app.dialogs.expectFile(std::nullopt);
        // Close All alone gets as far as Document 2 and needs an answer for it. Close and Exit end
        // at the cancelled name dialog.
        if (goesOn)
            app.dialogs.expectMessage(MessageAnswer::No);
        app.run(command.toLatin1().constData());
        // Windows released through deleteLater exist until such events are delivered. Sending them
        // here makes app.doc(2) reflect the close.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(app.main.isVisible());
        QVERIFY(app.doc(1) && SlotInUse[1] && Modified[1]);
        QCOMPARE(app.text(1)->Text(), u"draft"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        // Document 2 is gone exactly in the row that goes on, which leaves one window there and
        // two in the others.
        QCOMPARE(app.doc(2) == nullptr, goesOn);
        QCOMPARE(app.openCount(), goesOn ? 1 : 2);
    }

    void closeAllGoesOnAfterACancel() {
        AppFixture app;
        app.run("mnuNew");
        app.run("mnuNew");
        for (short s = 1; s <= 3; ++s)
            QTest::keyClicks(app.text(s), u"x"_s);
        // The answers meet the windows in slot order: 1 is closed, 2 is kept, 3 is closed.
        app.dialogs.expectMessage(MessageAnswer::No);
        app.dialogs.expectMessage(MessageAnswer::Cancel);
        app.dialogs.expectMessage(MessageAnswer::No);
        app.run("mnuCloseAll");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(app.openCount(), 1);
        QVERIFY(app.doc(2) && SlotInUse[2] && !SlotInUse[1] && !SlotInUse[3]);
        QCOMPARE(app.doc(2)->windowTitle(), u"*Document 2"_s);
    }

    void exitCancelledAtTheFirstPromptClosesNothing() {
        AppFixture app;
        app.run("mnuNew");
        QTest::keyClicks(app.text(1), u"x"_s);
        QTest::keyClicks(app.text(2), u"y"_s);
        // One answer for two changed documents: Exit has to stop before it asks about the second.
        app.dialogs.expectMessage(MessageAnswer::Cancel);
        app.run("mnuExit");
        QCOMPARE(app.openCount(), 2);
        QVERIFY(app.main.isVisible());
    }

    // Exit and Close All ask about each changed window with that window in front, restored.
    void promptShowsTheWindowItAsksAbout_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("Close All") << u"mnuCloseAll"_s;
        QTest::newRow("Exit") << u"mnuExit"_s;
    }
    void promptShowsTheWindowItAsksAbout() {
        QFETCH(QString, command);
        AppFixture app;
        app.run("mnuNew");
        app.run("mnuNew");
        QTest::keyClicks(app.text(1), u"one"_s);
        QTest::keyClicks(app.text(3), u"three"_s);
        // Document 1 is minimized and the unchanged Document 2 is active, so neither changed
        // window is in front when the command starts.
        app.doc(1)->showMinimized();
        app.main.mdiArea()->setActiveSubWindow(app.doc(2));
        QStringList inFront;
        for (int i = 0; i < 2; ++i)
            app.dialogs.expectMessage(MessageAnswer::No, [&] {
                // Runs while the prompt is up and notes the active window at that moment. A window
                // still minimized would add a suffix and fail the comparison below.
                Form1* f = app.active();
                inFront << (f ? f->windowTitle() : u"none"_s) +
                               (f && f->isMinimized() ? u" (minimized)"_s : QString());
            });
        app.run(command.toLatin1().constData());
        // Document 2 has no changes, so two prompts are enough for three windows.
        QCOMPARE(inFront, (QStringList{u"*Document 1"_s, u"*Document 3"_s}));
    }

    void closeWithNoDocumentCreatesAndClosesOne() {
        AppFixture app;
        app.run("mnuClose");
        // Nothing is open by now, so this run creates a document in slot 1 and closes it again,
        // leaving the count at 0.
        app.run("mnuClose");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(app.openCount(), 0);
        QVERIFY(!SlotInUse[1]);
        app.run("mnuCloseAll"); // asks for no document: creates nothing
        QCOMPARE(app.openCount(), 0);
    }

    // A save that fails at the prompt keeps the window and its text.
    void failedSaveCancelsTheClose() {
        AppFixture app;
        app.run("mnuNew");
        QTest::keyClicks(app.text(1), u"one"_s);
        QTest::keyClicks(app.text(2), u"two"_s);
        // The folder is not created, so writing to this path fails.
        const QString bad = dir.filePath(u"missing-folder/x.txt"_s);
        app.dialogs.expectMessage(MessageAnswer::Yes);
        app.dialogs.expectFile(bad);
        app.dialogs.expectMessage();                  // the failure
        app.dialogs.expectMessage(MessageAnswer::No); // Close All goes on with slot 2
        app.run("mnuCloseAll");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Index 0 is the save prompt and index 1 the failure; the file dialog between them is not
        // among the messages. The text after the colon is left open.
        QVERIFY(app.dialogs.messages()[1].startsWith(u"Cannot save \"%1\": "_s.arg(bad)));
        QCOMPARE(app.openCount(), 1);
        QVERIFY(app.doc(1) && Modified[1]);
        QCOMPARE(app.text(1)->Text(), u"one"_s);

        // Exit stops at the failure too.
        app.dialogs.expectMessage(MessageAnswer::Yes);
        // The same three dialogs as before, but no answer for another window, since Document 1 is
        // the one left.
        app.dialogs.expectFile(bad);
        app.dialogs.expectMessage();
        app.run("mnuExit");
        QVERIFY(app.main.isVisible());
        QCOMPARE(app.openCount(), 1);
    }
};

QUILLET_TEST_MAIN(TestClosing)
#include "tst_closing.moc"

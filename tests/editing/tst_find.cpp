/*
 * Drives the Find dialog, Find Next and the removal of leading spaces, which share the search
 * state FindText, FindPos and MatchCase. Typing in Text1 sets FindText at once; Command1 and
 * mnuFindNext then search the main window's active document from just after FindPos. A hit is
 * selected and its 1-based position stored in FindPos, while a miss shows a message and sets
 * FindPos to 0, so the next search begins at the start. Tests announce an expected message before
 * the step that raises it.
 */
#include "editing/Form3.h"
#include "editing/UnWebPagify.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// The plain pointer is good only until the dialog is destroyed; a test that closes and reopens
// Find must take the new one.
Form3* openFind(AppFixture& app) {
    app.run("mnuFind");
    return app.main.Form3Instance;
}

// The selection as 1-based first and last character, as the user reads it.
QPair<qsizetype, qsizetype> selected(TextControl::TextBox* t) {
    // SelStart counts from 0, so a start of 0 with length 2 reads as characters 1 to 2.
    return {t->SelStart() + 1, t->SelStart() + t->SelLength()};
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT

private slots:
    // A search resumes one character after the start of the last hit, not after its end. In "aaaa"
    // that gives 1-2, 2-3 and 3-4; from character 4 only one "a" is left, so the fourth search
    // misses.
    void overlappingHitsThenMissThenFromTheStart() {
        AppFixture app;
        app.text(1)->SetText(u"aaaa"_s);
        Form3* f = openFind(app);
        QVERIFY(f && f->isVisible() && !f->isModal());
        QTest::keyClicks(f->Text1, u"aa"_s);
        QCOMPARE(FindText, u"aa"_s);
        using P = QPair<qsizetype, qsizetype>;
        f->Command1->click();
        QCOMPARE(selected(app.text(1)), P(1, 2));
        QCOMPARE(FindPos, qsizetype(1));
        f->Command1->click();
        QCOMPARE(selected(app.text(1)), P(2, 3));
        app.run("mnuFindNext"); // F3 continues from the same place
        QCOMPARE(selected(app.text(1)), P(3, 4));
        app.dialogs.expectMessage();
        f->Command1->click();
        QCOMPARE(app.dialogs.messages(), QStringList{u"Cannot Find \"aa\""_s});
        QCOMPARE(selected(app.text(1)), P(3, 4)); // a miss leaves the selection
        QCOMPARE(FindPos, qsizetype(0));
        f->Command1->click();
        QCOMPARE(selected(app.text(1)), P(1, 2));
        f->close();
    }

    void matchCaseAndItsMemory() {
        AppFixture app;
        app.text(1)->SetText(u"Word word"_s);
        Form3* f = openFind(app);
        QTest::keyClicks(f->Text1, u"WORD"_s);
        f->Command1->click(); // case ignored: the first one
        QCOMPARE(app.text(1)->SelStart(), qsizetype(0));
        f->Check1->click();
        QVERIFY(MatchCase);
        // With case ignored this second search would go on to "word" at character 6, so the
        // message shows that Match Case took effect.
        app.dialogs.expectMessage();
        f->Command1->click();
        QCOMPARE(app.dialogs.messages().last(), u"Cannot Find \"WORD\""_s);
        f->Command2->click(); // Cancel closes and destroys it
        // The closed dialog is deleted through a deferred delete event, which is delivered here by
        // hand because no event loop runs in between; only then is Form3Instance null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!app.main.Form3Instance);

        // Any value but 0 will do: it shows that opening the dialog resets the position, while
        // FindText keeps the last search.
        FindPos = 5;
        f = openFind(app); // a new dialog: empty box, FindPos 0, Match Case as it was
        QVERIFY(f->Check1->isChecked());
        QVERIFY(f->Text1->text().isEmpty());
        QCOMPARE(FindPos, qsizetype(0));
        QCOMPARE(FindText, u"WORD"_s);
        // Whether the window gets the real focus is up to the platform; f->focusWidget() names the
        // box even while the dialog is not active.
        QVERIFY(f->Text1->hasFocus() || QApplication::focusWidget() == f->Text1 ||
                f->focusWidget() == f->Text1);
        app.run("mnuFind"); // already open: only brought to the front
        QCOMPARE(app.main.Form3Instance.data(), f);
        f->close();
    }

    void searchesTheMainWindowsCurrentDocument() {
        AppFixture app;
        app.text(1)->SetText(u"a long text with target far in"_s);
        Form3* f = openFind(app);
        QTest::keyClicks(f->Text1, u"target"_s);
        // The dialog is now the active window, yet the search must go to the document inside the
        // main window.
        f->activateWindow();
        f->Command1->click();
        QCOMPARE(app.text(1)->SelText(), u"target"_s);
        QCOMPARE(FindPos, qsizetype(18));
        // A shorter document after the hit: the next start lies past its end.
        app.run("mnuNew");
        app.text(2)->SetText(u"target"_s);
        // FindPos is still 18 and the new text has 6 characters, so the first Find Next misses and
        // resets it; the second starts over and finds the word.
        app.dialogs.expectMessage();
        app.run("mnuFindNext");
        app.run("mnuFindNext");
        QCOMPARE(app.text(2)->SelText(), u"target"_s);
        f->close();
    }

    // "Cannot Find" from the dialog gives the focus back to the dialog, however the platform
    // moved it while the message was up; from the main window's F3, back to the main window.
    void focusReturnsAfterCannotFind() {
        AppFixture app;
        app.text(1)->SetText(u"abc"_s);
        Form3* find = openFind(app);
        // Window activation arrives asynchronously from the platform, so it is waited for instead
        // of checked once.
        QTRY_COMPARE(QApplication::activeWindow(), find);
        find->Text1->setText(u"zzz"_s);
        // The callback deliberately activates the other window, so the check after the click
        // passes only if the search code brings the dialog back.
        app.dialogs.expectMessage(Platform::MessageAnswer::Ok, [&] {
            app.main.activateWindow(); // as a message owned by the main window leaves it
            QTRY_COMPARE(QApplication::activeWindow(), &app.main);
        });
        find->Command1->click();
        QTRY_COMPARE(QApplication::activeWindow(), find);
        QCOMPARE(find->focusWidget(), find->Text1);

        app.main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &app.main);
        app.dialogs.expectMessage(Platform::MessageAnswer::Ok, [&] {
            find->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), find);
        });
        // The same the other way round: the dialog was made active during the message, but the
        // search came from the main window.
        app.run("mnuFindNext");
        QTRY_COMPARE(QApplication::activeWindow(), &app.main);
    }

    void enterAndEscPressNothing() {
        AppFixture app;
        app.text(1)->SetText(u"xyz"_s);
        Form3* f = openFind(app);
        QTest::keyClicks(f->Text1, u"y"_s);
        // Both flags count, as a QPushButton in a QDialog is autoDefault unless told otherwise and
        // would then be pressed by Return.
        QVERIFY(!f->Command1->isDefault() && !f->Command1->autoDefault());
        QVERIFY(!f->Command2->isDefault() && !f->Command2->autoDefault());
        QTest::keyClick(f->Text1, Qt::Key_Return);
        QTest::keyClick(f->Text1, Qt::Key_Escape);
        QTest::keyClick(f, Qt::Key_Escape);
        QVERIFY(f->isVisible());
        // "y" is the second character of the text, so a search would have left a selection of
        // length 1.
        QCOMPARE(app.text(1)->SelLength(), qsizetype(0)); // no search ran
        f->close();
    }

    void dialogOutlivesTheMainWindowAndThenDoesNothing() {
        AppFixture app;
        app.text(1)->SetText(u"abc"_s);
        Form3* f = openFind(app);
        QTest::keyClicks(f->Text1, u"b"_s);
        // Exit asks about the changed text; No lets it go on without saving.
        app.dialogs.expectMessage(Platform::MessageAnswer::No);
        app.run("mnuExit");
        QVERIFY(!app.main.isVisible());
        QVERIFY(f->isVisible());
        f->Command1->click(); // no main window: no document, no message, no new window
        QCOMPARE(app.openCount(), 0);
        f->close();
    }

    void unWebPagify_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << QString() << QString();
        // Only spaces at the start of a line go; those at its end stay.
        QTest::newRow("one line") << u"  abc  "_s << u"abc  "_s;
        QTest::newRow("single space") << u" "_s << QString();
        QTest::newRow("single letter") << u"x"_s << u"x"_s;
        QTest::newRow("second line") << u"ab\r\n  cd"_s << u"ab\r\ncd"_s;
        QTest::newRow("ends in CR LF") << u"  x\r\n"_s << u"x\r\n"_s;
        QTest::newRow("empty and space lines") << u"a\r\n\r\n   \r\nb"_s << u"a\r\n\r\n\r\nb"_s;
        QTest::newRow("tab stays") << u"\tx"_s << u"\tx"_s;
        // The tab ends the run of leading spaces, so the space behind it is kept.
        QTest::newRow("stops at tab") << u" \t x"_s << u"\t x"_s;
        // A lone CR or LF ends a line, as in the window; CR LF texts are as before.
        QTest::newRow("lone LF ends a line") << u"a\n  b"_s << u"a\nb"_s;
        QTest::newRow("lone CR ends a line") << u"  a\r  b"_s << u"a\rb"_s;
        // The first CR ends a line by itself and the CR LF after it ends an empty one; the spaces
        // after both breaks still go.
        QTest::newRow("CR CR LF") << u"  a\r\r\n  b"_s << u"a\r\r\nb"_s;
        QTest::newRow("LF after CR LF") << u"a\r\n\n b"_s << u"a\r\n\nb"_s;
        QTest::newRow("LF file: every line")
            << u"  one\n\ttwo\n   \n  three\n"_s << u"one\n\ttwo\n\nthree\n"_s;
        QTest::newRow("lone CR at the end") << u" a\r"_s << u"a\r"_s;
        QTest::newRow("LF CR, two breaks") << u"a\n\r  b"_s << u"a\n\rb"_s;
        QTest::newRow("all three kinds")
            << u" a\r\n  b\r  c\n   d"_s << u"a\r\nb\rc\nd"_s;
        QTest::newRow("a line of spaces before a lone CR") << u"   \rx"_s << u"\rx"_s;
    }
    void unWebPagify() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        AppFixture app;
        app.text(1)->SetText(before);
        app.run("mnuUnWebPagify");
        QCOMPARE(app.text(1)->Text(), after);
        // The position is set to the length of the old text, not the new: "  x\r\n" gives 5
        // although 3 characters remain. The next search therefore starts past the end.
        QCOMPARE(FindPos, before.size());
        QCOMPARE(UndoText[1], before);
        // Calls the function directly on the expected text, which must come back unchanged as no
        // line has leading spaces left.
        QCOMPARE(RemoveLeadingSpaces(after), after); // twice is once
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), before);
    }

    void searchAfterUnWebPagifyMissesOnceOnAnySize_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("500 characters") << 50;
        // Each line has 8 characters, so the text is 160,000 long before the command and 120,000
        // after it, both beyond 65,535.
        QTest::newRow("past 16-bit positions") << 20000;
    }
    void searchAfterUnWebPagifyMissesOnceOnAnySize() {
        QFETCH(int, lines);
        AppFixture app;
        QString text;
        for (int i = 0; i < lines; ++i)
            text += u"  line\r\n"_s;
        app.text(1)->SetText(text);
        app.run("mnuUnWebPagify");
        QCOMPARE(FindPos, text.size());
        // Set directly, as Find Next needs no open dialog.
        FindText = u"line"_s;
        app.dialogs.expectMessage();
        app.run("mnuFindNext");
        QCOMPARE(app.dialogs.messages(), QStringList{u"Cannot Find \"line\""_s});
        // The miss has set FindPos to 0, so this search finds "line" at the very start, where its
        // two spaces used to be.
        app.run("mnuFindNext");
        QCOMPARE(app.text(1)->SelStart(), qsizetype(0));
        QCOMPARE(app.text(1)->SelLength(), qsizetype(4));
        // Far positions work as near ones.
        app.text(1)->SetSelStart(app.text(1)->length());
        // With the caret at the end and nothing selected, this appends the word.
        app.text(1)->SetSelText(u"end"_s);
        FindText = u"end"_s;
        app.run("mnuFindNext");
        // The hit covers the last three characters, so its 1-based start is length - 2: 120,001 of
        // 120,003 in the large row.
        QCOMPARE(FindPos, app.text(1)->length() - 2);
    }
};

QUILLET_TEST_MAIN(TestFind)
#include "tst_find.moc"

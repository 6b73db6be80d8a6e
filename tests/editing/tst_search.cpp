/*
 * Runs the find and replace dialogs inside a whole application window and compares what the user
 * would see: the selection, the text, the messages, the status bar and the match count. Every test
 * but the last builds an AppFixture, fills a text box, opens a dialog by its menu command or key
 * and then types or clicks. FindText, FindPos, MatchCase and UndoText live outside the dialogs, so
 * tests set or read them directly. A message, prompt or cancel is announced to app.dialogs before
 * the step that raises it. The last test works without a window and holds the threaded count
 * against a single scan.
 */
#include "editing/Form3.h"
#include "editing/MatchCount.h"
#include "editing/ReplaceDialog.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {


using Sel = QPair<qsizetype, qsizetype>; // 1-based first and last character

// SelStart counts from 0, so the first character is one more, while start plus length is already
// the 1-based last. Start 4 with length 3 gives (5, 7). An empty selection gives a last one below
// the first, such as (5, 4).
Sel selected(TextControl::TextBox* t) {
    return {t->SelStart() + 1, t->SelStart() + t->SelLength()};
}

// Runs the menu command and then looks among the window's children, because a closed dialog can
// stay a child until its deferred delete is handled. Hidden ones are therefore passed over. The
// result is null when no replace dialog is showing.
ReplaceDialog* openReplace(AppFixture& app) {
    app.run("mnuReplace");
    ReplaceDialog* open = nullptr;
    for (ReplaceDialog* d : app.main.findChildren<ReplaceDialog*>())
        if (!d->isHidden())
            open = d;
    return open;
}

// Flags: c Match Case, w Whole Word, r Regular Expression.
void setOptions(ReplaceDialog* d, const QString& flags) {
    // Each box is set both ways, so a flag left out clears its box. That matters because a new
    // dialog can open with the options of the one before.
    d->Check1->setChecked(flags.contains(u'c'));
    d->Check2->setChecked(flags.contains(u'w'));
    d->Check3->setChecked(flags.contains(u'r'));
}

// Gives an empty string when the label is missing, when it is hidden and when it has no text. A
// test that must tell these apart has to look for the label itself.
QString matchesField(AppFixture& app) {
    auto* l = app.main.statusBar()->findChild<QLabel*>(u"statusMatches"_s);
    return l && l->isVisible() ? l->text() : QString();
}

// The count shown once the dialog's count has finished.
QString counted(AppFixture& app, MatchCount* count) {
    // The state is asked first because a spy sees only signals sent after it was made: with the
    // count already finished, the wait would run its full 5 seconds. The result of the wait is
    // dropped, as a timeout shows up in the caller's comparison of the text.
    if (!count->counted())
        (void)QSignalSpy(count, &MatchCount::shown).wait(5000);
    return matchesField(app);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. A failed QCOMPARE or QVERIFY returns
// from its slot at once, so the lines after it, the closing of the dialog included, do not run.
// Clean-up that must happen in any case belongs in a destructor or scope guard.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+H, the word, Enter, Esc: found and closed.
    void replaceDialogIsTheQuickFinder() {
        AppFixture app;
        app.text(1)->SetText(u"one two one"_s);
        // Set before the dialog opens, since the search box takes its first text from here.
        FindText = u"old"_s;
        app.text(1)->setFocus();
        QTest::keyClick(app.text(1), Qt::Key_H, Qt::ControlModifier);
        // The key press has already asked for the dialog, so this second request also covers
        // bringing an open one forward. QPointer turns null when the dialog is destroyed, which
        // the check after Esc relies on.
        QPointer<ReplaceDialog> d = openReplace(app);
        QVERIFY(d);
        QCOMPARE(d->Text1->selectedText(), u"old"_s); // typing replaces it
        QVERIFY(d->Command1->isDefault());
        QTest::keyClicks(d->Text1, u"two"_s);
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(selected(app.text(1)), Sel(5, 7));
        QTest::keyClick(d->Text1, Qt::Key_Escape);
        // A deferred delete waits for the event loop, which this test does not return to. Sending
        // those events by hand makes the deletion happen now.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
        // Opened again, the text is selected again; so it is when brought forward.
        d = openReplace(app);
        QCOMPARE(d->Text1->selectedText(), u"two"_s);
        d->Text1->deselect();
        app.run("mnuReplace");
        QCOMPARE(d->Text1->selectedText(), u"two"_s);
        d->close();
    }

    // "b" occurs in "abc", so an Enter that searched would leave one character selected. A
    // selection length of 0 shows that no search ran, and the dialog still being visible shows
    // that Esc did not close it.
    void findDialogKeepsEnterAndEscInert() {
        AppFixture app;
        app.text(1)->SetText(u"abc"_s);
        app.run("mnuFind");
        Form3* f = app.main.Form3Instance;
        QTest::keyClicks(f->Text1, u"b"_s);
        QTest::keyClick(f->Text1, Qt::Key_Return);
        QTest::keyClick(f->Text1, Qt::Key_Escape);
        QVERIFY(f->isVisible());
        QCOMPARE(app.text(1)->SelLength(), qsizetype(0));
        f->close();
    }

    // Find Previous from the selection's start backwards; at the top "Cannot Find" once, then
    // from the end again. Flags as setOptions.
    void findPrevious_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("hits"); // first characters, 1-based, in order; 0 the miss
        QTest::newRow("plain, case ignored") << u"ab AB ab"_s << u"ab"_s << u""_s << 8
                                             << u"7 4 1 0 7"_s;
        QTest::newRow("Match Case") << u"ab AB ab"_s << u"ab"_s << u"c"_s << 8 << u"7 1 0 7"_s;
        // Each step goes back by one character, not by the length of the hit. From the end of
        // "aaaa" the pair at 3 comes first, then the one at 2, which shares a character with it,
        // then the one at 1.
        QTest::newRow("overlapping, one at a time") << u"aaaa"_s << u"aa"_s << u""_s << 4
                                                     << u"3 2 1 0 3"_s;
        // The text has 22 characters. The "cat" at 20 ends with the text, the one at 11 is closed
        // by a lone \r, and the one at 1 by \r\n. Those inside "cats" at 6 and "scat" at 16 are
        // passed over because a letter touches them.
        QTest::newRow("whole word, at the text's and lines' edges")
            << u"cat\r\ncats cat\rscat\ncat"_s << u"cat"_s << u"w"_s << 22 << u"20 11 1 0 20"_s;
        QTest::newRow("regex, a match across a line end")
            << u"a\r\nb a\nb"_s << u"a\\R?b"_s << u"r"_s << 9 << u"6 1 0 6"_s;
        // Lines start at 1, 4 and 6. Position 3, between \r and \n, is no line start, so a pair
        // counts as one break. Each empty match must also be left behind, or the same start would
        // be found for ever.
        QTest::newRow("regex empty matches: each line start once")
            << u"x\r\ny\rz"_s << u"^"_s << u"r"_s << 6 << u"6 4 1 0 6"_s;
    }
    void findPrevious() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QFETCH(int, caret);
        QFETCH(QString, hits);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        t->SetSelStart(caret);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(what);
        setOptions(d, flags);
        for (const QString& hit : hits.split(u' ')) {
            // Taken before each click, because a miss must leave the selection where the last hit
            // put it.
            const Sel before = selected(t);
            if (hit == u"0"_s)
                app.dialogs.expectMessage();
            d->Command5->click();
            if (hit == u"0"_s) {
                QCOMPARE(app.dialogs.messages().constLast(), u"Cannot Find \"%1\""_s.arg(what));
                QCOMPARE(selected(t), before);
                continue;
            }
            // Only the start is compared, which lets the rows with empty matches use the same
            // check.
            QCOMPARE(t->SelStart() + 1, hit.toLongLong());
            QCOMPARE(FindPos, hit.toLongLong()); // Find Next goes on from the same hit
        }
        d->close();
    }

    void findPreviousByItsKeyThenF3GoesOn() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"x1 x2 x3"_s);
        t->SetSelStart(8);
        // No dialog is opened in this test, so the keys have only FindText to search for. The hits
        // in "x1 x2 x3" start at 1, 4 and 7: two steps back from the end reach 7 and 4, and F3
        // then goes forward from 4 to 7 again.
        FindText = u"x"_s;
        t->setFocus();
        QTest::keyClick(t, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(selected(t), Sel(7, 7));
        QTest::keyClick(t, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(selected(t), Sel(4, 4));
        QTest::keyClick(t, Qt::Key_F3);
        QCOMPARE(selected(t), Sel(7, 7));
        app.dialogs.expectInput(std::nullopt); // Shift+F3 stays Encrypt (Binary): its key
        QTest::keyClick(t, Qt::Key_F3, Qt::ShiftModifier);
        QVERIFY(app.dialogs.done());
    }

    void optionsAreKeptForTheSession() {
        AppFixture app;
        ReplaceDialog* d = openReplace(app);
        setOptions(d, u"cwr"_s);
        d->close();
        // The old dialog has to be gone before the next one opens. Otherwise the ticks could
        // simply be those of the same object, and nothing would show that they are kept outside
        // it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d = openReplace(app);
        QVERIFY(d->Check1->isChecked() && d->Check2->isChecked() && d->Check3->isChecked());
        d->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // MatchCase is cleared by hand, and Check1 is left out of the last check. Whole Word and
        // Regular Expression are the two that a new fixture must start without.
        MatchCase = false;
        AppFixture fresh; // a new session starts without them
        d = openReplace(fresh);
        QVERIFY(!d->Check2->isChecked() && !d->Check3->isChecked());
        d->close();
    }

    // Find Next with options goes on one character after the last hit's start, as Find does.
    void findNextWithOptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("hits"); // first+length, 1-based; 0 the miss
        // "food" fails because a letter follows, and "foo_" because the underscore counts as part
        // of a word. That leaves the hits at 1 and 15.
        QTest::newRow("whole word") << u"foo food foo_ foo"_s << u"foo"_s << u"w"_s
                                    << u"1+3 15+3 0 1+3"_s;
        // After the hit at 5 the search goes on at 6, inside "foxes". \b must still see the "f"
        // before that point, or a word could seem to begin there; the expected answer is a miss.
        QTest::newRow("regex groups of any length")
            << u"fox foxes"_s << u"\\bfox\\w*"_s << u"r"_s << u"1+3 5+5 0"_s;
        // The breaks \r\n, \r and \n each end a line, as does the end of the text, which gives 2,
        // 6, 9 and 12. The \r\n pair yields one hit only, on the "b" before it.
        QTest::newRow("regex $ before each line break kind")
            << u"ab\r\ncd\ref\ngh"_s << u"\\w$"_s << u"r"_s << u"2+1 6+1 9+1 12+1 0"_s;
        // With no x in "ab", the pattern matches emptily at 1, at 2 and at 3, the end of the text.
        // Moving one character on from each start is what brings the search to the miss instead of
        // holding it at 1.
        QTest::newRow("regex x*: empty matches step on, then the miss")
            << u"ab"_s << u"x*"_s << u"r"_s << u"1+0 2+0 3+0 0 1+0"_s;
    }
    void findNextWithOptions() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QFETCH(QString, hits);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(what);
        setOptions(d, flags);
        for (const QString& hit : hits.split(u' ')) {
            if (hit == u"0"_s) {
                app.dialogs.expectMessage();
                QTest::keyClick(d->Text1, Qt::Key_Return);
                // A miss puts FindPos back to 0, so the next Enter searches from the top. The rows
                // that list a hit after their 0 show this: it is the first hit again.
                QCOMPARE(FindPos, qsizetype(0));
                continue;
            }
            QTest::keyClick(d->Text1, Qt::Key_Return);
            QCOMPARE(u"%1+%2"_s.arg(t->SelStart() + 1).arg(t->SelLength()), hit);
        }
        d->close();
    }

    void invalidPatternIsNamedInTheDialogAndNothingRuns() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        // The text is the broken pattern itself. If the search fell back to plain text it would
        // find "(ab", so an empty selection and unchanged text show that nothing ran.
        t->SetText(u"(ab"_s);
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(ab"_s);
        d->Text2->setText(u"x"_s);
        QVERIFY(d->Label3->isVisible());
        // The pattern has three characters, so character 4 is the place just past its end, where
        // the parenthesis was still awaited.
        QCOMPARE(d->Label3->text(), u"Invalid regular expression \"(ab\": missing closing "
                                    u"parenthesis (at character 4)"_s);
        for (QPushButton* b : {d->Command1, d->Command5, d->Command2, d->Command3})
            QVERIFY(!b->isEnabled());
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(t->Text(), u"(ab"_s);
        QCOMPARE(t->SelLength(), qsizetype(0));
        QVERIFY(!UndoGuard);
        // Find Previous by its key with the dialog open names it too, in a message.
        app.dialogs.expectMessage();
        app.run("mnuFindPrevious");
        QVERIFY(app.dialogs.messages().constLast().startsWith(u"Invalid regular expression"_s));
        // Correcting the pattern is enough to hide the error line and enable the button again,
        // with no need to reopen the dialog. The escaped parenthesis now matches the three literal
        // characters.
        d->Text1->setText(u"\\(ab"_s); // mended
        QVERIFY(!d->Label3->isVisible());
        QVERIFY(d->Command1->isEnabled());
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(selected(t), Sel(1, 3));
        d->close();
    }

    void tooComplexIsNeverCannotFindNorReplaced() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        // The final "b" keeps $ from matching after the run of a's. The nested + lets that run be
        // split in a vast number of ways, and the matcher tries them until it reaches its limit. A
        // shorter run might be exhausted within the limit and end as an ordinary miss.
        const QString run = QString(50000, u'a') + u'b';
        t->SetText(run);
        t->SetSelStart(run.size()); // Find Previous has the whole text before it
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(a+)+$"_s);
        d->Text2->setText(u"x"_s);
        const QString message =
            u"The regular expression \"(a+)+$\" is too complex to search this text."_s;
        // Find Next, Find Previous and Replace All must each report the limit. Giving up is not
        // the same as finding nothing, so a "Cannot Find" here would tell the user something
        // untrue.
        for (QPushButton* b : {d->Command1, d->Command5, d->Command3}) {
            app.dialogs.expectMessage();
            b->click();
            QVERIFY2(app.dialogs.messages().constLast().startsWith(message),
                     qPrintable(app.dialogs.messages().constLast()));
        }
        QCOMPARE(t->Text(), run);
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty()); // no "Replaced"
        QCOMPARE(counted(app, d->Matches), u"Too complex to count"_s);
        d->close();
    }

    void replaceAllWithOptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("result");
        // The count serves two checks: the number in the status bar, and whether the text box
        // reports a change at all.
        QTest::addColumn<int>("count");
        QTest::newRow("whole word") << u"cat cats cat_ cat"_s << u"cat"_s << u"dog"_s << u"w"_s
                                    << u"dog cats cat_ dog"_s << 2;
        // A group can be written as $2 or as \1, and both forms appear in one replacement. ^ and $
        // hold at each line, so both names are swapped and the \r\n between them stays.
        QTest::newRow("regex groups swapped")
            << u"John Smith\r\nJane Doe"_s << u"^(\\w+) (\\w+)$"_s << u"$2, \\1"_s << u"r"_s
            << u"Smith, John\r\nDoe, Jane"_s << 2;
        // \R takes \r\n as one break. The count is therefore 3 and not 4, and a single space
        // stands between "a" and "b".
        QTest::newRow("regex joins lines of every kind")
            << u"a\r\nb\rc\nd"_s << u"\\R"_s << u" "_s << u"r"_s << u"a b c d"_s << 3;
        // The replacement reads \\$$0 once the C++ escapes are gone. The doubled backslash gives
        // one backslash and the doubled dollar one dollar, so the 0 after it is plain text and not
        // a reference to the whole match.
        QTest::newRow("regex literal \\ and $") << u"5"_s << u"\\d"_s << u"\\\\$$0"_s << u"r"_s
                                                << u"\\$0"_s << 1;
        QTest::newRow("regex empty matches insert, never loop")
            << u"ab\r\ncd"_s << u"^"_s << u"> "_s << u"r"_s << u"> ab\r\n> cd"_s << 2;
        QTest::newRow("regex no match: the text stays") << u"abc"_s << u"\\d"_s << u"x"_s
                                                        << u"r"_s << u"abc"_s << 0;
    }
    void replaceAllWithOptions() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(QString, flags);
        QFETCH(QString, result);
        QFETCH(int, count);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(what);
        d->Text2->setText(with);
        setOptions(d, flags);
        // Created after SetText, so that filling the box is not counted as a change.
        QSignalSpy changes(t, &TextControl::TextBox::Change);
        d->Command3->click();
        QCOMPARE(t->Text(), result);
        QCOMPARE(changes.count(), count ? 1 : 0); // one assignment
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced %1"_s.arg(count));
        // One undo must bring back the whole text however many matches were replaced. In the row
        // without a match it must leave the text alone.
        app.run("mnuUndo");
        QCOMPARE(t->Text(), text);
        d->close();
    }

    void inSelectionBounds() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"xfoo foo|foo foo|foo"_s);
        ReplaceDialog* d = openReplace(app);
        QVERIFY(!d->Check4->isEnabled()); // nothing selected
        // Start 9 is the first character after the first bar, and 7 characters reach up to the
        // second bar. The selection is made while the dialog is open, so the box has to follow it
        // live.
        t->SetSelStart(9);
        t->SetSelLength(7); // "foo foo" between the bars
        QVERIFY(d->Check4->isEnabled());
        d->Check4->setChecked(true);
        d->Check3->setChecked(true);
        d->Text1->setText(u"^foo|(?<=\\|)foo|\\bfoo\\b"_s); // outside is not seen
        d->Text2->setText(u"[$0]"_s);
        d->Command3->click();
        // Each of the two matches gains a pair of brackets, so 7 characters become 11 and the
        // selection, which started at character 10, now ends at 20. The "foo" words outside the
        // bars stay as they were.
        QCOMPARE(t->Text(), u"xfoo foo|[foo] [foo]|foo"_s);
        QCOMPARE(selected(t), Sel(10, 20)); // the replaced part, ready for another round
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced 2"_s);
        // Moving the caret drops the selection. The box must then lose its tick as well as become
        // disabled, or a later Replace All would be limited to a range that no longer exists.
        t->SetSelStart(0);
        QVERIFY(!d->Check4->isChecked() && !d->Check4->isEnabled());
        app.run("mnuUndo");
        QCOMPARE(t->Text(), u"xfoo foo|foo foo|foo"_s);
        d->close();
    }

    // The replaced part stays selected and In Selection stays ticked, so that the next Replace
    // All again sees that part only.
    void inSelectionStaysForTheNextRound_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::newRow("plain") << u"foo"_s << u""_s;
        QTest::newRow("Match Case") << u"foo"_s << u"c"_s;
        QTest::newRow("whole word") << u"foo"_s << u"w"_s;
        QTest::newRow("regular expression") << u"fo+"_s << u"r"_s;
    }
    void inSelectionStaysForTheNextRound() {
        QFETCH(QString, what);
        QFETCH(QString, flags);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"one\r\nfoo two\r\nfoo three\r\n"_s);
        // The first line takes 5 characters with its break and the second 9, so the third starts
        // at 14. Its 9 characters and the \r\n make 11. The "foo" in the second line lies outside
        // and serves as the witness that the bounds hold.
        t->SetSelStart(14);
        t->SetSelLength(11); // the third line with its line end, as a triple click takes it
        ReplaceDialog* d = openReplace(app);
        setOptions(d, flags);
        d->Text1->setText(what);
        d->Text2->setText(u"X"_s);
        d->Check4->setChecked(true);
        d->Command3->click();
        QCOMPARE(t->Text(), u"one\r\nfoo two\r\nX three\r\n"_s);
        QCOMPARE(t->SelText(), u"X three\r\n"_s);
        QVERIFY(d->Check4->isChecked() && d->Check4->isEnabled());
        d->Command3->click(); // again: nothing left in the selection, the second line untouched
        QCOMPARE(t->Text(), u"one\r\nfoo two\r\nX three\r\n"_s);
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced 0"_s);
        QVERIFY(d->Check4->isChecked());
        // "three" matches under the flags of every row, so the options can stay as they are. This
        // round works on the selection that the earlier ones left, not on one set by the test.
        d->Text1->setText(u"three"_s);
        d->Text2->setText(u"3"_s);
        d->Command3->click();
        QCOMPARE(t->Text(), u"one\r\nfoo two\r\nX 3\r\n"_s);
        QCOMPARE(t->SelText(), u"X 3\r\n"_s);
        QVERIFY(d->Check4->isChecked());
        t->SetSelLength(0); // the user's own selection is what the box follows
        QVERIFY(!d->Check4->isChecked() && !d->Check4->isEnabled());
        d->close();
    }

    // The error line is drawn in a colour that reads on the dialog's background.
    void invalidPatternIsReadableInEveryPalette_data() {
        QTest::addColumn<QPalette>("palette");
        // QStyleFactory::create hands the style to its caller, hence the unique_ptr. The row keeps
        // its own copy of the palette, so the style may go when this function ends.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
        QTest::newRow("light") << fusion->standardPalette();
        const QColor text(0xe8, 0xe8, 0xe8), window(0x30, 0x30, 0x30);
        QTest::newRow("dark") << QPalette(text, window, window.lighter(150), window.darker(150),
                                          window.lighter(120), text, QColor(0xff, 0x40, 0x40),
                                          QColor(0x20, 0x20, 0x20), window);
        QTest::newRow("high contrast") << QPalette(Qt::white, Qt::black, Qt::white, Qt::white,
                                                   Qt::white, Qt::white, Qt::black, Qt::black,
                                                   Qt::black);
    }
    void invalidPatternIsReadableInEveryPalette() {
        QFETCH(QPalette, palette);
        AppFixture app;
        ReplaceDialog* d = openReplace(app);
        d->setPalette(palette);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(ab"_s);
        QVERIFY(d->Label3->isVisible());
        // Relative luminance and contrast ratio as the web's accessibility guidelines define them.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](float v) {
                return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
            };
            return 0.2126f * channel(c.redF()) + 0.7152f * channel(c.greenF()) +
                   0.0722f * channel(c.blueF());
        };
        // Both groups are checked because the dialog can stay open while the main window is the
        // active one, and its error line must be readable then too.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const float fore = luminance(d->Label3->palette().color(g, d->Label3->foregroundRole()));
            // The background is taken from the dialog, since that is what lies behind the label's
            // text.
            const float back = luminance(d->palette().color(g, d->backgroundRole()));
            // The lighter colour goes on top whichever of the two it is, so the ratio is at least
            // 1 and one limit serves light and dark palettes alike. White on black gives 1.05 /
            // 0.05 = 21.
            const float ratio = (std::max(fore, back) + 0.05f) / (std::min(fore, back) + 0.05f);
            QVERIFY2(ratio >= 4.5f, qPrintable(u"contrast %1"_s.arg(ratio)));
        }
        d->close();
    }

    // With a larger font every control still shows its whole text, none covers another, and the
    // dialog holds them all, the two lines of a long pattern's error included.
    void replaceDialogGrowsWithTheFont_data() {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("the default font") << 1.0;
        QTest::newRow("half as large again") << 1.5;
        QTest::newRow("two and a half times") << 2.5;
    }
    void replaceDialogGrowsWithTheFont() {
        QFETCH(qreal, scale);
        const QFont before = QApplication::font();
        // The application font outlives the test. The guard puts it back even when a failed check
        // returns early, so that later tests do not run with the enlarged one.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont large = before;
        large.setPointSizeF(before.pointSizeF() * scale);
        // Set before the fixture is built, so that the windows are created and laid out with this
        // font.
        QApplication::setFont(large);
        AppFixture app;
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(an unclosed group in a pattern long enough to wrap"_s);
        QVERIFY(d->Label3->isVisible());
        // Starts at (0, 0) in the dialog's own coordinates, the same ones in which its direct
        // children give their geometry. It is taken while the long error is showing, and its
        // height is compared again further down.
        const QRect inside = d->rect();
        QList<QWidget*> controls{d->Text1, d->Text2, d->Label3};
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            controls << b;
        for (QWidget* w : controls) {
            const QString name = w->objectName();
            QVERIFY2(inside.contains(w->geometry()), qPrintable(name));
            // The error wraps, so its width hint says little. What counts is whether the height
            // needed at its present width fits in the height it has.
            if (w == d->Label3)
                QVERIFY2(w->heightForWidth(w->width()) <= w->height(), qPrintable(name));
            else
                QVERIFY2(w->sizeHint().width() <= w->width() &&
                             w->sizeHint().height() <= w->height(),
                         qPrintable(name));
            // Every pair is compared, and a control is not held against itself. Rectangles that
            // merely touch do not intersect, so controls may stand edge to edge.
            for (QWidget* other : controls)
                QVERIFY2(other == w || !other->geometry().intersects(w->geometry()),
                         qPrintable(name + u" covers "_s + other->objectName()));
        }
        QVERIFY(d->Label3->text().size() > 60); // long enough to take two lines
        d->Text1->setText(u"(ab"_s); // a short error again: the dialog need not keep the room
        const QSize shorter = d->size();
        QVERIFY(shorter.height() <= inside.height());
        d->close();
    }

    void replaceOneWithGroups() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"a1 b2"_s);
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(\\w)(\\d)"_s);
        d->Text2->setText(u"$2\\1"_s);
        // With nothing selected there is no match to replace, so the first click only searches.
        d->Command2->click(); // finds
        QCOMPARE(selected(t), Sel(1, 2));
        // In "a1" the groups are "a" and "1", and "$2\1" puts them back as "1a". The length stays
        // the same, so the next match, "b2", is still at characters 4 and 5.
        d->Command2->click(); // replaces it, finds the next
        QCOMPARE(t->Text(), u"1a b2"_s);
        QCOMPARE(selected(t), Sel(4, 5));
        // The undo text is the whole text as it was before the replacement, not just the replaced
        // part.
        QCOMPARE(UndoText[1], u"a1 b2"_s);
        d->close();
    }

    void regexReplaceAllCancelledChangesNothing() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += u"word%1 "_s.arg(i);
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"word(\\d+)"_s);
        d->Text2->setText(u"$1"_s);
        // With no delay the progress appears at once, and the cancel is arranged before the click
        // because the replacing runs inside it.
        app.dialogs.setProgressDelayMs(0);
        app.dialogs.cancelProgress();
        d->Command3->click();
        QCOMPARE(app.dialogs.progressLabels(), QStringList{u"Replacing \"word(\\d+)\"\u2026"_s});
        // Nothing may be written until all matches are done: a cancel part of the way leaves the
        // whole text as it was, and the status bar reports no number.
        QVERIFY(t->Text() == text);
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
        d->close();
    }

    // Counted as Replace All replaces: left to right, without overlaps.
    void counts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("shown");
        QTest::newRow("case ignored") << u"Ab ab AB"_s << u"ab"_s << u""_s << 0 << 0
                                      << u"3 matches"_s;
        QTest::newRow("one") << u"Ab ab AB"_s << u"ab"_s << u"c"_s << 0 << 0 << u"1 match"_s;
        QTest::newRow("none") << u"abc"_s << u"x"_s << u""_s << 0 << 0 << u"0 matches"_s;
        // Left to right, the pairs at 1 and 3 are taken and the fifth "a" is left over. Counting
        // every possible start would give 4.
        QTest::newRow("overlapping") << u"aaaaa"_s << u"aa"_s << u""_s << 0 << 0
                                     << u"2 matches"_s;
        QTest::newRow("the selection is the second")
            << u"Ab ab AB"_s << u"ab"_s << u""_s << 3 << 2 << u"Match 2 of 3"_s;
        QTest::newRow("a selection that is no match") << u"Ab ab AB"_s << u"ab"_s << u""_s << 2
                                                      << 2 << u"3 matches"_s;
        // The selection covers characters 2 and 3, which do match "aa". The counted matches start
        // at 1 and 3, though, so this one has no number and only the total is shown.
        QTest::newRow("an overlapping one is not counted")
            << u"aaaaa"_s << u"aa"_s << u""_s << 1 << 2 << u"2 matches"_s;
        // The selected "c" stands at offset 5 and is the third of four lines. The number is right
        // only if \r\n, \r and \n each end exactly one line.
        QTest::newRow("regex, lines of every kind")
            << u"a\r\nb\rc\nd"_s << u"^\\w$"_s << u"r"_s << 5 << 1 << u"Match 3 of 4"_s;
        QTest::newRow("an invalid pattern is not counted")
            << u"(("_s << u"("_s << u"r"_s << 0 << 0 << QString();
        QTest::newRow("nothing to search") << u"abc"_s << QString() << u""_s << 0 << 0
                                           << QString();
    }
    void counts() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, shown);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        t->SetSelStart(selStart);
        t->SetSelLength(selLength);
        ReplaceDialog* d = openReplace(app);
        setOptions(d, flags);
        d->Text1->setText(what);
        if (shown.isEmpty()) {
            // No count is expected here, so waiting for its signal would only use up the timeout.
            // Handling the pending events gives a wrongly started count the chance to show itself.
            QApplication::processEvents();
            QCOMPARE(matchesField(app), QString());
        } else {
            QCOMPARE(counted(app, d->Matches), shown);
        }
        d->close();
    }

    void countFollowsEditsSelectionAndDocumentAndLeavesWithTheDialog() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"ab ab"_s);
        app.run("mnuFind");
        Form3* f = app.main.Form3Instance;
        QTest::keyClicks(f->Text1, u"ab"_s);
        QCOMPARE(counted(app, f->Matches), u"2 matches"_s);
        QVERIFY(t->marksMatches()); // in the lines on screen
        f->Command1->click();
        // Read without waiting: the matches are already known, and only the place of the selection
        // among them has changed.
        QCOMPARE(matchesField(app), u"Match 1 of 2"_s); // the selection moved: no recount
        t->SetSelStart(5);
        QTest::keyClicks(t, u" ab"_s); // typed: counted again once typing pauses
        // Must be asked straight after the keys, before events are handled again. It shows that an
        // edit makes the old count invalid at once, while the new one comes later.
        QVERIFY(!f->Matches->counted());
        QCOMPARE(counted(app, f->Matches), u"3 matches"_s);
        app.run("mnuNew"); // another document, empty
        QCOMPARE(counted(app, f->Matches), u"0 matches"_s);
        QVERIFY(!t->marksMatches() && app.text(2)->marksMatches()); // only the current one
        f->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The label itself is looked for, because matchesField would also give an empty string for
        // one that is only hidden.
        QVERIFY(!app.main.statusBar()->findChild<QLabel*>(u"statusMatches"_s));
        QVERIFY(!app.text(2)->marksMatches());
    }

    void countOfALongTextInPartsAgreesWithOneScan_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::newRow("overlapping runs across the parts' edges") << u"aa"_s << u""_s;
        QTest::newRow("whole word") << u"aaa"_s << u"w"_s;
        QTest::newRow("regex") << u"a+"_s << u"r"_s;
    }
    void countOfALongTextInPartsAgreesWithOneScan() {
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QString text; // runs of every length, many over the edges of the 1 MB parts
        // The lengths run from 1 to 997 and start over, since 997 % 997 + 1 is 1. The repeat does
        // not line up with the edges of the parts, so these cut runs at many different places.
        for (int len = 1; text.size() < 6 * 1024 * 1024; len = len % 997 + 1)
            text += QString(len, u'a') + u' ';
        const Search::Pattern p(what, {false, flags.contains(u'w'), flags.contains(u'r')});
        const TextControl::TextSnapshot snapshot(text);
        std::vector<Search::Match> one;
        // One scan over the whole text gives the reference list. It has no edges between parts, so
        // any match lost, doubled or shifted at an edge shows up as a difference.
        p.every(snapshot, 0, text.size(), [&](const Search::Match& m, auto) {
            one.push_back(m);
            return true;
        });
        QThreadPool pool;
        // A pool of its own with a fixed limit keeps the test from depending on the number of
        // processors or on other work in the global pool.
        pool.setMaxThreadCount(5);
        const std::atomic<bool> stop{false};
        const Search::Counted c = Search::CountMatches(p, snapshot, stop, &pool);
        // The sizes must be compared first. std::equal is given no end for the second list and
        // would read past it if that one were shorter.
        QCOMPARE(c.matches.size(), one.size());
        QVERIFY(std::equal(one.begin(), one.end(), c.matches.begin(),
                           [](const Search::Match& a, const Search::Match& b) {
                               return a.start == b.start && a.length == b.length;
                           }));
        // The flag is already set when the count begins, so the outcome must be Cancelled and not
        // a finished count.
        const std::atomic<bool> stopped{true};
        QCOMPARE(Search::CountMatches(p, snapshot, stopped, &pool).outcome,
                 Search::Outcome::Cancelled);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included after it. Without that include the class has no meta-object code and the
// program does not link.
QUILLET_TEST_MAIN(TestSearch)
#include "tst_search.moc"

/*
 * Checks searching and replacing with Match Case, Whole Word and Regular Expression through the
 * Replace and Find dialogs, and the match count in the status bar. A typical test puts a text in a
 * document, opens a dialog, sets options and clicks or types. Hits are read back from the text
 * box's selection, misses from messages the fixture was told to expect beforehand. The commands
 * share FindText and FindPos, so F3 can go on from a hit another command made. The count arrives
 * later than the click or edit that asks for it, so counted() waits for it.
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

// An empty match comes out with the last below the first: a caret at 4 gives (5, 4). The helper
// selection() below tells such a match more plainly, as "4+0".
Sel selected(TextControl::TextBox* t) {
    return {t->SelStart() + 1, t->SelStart() + t->SelLength()};
}

// Returns the dialog that shows after the menu command, null when none does. A closed one stays a
// child of the main window until its deferred delete runs and is skipped as hidden; tests that
// need it gone call sendPostedEvents() first.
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
    // All three boxes are set on every call, so a letter left out switches off an option that the
    // session had kept. An empty string turns them all off.
    d->Check1->setChecked(flags.contains(u'c'));
    d->Check2->setChecked(flags.contains(u'w'));
    d->Check3->setChecked(flags.contains(u'r'));
}

QString matchesField(AppFixture& app) {
    // An empty result stands for no count shown, whether the label is hidden or not there at all.
    // It is looked up afresh on each call because it leaves the status bar with the dialog.
    auto* l = app.main.statusBar()->findChild<QLabel*>(u"statusMatches"_s);
    return l && l->isVisible() ? l->text() : QString();
}

// The selection as "start+length", 0-based.
QString selection(TextControl::TextBox* t) {
    return u"%1+%2"_s.arg(t->SelStart()).arg(t->SelLength());
}

QString matchesWord(qsizetype n) {
    return n == 1 ? u"1 match"_s : u"%1 matches"_s.arg(n);
}

// The count shown once the dialog's count has finished.
QString counted(AppFixture& app, MatchCount* count) {
    // A finished count is read at once, since waiting for another signal could last the full five
    // seconds. The result of wait() is dropped: when the time runs out, the field is returned as
    // it stands and the caller's comparison has to tell.
    if (!count->counted())
        (void)QSignalSpy(count, &MatchCount::shown).wait(5000);
    return matchesField(app);
}

} // namespace

// Flags columns are read by setOptions(). Hit columns differ in their base: 1-based in
// findPrevious and findNextWithOptions, 0-based in lineBreaksThroughEveryPath and
// searchesStartAtTheCaret, so a row moved from one to the other needs its numbers shifted.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+H, the word, Enter, Esc: found and closed.
    void replaceDialogIsTheQuickFinder() {
        AppFixture app;
        app.text(1)->SetText(u"one two one"_s);
        FindText = u"old"_s;
        app.text(1)->setFocus();
        // The key opens the dialog. openReplace() then runs the command once more, which brings
        // the same dialog forward, and returns it.
        QTest::keyClick(app.text(1), Qt::Key_H, Qt::ControlModifier);
        QPointer<ReplaceDialog> d = openReplace(app);
        QVERIFY(d);
        QCOMPARE(d->Text1->selectedText(), u"old"_s); // typing replaces it
        QVERIFY(d->Command1->isDefault());
        QTest::keyClicks(d->Text1, u"two"_s);
        // Enter reaches Command1 because that is the dialog's default button. "two" starts at
        // index 4, hence (5, 7).
        QTest::keyClick(d->Text1, Qt::Key_Return);
        QCOMPARE(selected(app.text(1)), Sel(5, 7));
        QTest::keyClick(d->Text1, Qt::Key_Escape);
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

    void findDialogKeepsEnterAndEscInert() {
        AppFixture app;
        // The text holds the letter searched for, so an Enter that did search would leave a
        // selection behind.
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
        // From the caret at 8 the hits lie at the 0-based places 6, 3 and 0. The 0 in the list is
        // the miss at the top, and the last 7 shows the search starting again from the end.
        QTest::newRow("plain, case ignored") << u"ab AB ab"_s << u"ab"_s << u""_s << 8
                                             << u"7 4 1 0 7"_s;
        QTest::newRow("Match Case") << u"ab AB ab"_s << u"ab"_s << u"c"_s << 8 << u"7 1 0 7"_s;
        // Going back moves the start by as little as one character, so the hits at 3, 2 and 1
        // overlap. Replace All would take only two matches in this text.
        QTest::newRow("overlapping, one at a time") << u"aaaa"_s << u"aa"_s << u""_s << 4
                                                     << u"3 2 1 0 3"_s;
        // The last "cat" starts at index 19 and the one after the space at 10. The s in "cats" and
        // "scat" makes those no whole words, while a line break counts as an edge.
        QTest::newRow("whole word, at the text's and lines' edges")
            << u"cat\r\ncats cat\rscat\ncat"_s << u"cat"_s << u"w"_s << 22 << u"20 11 1 0 20"_s;
        QTest::newRow("regex, a match across a line end")
            << u"a\r\nb a\nb"_s << u"a\\R?b"_s << u"r"_s << 9 << u"6 1 0 6"_s;
        QTest::newRow("regex empty matches: each line start once")
            << u"x\r\ny\rz"_s << u"^"_s << u"r"_s << 6 << u"6 4 1 0 6"_s;
        // Trying each place from the end backwards would meet "o3" at index 12 first. The match
        // wanted is the one that begins at 11, as a search from the front makes it, so the number
        // is 12 and not 13.
        QTest::newRow("regex: the match a forward search makes, oo3 not o3")
            << u"foo1 foo2 foo3"_s << u"o+\\d"_s << u"r"_s << 14 << u"12 7 2 0 12"_s;
        QTest::newRow("regex $: never inside CR LF nor after the final break")
            << u"a\r\nb\r\n"_s << u"$"_s << u"r"_s << 6 << u"5 2 0 5"_s;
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
            // Kept to show that a miss leaves the selection where it was. The search after the
            // miss starts from the end only on that condition.
            const Sel before = selected(t);
            if (hit == u"0"_s)
                app.dialogs.expectMessage();
            d->Command5->click();
            if (hit == u"0"_s) {
                QCOMPARE(app.dialogs.messages().constLast(), u"Cannot Find \"%1\""_s.arg(what));
                QCOMPARE(selected(t), before);
                continue;
            }
            QCOMPARE(t->SelStart() + 1, hit.toLongLong());
            QCOMPARE(FindPos, hit.toLongLong()); // Find Next goes on from the same hit
        }
        d->close();
    }

    void findPreviousByItsKeyThenF3GoesOn() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        // The x's stand at 0, 3 and 6. Two searches back from the end select 6 and then 3, and F3
        // goes forward from there to 6 again. FindText is set directly, as the keys work without a
        // dialog.
        t->SetText(u"x1 x2 x3"_s);
        t->SetSelStart(8);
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
        // Once the closed dialog is deleted, the one opened next is a new object, and its boxes
        // can be ticked only from what the session kept.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        d = openReplace(app);
        QVERIFY(d->Check1->isChecked() && d->Check2->isChecked() && d->Check3->isChecked());
        d->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Match Case is put back by hand, and Check1 is not among the boxes looked at below: the
        // claim about a new session covers Whole Word and Regular Expression only.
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
        // "food" and "foo_" are passed over, as d and the underscore are word characters, and the
        // next whole word starts at index 14. After the miss the search begins at the top again.
        QTest::newRow("whole word") << u"foo food foo_ foo"_s << u"foo"_s << u"w"_s
                                    << u"1+3 15+3 0 1+3"_s;
        QTest::newRow("regex groups of any length")
            << u"fox foxes"_s << u"\\bfox\\w*"_s << u"r"_s << u"1+3 5+5 0"_s;
        // The hits are b, d, f and h at the 0-based places 1, 5, 8 and 11: the last character
        // before CR LF, CR, LF and the end of the text.
        QTest::newRow("regex $ before each line break kind")
            << u"ab\r\ncd\ref\ngh"_s << u"\\w$"_s << u"r"_s << u"2+1 6+1 9+1 12+1 0"_s;
        // There is an empty match at 0, 1 and 2, the end included. Going on from the end of an
        // empty match, instead of one past its start, would find the same place for ever.
        QTest::newRow("regex x*: empty matches step on, then the miss")
            << u"ab"_s << u"x*"_s << u"r"_s << u"1+0 2+0 3+0 0 1+0"_s;
        // The quoting opened by \Q runs to the end of the pattern, and so does the comment in the
        // next row, so text simply added behind the pattern to ask for whole words would be
        // swallowed. In both rows the first candidate follows a letter and has to be refused,
        // which leaves 6+3 and 4+1.
        QTest::newRow("regex whole word: \\Q as typed") << u"xa.b a.b"_s << u"\\Qa.b"_s
                                                      << u"rw"_s << u"6+3 0 6+3"_s;
        QTest::newRow("regex whole word: an (?x) comment")
            << u"ba a"_s << u"(?x)a#c"_s << u"rw"_s << u"4+1 0 4+1"_s;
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
                // FindPos is 0 after a miss, and the rows that list a hit after the 0 expect the
                // first one of the text again.
                QCOMPARE(FindPos, qsizetype(0));
                continue;
            }
            QTest::keyClick(d->Text1, Qt::Key_Return);
            QCOMPARE(u"%1+%2"_s.arg(t->SelStart() + 1).arg(t->SelLength()), hit);
        }
        d->close();
    }

    // One rule over line breaks for every path: Find Next (one character after each hit's
    // start), Find Previous, the count and its match test, Replace one at a time, Replace All.
    void lineBreaksThroughEveryPath_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("finds"); // Find Next's hits, "start+length", 0-based
        QTest::addColumn<QString>("all");   // the count's matches, left to right, no overlaps
        QTest::addColumn<QString>("result");
        QTest::newRow("$ in CR LF text") << u"a\r\nb\r\n"_s << u"$"_s << u";"_s << u"1+0 4+0"_s
                                         << u"1+0 4+0"_s << u"a;\r\nb;\r\n"_s;
        QTest::newRow("$: none after the final break")
            << u"ab\r\nab\r\n"_s << u"$"_s << u"!"_s << u"2+0 6+0"_s << u"2+0 6+0"_s
            << u"ab!\r\nab!\r\n"_s;
        // Places 0 to 3 match. Place 4 lies between CR and LF and place 5 behind the final break;
        // neither counts, so four dashes go in and the CR LF stays whole.
        QTest::newRow("x*: none inside CR LF") << u"aaa\r\n"_s << u"x*"_s << u"-"_s
                                               << u"0+0 1+0 2+0 3+0"_s << u"0+0 1+0 2+0 3+0"_s
                                               << u"-a-a-a-\r\n"_s;
        QTest::newRow("$ in lone CR text") << u"a\rb\r"_s << u"$"_s << u";"_s << u"1+0 3+0"_s
                                           << u"1+0 3+0"_s << u"a;\rb;\r"_s;
        QTest::newRow("$ in lone LF text") << u"a\nb\n"_s << u"$"_s << u";"_s << u"1+0 3+0"_s
                                           << u"1+0 3+0"_s << u"a;\nb;\n"_s;
        QTest::newRow("^ after every kind of break")
            << u"a\r\nb\rc\nd"_s << u"^"_s << u">"_s << u"0+0 3+0 5+0 7+0"_s
            << u"0+0 3+0 5+0 7+0"_s << u">a\r\n>b\r>c\n>d"_s;
        // A pattern that asks for the LF itself does get one half of a CR LF: the CR at 1 stays
        // behind in the result.
        QTest::newRow("\\n: the LF of a CR LF and a lone LF")
            << u"a\r\nb\nc"_s << u"\\n"_s << u"|"_s << u"2+1 4+1"_s << u"2+1 4+1"_s
            << u"a\r|b|c"_s;
        QTest::newRow("\\r: the CR of a CR LF and a lone CR")
            << u"a\r\nb\rc"_s << u"\\r"_s << u"|"_s << u"1+1 4+1"_s << u"1+1 4+1"_s
            << u"a|\nb|c"_s;
        // Find Next looks on from index 2, the LF of the pair it has just found, and must not
        // report that LF as a break of its own: the next hit is the CR at 4. The row after this
        // one needs the same.
        QTest::newRow("\\R: every break whole")
            << u"a\r\nb\rc\nd"_s << u"\\R"_s << u"|"_s << u"1+2 4+1 6+1"_s << u"1+2 4+1 6+1"_s
            << u"a|b|c|d"_s;
        QTest::newRow("\\r?\\n") << u"a\r\nb\nc"_s << u"\\r?\\n"_s << u" "_s << u"1+2 4+1"_s
                                << u"1+2 4+1"_s << u"a b c"_s;
        // The one row where the two lists differ. Find Next moves one character past the start of
        // a hit and so also finds 1+1, the rest of the line. The count goes on at the end of 0+2
        // and takes the empty match 2+0 next.
        QTest::newRow(".*: lines and the empty matches at their ends")
            << u"ab\r\ncd\r\n"_s << u".*"_s << u"<$0>"_s << u"0+2 1+1 2+0 4+2 5+1 6+0"_s
            << u"0+2 2+0 4+2 6+0"_s << u"<ab><>\r\n<cd><>\r\n"_s;
        // A CR stands before place 2 and before place 5, but place 2 is between CR and LF, so only
        // 5 is left.
        QTest::newRow("lookbehind: no empty match between CR and LF")
            << u"a\r\nb\rc"_s << u"(?<=\\r)"_s << u"|"_s << u"5+0"_s << u"5+0"_s
            << u"a\r\nb\r|c"_s;
    }
    void lineBreaksThroughEveryPath() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(QString, finds);
        QFETCH(QString, all);
        QFETCH(QString, result);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(what);
        d->Text2->setText(with);
        setOptions(d, u"r"_s);
        const QStringList matches = all.split(u' ');
        // A comparison that fails in here returns from the lambda only: the failure is recorded,
        // but the steps after the call still run.
        const auto cannotFind = [&](QPushButton* button) {
            app.dialogs.expectMessage();
            button->click();
            QCOMPARE(app.dialogs.messages().constLast(), u"Cannot Find \"%1\""_s.arg(what));
        };

        for (const QString& hit : finds.split(u' ')) {
            d->Command1->click();
            QCOMPARE(selection(t), hit);
        }
        cannotFind(d->Command1);

        // From the top Find Previous has to miss first. The miss leaves the caret where it is, and
        // so the next press starts from the end.
        t->SetSelStart(0);
        cannotFind(d->Command5); // nothing before the top; then from the end
        // Going back follows the count's list, not the one of Find Next. For the pattern .* that
        // means 6+0, 4+2, 2+0 and 0+2, without the overlapping 5+1 and 1+1.
        for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
            d->Command5->click();
            QCOMPARE(selection(t), *m);
        }
        cannotFind(d->Command5);

        // The count, and its match test for each match selected (an empty selection is the
        // caret, told as the total).
        (void)counted(app, d->Matches);
        // From here on the list hides the helper of the same name, so the helper has to be called
        // above. That call also has to come first because counted()->matches can be read only once
        // the count has finished.
        QStringList counted;
        for (const Search::Match& m : d->Matches->counted()->matches)
            counted << u"%1+%2"_s.arg(m.start).arg(m.length);
        QCOMPARE(counted, matches);
        for (qsizetype i = 0; i < matches.size(); ++i) {
            // Each item is cut at the plus sign: "4+2" gives the start 4 and the length 2.
            t->SetSelStart(matches[i].section(u'+', 0, 0).toLongLong());
            t->SetSelLength(matches[i].section(u'+', 1, 1).toLongLong());
            QCOMPARE(matchesField(app), t->SelLength() ? u"Match %1 of %2"_s.arg(i + 1).arg(matches.size())
                                                       : matchesWord(matches.size()));
        }

        // Replace from the top: the first press finds, each after it replaces and finds on;
        // an empty match is replaced once.
        t->SetSelStart(0);
        // The steps above moved both the caret and FindPos, so both go back to the top before the
        // replacing starts.
        FindPos = 0;
        // With n matches the loop makes one press that finds and n - 1 that replace. The press
        // inside cannotFind() replaces the last match and then finds nothing more, so two matches
        // take three presses in all.
        for (qsizetype i = 0; i < matches.size(); ++i)
            d->Command2->click();
        cannotFind(d->Command2);
        QCOMPARE(t->Text(), result);

        // The first text is put back so that Replace All is held against the same result as the
        // single steps.
        t->SetText(text);
        d->Command3->click();
        QCOMPARE(t->Text(), result);
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced %1"_s.arg(matches.size()));
        d->close();
    }

    // The Replace dialog's searches and Find Previous start at the caret and leave FindPos on
    // their hit, so that F3 goes on from there. Lines "x foo" from 0, 7, 14, 21, 28.
    void searchesStartAtTheCaret_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("command"); // next, previous, replace, key (Ctrl+Shift+G)
        QTest::addColumn<int>("hit");         // where "foo" is selected, from the caret at 21
        QTest::addColumn<int>("f3");          // then after F3
        // Three sets of flags by four commands make twelve rows. The lines start 7 characters
        // apart, so "foo" stands at 2, 9, 16, 23 and 30: from the caret at 21 the next one is 23
        // and the one before is 16.
        for (const char* flags : {"", "w", "r"}) {
            const QString f = QString::fromLatin1(flags);
            const QByteArray name = f.isEmpty() ? "plain" : f == u"w"_s ? "whole word" : "regex";
            QTest::newRow(name + ", Find Next") << f << u"next"_s << 23 << 30;
            QTest::newRow(name + ", Find Previous") << f << u"previous"_s << 16 << 23;
            QTest::newRow(name + ", Replace of no match") << f << u"replace"_s << 23 << 30;
            QTest::newRow(name + ", Edit > Find Previous") << f << u"key"_s << 16 << 23;
        }
    }
    void searchesStartAtTheCaret() {
        QFETCH(QString, flags);
        QFETCH(QString, command);
        QFETCH(int, hit);
        QFETCH(int, f3);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        const QString text = u"x foo\r\nx foo\r\nx foo\r\nx foo\r\nx foo"_s;
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(u"foo"_s);
        d->Text2->setText(u"bar"_s);
        setOptions(d, flags);
        // Leaves the last hit at index 2. A forward search that went on from this hit, and not
        // from the caret set below, would select 9 and so be told apart.
        d->Command1->click();
        QCOMPARE(selection(t), u"2+3"_s);
        t->SetSelStart(21); // a click, or Go to Line 4
        if (command == u"next"_s)
            d->Command1->click();
        else if (command == u"previous"_s)
            d->Command5->click();
        else if (command == u"replace"_s)
            d->Command2->click();
        else
            app.run("mnuFindPrevious");
        QCOMPARE(selection(t), u"%1+3"_s.arg(hit));
        // Holds for the Replace command too: with only a caret at 21 there is no match in hand, so
        // its first press just finds.
        QCOMPARE(t->Text(), text);
        // Each line has one match, so hit / 7 + 1 is both the line and the match number: 23 / 7 +
        // 1 = 4 gives "Match 4 of 5".
        QCOMPARE(counted(app, d->Matches), u"Match %1 of 5"_s.arg(hit / 7 + 1));
        QCOMPARE(FindPos, hit + 1);
        app.run("mnuFindNext");
        QCOMPARE(selection(t), u"%1+3"_s.arg(f3));
        d->close();
    }

    // After "Cannot Find", Find Previous starts at the end only while the selection stayed
    // where the miss left it; Find Next likewise at the top.
    void afterAMissFromTheOtherEndOnlyWhileTheSelectionStays() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"foo bar foo bar"_s);
        ReplaceDialog* d = openReplace(app);
        d->Text1->setText(u"foo"_s);
        setOptions(d, u"r"_s);
        app.dialogs.expectMessage();
        // "foo" stands at 0 and 8. Nothing lies before the caret at 0, so this press misses. Had
        // the next one started from the end in spite of the move to 6, it would select 8 and not
        // 0.
        d->Command5->click(); // from the caret at 0
        t->SetSelStart(6);
        d->Command5->click();
        QCOMPARE(selection(t), u"0+3"_s); // from the caret, not from the end
        app.dialogs.expectMessage();
        d->Command5->click();
        d->Command5->click();
        QCOMPARE(selection(t), u"8+3"_s); // the selection stayed: from the end

        // The same in the other direction: no "foo" follows 12, and after the move to 5 the search
        // has to start there. From the top it would select 0 and not 8.
        t->SetSelStart(12);
        app.dialogs.expectMessage();
        d->Command1->click();
        t->SetSelStart(5);
        d->Command1->click();
        QCOMPARE(selection(t), u"8+3"_s); // from the caret, not from the top
        app.dialogs.expectMessage();
        d->Command1->click();
        d->Command1->click();
        QCOMPARE(selection(t), u"0+3"_s); // the selection stayed: from the top
        d->close();
    }

    // Whatever the platform did with the focus while "Cannot Find" was up, it is back in the
    // Replace dialog afterwards: a second Enter searches again, never types into the document.
    void focusReturnsToTheReplaceDialogAfterCannotFind_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("button");
        // Two sets of flags by three buttons make six rows. The buttons are given by object name,
        // which the test looks up with findChild().
        for (const char* flags : {"", "r"})
            for (const char* button : {"Command1", "Command5", "Command2"})
                QTest::newRow((QByteArray(button) + (*flags ? " regex" : " plain")).constData())
                    << QString::fromLatin1(flags) << QString::fromLatin1(button);
    }
    void focusReturnsToTheReplaceDialogAfterCannotFind() {
        QFETCH(QString, flags);
        QFETCH(QString, button);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"foo1 foo2 foo3"_s);
        ReplaceDialog* d = openReplace(app);
        // The dialog has to be active before the search; otherwise the wait at the end would say
        // nothing about the activation coming back.
        QTRY_COMPARE(QApplication::activeWindow(), d);
        d->Text1->setText(u"zzz"_s);
        setOptions(d, flags);
        // The callback takes the activation away from the dialog. Activation changes are
        // asynchronous, so it waits until the main window really has it before the message is
        // answered.
        app.dialogs.expectMessage(Platform::MessageAnswer::Ok, [&] {
            app.main.activateWindow(); // as a message owned by the main window leaves it
            QTRY_COMPARE(QApplication::activeWindow(), &app.main);
        });
        d->findChild<QPushButton*>(button)->click();
        QCOMPARE(app.dialogs.messages().constLast(), u"Cannot Find \"zzz\""_s);
        QTRY_COMPARE(QApplication::activeWindow(), d);
        QCOMPARE(t->Text(), u"foo1 foo2 foo3"_s);
        d->close();
    }

    // A group the pattern lacks is named, and nothing is replaced.
    void replacementNamingAMissingGroupIsRefused() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"a1 b2"_s);
        ReplaceDialog* d = openReplace(app);
        setOptions(d, u"r"_s);
        d->Text1->setText(u"(\\w)\\d"_s);
        d->Text2->setText(u"$10"_s);
        const QString message =
            u"The replacement's \"$10\" refers to group 10, but the regular expression has 1 "
            u"group. For group 1 followed by \"0\", write ${1}0."_s;
        // Selects "a1" so that Replace has a match in hand; with nothing selected its first press
        // would be one that only finds.
        d->Command1->click();
        for (QPushButton* b : {d->Command2, d->Command3}) {
            app.dialogs.expectMessage();
            b->click();
            QCOMPARE(app.dialogs.messages().constLast(), message);
            QCOMPARE(t->Text(), u"a1 b2"_s);
        }
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
        // The braces end the group number: group 1 and then a literal 0, so "a1" becomes "a0".
        d->Text2->setText(u"${1}0"_s);
        d->Command3->click();
        QCOMPARE(t->Text(), u"a0 b0"_s);
        d->close();
    }

    // The count after Replace All is the new text's, whichever way it was replaced.
    void countAfterReplaceAll_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("inSelection");
        QTest::newRow("plain") << u""_s << false;
        QTest::newRow("regex") << u"r"_s << false;
        QTest::newRow("regex in the selection") << u"r"_s << true;
        QTest::newRow("whole word") << u"w"_s << false;
    }
    void countAfterReplaceAll() {
        QFETCH(QString, flags);
        QFETCH(bool, inSelection);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QString text;
        // A line is 21 characters and holds the word twice, which makes 2100000 characters and
        // 200000 matches. After the replacement both "THE" and "the" match, as case is ignored, so
        // the count doubles; one left over from the old text would still say 200000.
        for (int i = 0; i < 100000; ++i)
            text += u"the cat and the dog\r\n"_s;
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        setOptions(d, flags);
        d->Text1->setText(u"the"_s);
        d->Text2->setText(u"THE the"_s); // every match is one still, and one more beside it
        QCOMPARE(counted(app, d->Matches), u"200000 matches"_s);
        // The selection comes before the tick, since Check4 is disabled while nothing is selected.
        t->SetSelStart(0);
        t->SetSelLength(t->length());
        d->Check4->setChecked(inSelection);
        app.dialogs.setProgressDelayMs(0);
        d->Command3->click();
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced 200000"_s);
        QCOMPARE(counted(app, d->Matches), u"400000 matches"_s);
        d->close();
    }

    void invalidPatternIsNamedInTheDialogAndNothingRuns() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        // The text is the same as the broken pattern, so a search that fell back to plain text
        // would find it and leave a selection behind.
        t->SetText(u"(ab"_s);
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(ab"_s);
        d->Text2->setText(u"x"_s);
        QVERIFY(d->Label3->isVisible());
        // The pattern has three characters. The error is placed at 4, just behind its end, where
        // the parenthesis is missing.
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
        // Disabled buttons hold back only the dialog. The menu command still runs, so it has to
        // report the pattern itself.
        app.run("mnuFindPrevious");
        QVERIFY(app.dialogs.messages().constLast().startsWith(u"Invalid regular expression"_s));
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
        // The number of ways in which (a+)+ can split a run doubles with each letter, and the b at
        // the end makes $ fail for all of them. The matcher gives up at its limit instead of
        // reaching an answer, which must not be told as a miss.
        const QString run = QString(50000, u'a') + u'b';
        t->SetText(run);
        t->SetSelStart(run.size()); // Find Previous has the whole text before it
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(a+)+$"_s);
        d->Text2->setText(u"x"_s);
        const QString message =
            u"The regular expression \"(a+)+$\" is too complex to search this text."_s;
        for (QPushButton* b : {d->Command1, d->Command5, d->Command3}) {
            // Find Next from the top, Find Previous from the end
            t->SetSelStart(b == d->Command5 ? run.size() : 0);
            app.dialogs.expectMessage();
            b->click();
            // Only the start of the message is compared; the second argument prints all of it when
            // the check fails.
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
        QTest::addColumn<int>("count");
        QTest::newRow("whole word") << u"cat cats cat_ cat"_s << u"cat"_s << u"dog"_s << u"w"_s
                                    << u"dog cats cat_ dog"_s << 2;
        // Both $2 and \1 name groups, and ^ and $ hold at each line, so the names are swapped line
        // by line and the CR LF between them stays.
        QTest::newRow("regex groups swapped")
            << u"John Smith\r\nJane Doe"_s << u"^(\\w+) (\\w+)$"_s << u"$2, \\1"_s << u"r"_s
            << u"Smith, John\r\nDoe, Jane"_s << 2;
        QTest::newRow("regex joins lines of every kind")
            << u"a\r\nb\rc\nd"_s << u"\\R"_s << u" "_s << u"r"_s << u"a b c d"_s << 3;
        // Without the C++ escapes the replacement is \\$$0. The doubled backslash gives one, $$
        // gives a dollar sign, and the 0 behind it is then an ordinary character and not group 0.
        QTest::newRow("regex literal \\ and $") << u"5"_s << u"\\d"_s << u"\\\\$$0"_s << u"r"_s
                                                << u"\\$0"_s << 1;
        // An empty match does not move the scan on by its length, so the scan has to step past it
        // by itself. The second line start is at index 4.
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
        // Started once the text is set, so it counts only what the button does. A row without a
        // match expects no assignment at all, not one of the same text.
        QSignalSpy changes(t, &TextControl::TextBox::Change);
        d->Command3->click();
        QCOMPARE(t->Text(), result);
        QCOMPARE(changes.count(), count ? 1 : 0); // one assignment
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced %1"_s.arg(count));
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
        // The bars stand at 8 and 16, so this selects just what lies between them. Two matches
        // gain two brackets each, so the selection grows from 7 to 11 characters and runs from 10
        // to 20, counted from 1.
        t->SetSelStart(9);
        t->SetSelLength(7); // "foo foo" between the bars
        QVERIFY(d->Check4->isEnabled());
        d->Check4->setChecked(true);
        d->Check3->setChecked(true);
        d->Text1->setText(u"^foo|(?<=\\|)foo|\\bfoo\\b"_s); // outside is not seen
        d->Text2->setText(u"[$0]"_s);
        d->Command3->click();
        QCOMPARE(t->Text(), u"xfoo foo|[foo] [foo]|foo"_s);
        QCOMPARE(selected(t), Sel(10, 20)); // the replaced part, ready for another round
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced 2"_s);
        // Moving the caret empties the selection, and the box has to lose both its tick and its
        // use with it.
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
        // The third line starts at 14, after 5 characters for the first line with its break and 9
        // for the second. "foo three" and CR LF make 11.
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
        // A second text to replace, again with another length: the selection shrinks from 9
        // characters to 5 and must still cover the line with its end.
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
        // create() hands the style over to the caller, hence the unique_ptr. standardPalette()
        // returns its palette by value, so the row keeps it after the style is gone.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
        QTest::newRow("light") << fusion->standardPalette();
        const QColor text(0xe8, 0xe8, 0xe8), window(0x30, 0x30, 0x30);
        // The arguments are, in order, window text, button, light, dark, mid, text, bright text,
        // base and window.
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
        // Both groups are checked because the dialog is not modal: it stays on screen, inactive,
        // while the user works in the document.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const float fore = luminance(d->Label3->palette().color(g, d->Label3->foregroundRole()));
            const float back = luminance(d->palette().color(g, d->backgroundRole()));
            // White on black gives (1 + 0.05) / (0 + 0.05) = 21. The dark window, 0x30 in each
            // channel, has a luminance of about 0.03, so a lighter text needs about 0.31 or more
            // to reach 4.5.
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
        // A failed check returns from the test at once, so a guard puts the font back; otherwise
        // the tests after it would run with the large one.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont large = before;
        large.setPointSizeF(before.pointSizeF() * scale);
        // Set before the fixture is built, so that the windows are made with this font from the
        // start.
        QApplication::setFont(large);
        AppFixture app;
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        d->Text1->setText(u"(an unclosed group in a pattern long enough to wrap"_s);
        QVERIFY(d->Label3->isVisible());
        // Taken once the error label is up, when the dialog has made room for it. geometry() is
        // relative to a widget's parent, so it can be held against this rectangle only for direct
        // children of the dialog.
        const QRect inside = d->rect();
        QList<QWidget*> controls{d->Text1, d->Text2, d->Label3};
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            controls << b;
        for (QWidget* w : controls) {
            const QString name = w->objectName();
            QVERIFY2(inside.contains(w->geometry()), qPrintable(name));
            // The label wraps, so what counts is the height it needs at the width it was given,
            // not its size hint.
            if (w == d->Label3)
                QVERIFY2(w->heightForWidth(w->width()) <= w->height(), qPrintable(name));
            else
                QVERIFY2(w->sizeHint().width() <= w->width() &&
                             w->sizeHint().height() <= w->height(),
                         qPrintable(name));
            // Each control is held against all the others. A widget meets its own area, so it is
            // left out against itself.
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
        // Group 1 is the letter and group 2 the digit, so "a1" becomes "1a". The press that
        // replaces it goes on to "b2" at index 3, told as (4, 5).
        d->Text1->setText(u"(\\w)(\\d)"_s);
        d->Text2->setText(u"$2\\1"_s);
        d->Command2->click(); // finds
        QCOMPARE(selected(t), Sel(1, 2));
        d->Command2->click(); // replaces it, finds the next
        QCOMPARE(t->Text(), u"1a b2"_s);
        QCOMPARE(selected(t), Sel(4, 5));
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
        // Both calls have to come before the click, which returns only when the replacing has
        // ended. The matches handled before the Cancel must not show either: the text stays as a
        // whole.
        app.dialogs.setProgressDelayMs(0);
        app.dialogs.cancelProgress();
        d->Command3->click();
        QCOMPARE(app.dialogs.progressLabels(), QStringList{u"Replacing \"word(\\d+)\"\u2026"_s});
        QVERIFY(t->Text() == text);
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
        d->close();
    }

    // Going back through the matches of a pattern that may match a line break hears Cancel.
    void regexFindPreviousCancelledMovesNothing() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += u"word%1\r\n"_s.arg(i);
        t->SetText(text);
        t->SetSelStart(t->length());
        ReplaceDialog* d = openReplace(app);
        d->Check3->setChecked(true);
        // \s takes a CR or an LF as well, so the last digit of a line matches together with the CR
        // behind it.
        d->Text1->setText(u"\\d\\s"_s);
        app.dialogs.setProgressDelayMs(0);
        app.dialogs.cancelProgress();
        d->Command5->click();
        QCOMPARE(app.dialogs.progressLabels(), QStringList{u"Searching for \"\\d\\s\"\u2026"_s});
        // The caret stays at the end with nothing selected, and no "Cannot Find" comes up, as a
        // search that was given up is not a miss.
        QCOMPARE(selection(t), u"%1+0"_s.arg(text.size()));
        QVERIFY(app.dialogs.messages().isEmpty());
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
        // Taken at 0 and 2; the fifth letter is left over.
        QTest::newRow("overlapping") << u"aaaaa"_s << u"aa"_s << u""_s << 0 << 0
                                     << u"2 matches"_s;
        QTest::newRow("the selection is the second")
            << u"Ab ab AB"_s << u"ab"_s << u""_s << 3 << 2 << u"Match 2 of 3"_s;
        QTest::newRow("a selection that is no match") << u"Ab ab AB"_s << u"ab"_s << u""_s << 2
                                                      << 2 << u"3 matches"_s;
        // The selection from 1 also reads "aa", but the counted matches are those at 0 and 2. The
        // match test has to compare places with that list, not the selected text with the search
        // text.
        QTest::newRow("an overlapping one is not counted")
            << u"aaaaa"_s << u"aa"_s << u""_s << 1 << 2 << u"2 matches"_s;
        // The matches are the letters at 0, 3, 5 and 7, and the selected c at 5 is the third.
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
            // Where no count is due there is no signal to wait for. The events pending are handled
            // once instead, and the field must still be empty after them.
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
        QCOMPARE(matchesField(app), u"Match 1 of 2"_s); // the selection moved: no recount
        // The caret goes to the end of the text, where the three characters typed next make "ab ab
        // ab".
        t->SetSelStart(5);
        QTest::keyClicks(t, u" ab"_s); // typed: counted again once typing pauses
        // Looked at before counted(), which waits: an edit has to drop the old count at once, so
        // that it does not stand for the new text.
        QVERIFY(!f->Matches->counted());
        QCOMPARE(counted(app, f->Matches), u"3 matches"_s);
        app.run("mnuNew"); // another document, empty
        QCOMPARE(counted(app, f->Matches), u"0 matches"_s);
        QVERIFY(!t->marksMatches() && app.text(2)->marksMatches()); // only the current one
        f->close();
        // The closed dialog still exists until its deferred delete is handled, so that comes
        // before the look for its label and marks.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        // The length goes from 1 to 997 and round again, each run followed by a space, which makes
        // 498500 characters a round. 1 MB is no multiple of that, so the edges cut the rounds at
        // different places.
        for (int len = 1; text.size() < 6 * 1024 * 1024; len = len % 997 + 1)
            text += QString(len, u'a') + u' ';
        const Search::Pattern p(what, {false, flags.contains(u'w'), flags.contains(u'r')});
        const TextControl::TextSnapshot snapshot(text);
        std::vector<Search::Match> one;
        // The reference is one pass over the whole text on this thread. The callback returns true
        // so that the pass goes on to the next match.
        p.every(snapshot, 0, text.size(), [&](const Search::Match& m, auto) {
            one.push_back(m);
            return true;
        });
        QThreadPool pool;
        // Five threads, whatever number of cores the machine has, so that parts can be counted at
        // the same time. They may finish in any order, yet the matches have to come out in the
        // order of the text.
        pool.setMaxThreadCount(5);
        const std::atomic<bool> stop{false};
        const Search::Counted c = Search::CountMatches(p, snapshot, stop, &pool);
        // Has to come before std::equal, which is given no end for the second list and would read
        // past it if that were shorter. A failed comparison leaves the test here.
        QCOMPARE(c.matches.size(), one.size());
        QVERIFY(std::equal(one.begin(), one.end(), c.matches.begin(),
                           [](const Search::Match& a, const Search::Match& b) {
                               return a.start == b.start && a.length == b.length;
                           }));
        // A stop flag set before the start has to give Cancelled, so that a count broken off is
        // not taken for a finished one.
        const std::atomic<bool> stopped{true};
        QCOMPARE(Search::CountMatches(p, snapshot, stopped, &pool).outcome,
                 Search::Outcome::Cancelled);
    }
};

// The generated code included below needs the class declared above it, so the include stays at the
// end.
QUILLET_TEST_MAIN(TestSearch)
#include "tst_search.moc"

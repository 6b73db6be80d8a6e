/*
 * Drives the Replace dialog through its widgets and checks what comes of it in the document, the
 * status bar, the undo snapshot and the shared search variables FindText, FindPos and MatchCase. A
 * typical test builds its own AppFixture, opens the dialog with openReplace(), sets the fields
 * with fill() and clicks a button. Slots ending in _data give the rows that the slot of the same
 * name fetches. A message that a click will bring up is announced to the fixture before the click.
 */
#include "editing/Form3.h"
#include "editing/ReplaceDialog.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {


// Returns the dialog that shows after the menu command, or null when none does. A closed dialog
// stays a child of the main window until its deferred delete is handled, so findChildren() can
// still list it; the isHidden() test drops it.
ReplaceDialog* openReplace(AppFixture& app) {
    app.run("mnuReplace");
    ReplaceDialog* open = nullptr;
    for (ReplaceDialog* d : app.main.findChildren<ReplaceDialog*>()) {
        if (!d->isHidden())
            open = d;
    }
    return open;
}

void fill(ReplaceDialog* d, const QString& what, const QString& with, bool matchCase) {
    d->Text1->setText(what);
    d->Text2->setText(with);
    d->Check1->setChecked(matchCase);
}

// The selection as 1-based first and last character.
QPair<qsizetype, qsizetype> selected(TextControl::TextBox* t) {
    // SelStart() is 0-based: four characters selected from index 2 give (3, 6). With nothing
    // selected the last comes out one below the first, so a caret at 2 gives (3, 2).
    return {t->SelStart() + 1, t->SelStart() + t->SelLength()};
}

} // namespace

// Qt Test runs the private slots one by one, and once for each row where a _data slot exists. The
// fixture is local to the test, so windows and documents do not carry over from one row to the
// next.
class TestReplace : public QObject {
    Q_OBJECT

private slots:
    // Every field is reached by its access key, Match Case by the same key as in Find.
    void accessKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reaches");
        QTest::newRow("Alt+N: Find What") << int(Qt::Key_N) << u"Text1"_s;
        QTest::newRow("Alt+E: Replace With") << int(Qt::Key_E) << u"Text2"_s;
        QTest::newRow("Alt+M: Match Case") << int(Qt::Key_M) << u"Check1"_s;
        QTest::newRow("Alt+W: Whole Word") << int(Qt::Key_W) << u"Check2"_s;
    }
    void accessKeys() {
        QFETCH(int, key);
        QFETCH(QString, reaches);
        AppFixture app;
        ReplaceDialog* d = openReplace(app);
        QVERIFY(d);
        d->activateWindow();
        // An access key takes effect only while its window is active, so no key is sent before the
        // dialog is.
        QVERIFY(QTest::qWaitForWindowActive(d));
        // The focus has to start away from the expected field; otherwise the Alt+N row would pass
        // with a key that does nothing.
        QWidget* start = reaches == u"Text1"_s ? static_cast<QWidget*>(d->Text2) : d->Text1;
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), start);
        auto* target = d->findChild<QWidget*>(reaches);
        QVERIFY(target);
        auto* box = qobject_cast<QCheckBox*>(target);
        // A check box answers its key by toggling, so its state is read first and the opposite
        // expected afterwards, whatever state the dialog opened with. A line edit is told by the
        // focus instead.
        const bool wasChecked = box && box->isChecked();
        QTest::keyClick(start, Qt::Key(key), Qt::AltModifier);
        if (box)
            QTRY_COMPARE(box->isChecked(), !wasChecked);
        else
            QTRY_COMPARE(QApplication::focusWidget(), target);
    }

    void dialogKeepsTheSearchOfFind() {
        AppFixture app;
        app.run("mnuFind");
        QTest::keyClicks(app.main.Form3Instance->Text1, u"Word"_s);
        app.main.Form3Instance->Check1->setChecked(true);
        app.main.Form3Instance->close();

        ReplaceDialog* d = openReplace(app);
        QVERIFY(d && d->isVisible() && !d->isModal());
        QCOMPARE(d->windowTitle(), u"Replace"_s);
        QCOMPARE(d->Label1->text(), u"Fi&nd What:"_s);
        QCOMPARE(d->Label2->text(), u"R&eplace With:"_s);
        QCOMPARE(d->Check1->text(), u"&Match Case"_s);
        QCOMPARE(d->Command1->text(), u"&Find Next"_s);
        QCOMPARE(d->Command2->text(), u"&Replace"_s);
        QCOMPARE(d->Command3->text(), u"Replace &All"_s);
        QCOMPARE(d->Command4->text(), u"Cancel"_s);
        QCOMPARE(d->Text1->text(), u"Word"_s);
        QVERIFY(d->Text2->text().isEmpty());
        QVERIFY(d->Check1->isChecked());
        QCOMPARE(FindPos, qsizetype(0));

        // Its box is the search text of Find Next too.
        app.text(1)->SetText(u"a word, a WORD"_s);
        // With case ignored the first hit is "word" at index 2, told as (3, 6) below. With Match
        // Case still on it would be "WORD" at index 10, (11, 14).
        d->Check1->setChecked(false);
        QTest::keyClicks(d->Text1, u"WORD"_s); // replaces the selected text kept from Find
        QCOMPARE(FindText, u"WORD"_s);
        QVERIFY(!MatchCase);
        app.run("mnuFindNext");
        QCOMPARE(selected(app.text(1)), (QPair<qsizetype, qsizetype>(3, 6)));

        app.run("mnuReplace"); // open already: the same dialog, as it was
        QCOMPARE(openReplace(app), d);
        QCOMPARE(d->Text1->text(), u"WORD"_s);
    }

    void escAndCancelClose_data() {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Esc") << true;
        QTest::newRow("Cancel") << false;
    }
    void escAndCancelClose() {
        QFETCH(bool, byEsc);
        AppFixture app;
        QPointer<ReplaceDialog> d = openReplace(app);
        QVERIFY(d);
        if (byEsc)
            QTest::keyClick(d->Text1, Qt::Key_Escape);
        else
            d->Command4->click();
        // The deletion is only posted when the dialog closes, and no event loop runs here to
        // handle it. Without this line the QPointer would still hold the closed dialog.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
        QVERIFY(openReplace(app)); // and it opens again
    }

    void replaceAll_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        QTest::newRow("case ignored")
            << u"Cat cat CAT"_s << u"cat"_s << u"dog"_s << false << u"dog dog dog"_s << 3;
        QTest::newRow("Match Case")
            << u"Cat cat CAT"_s << u"cat"_s << u"dog"_s << true << u"Cat dog CAT"_s << 1;
        QTest::newRow("empty replacement deletes")
            << u"a-b--c"_s << u"-"_s << QString() << false << u"abc"_s << 3;
        QTest::newRow("every character deleted")
            << u"aaa"_s << u"A"_s << QString() << false << QString() << 3;
        // Hits at 0 and 2: the search goes on at the end of a match. Going on one character after
        // its start would also hit at 1.
        QTest::newRow("overlapping: each match after the one before")
            << u"aaaa"_s << u"aa"_s << u"b"_s << false << u"bb"_s << 2;
        QTest::newRow("overlapping, odd") << u"aaa"_s << u"aa"_s << u"b"_s << false << u"ba"_s << 1;
        // The inserted text is not searched again. If it were, each new "a" would be replaced in
        // turn without end.
        QTest::newRow("the replacement holds the search text")
            << u"a a"_s << u"a"_s << u"aa"_s << false << u"aa aa"_s << 2;
        QTest::newRow("line ends kept, a character Windows-1252 lacks")
            << u"x\r\nx\rx\n"_s << u"x"_s << u"\u0101"_s << false << u"\u0101\r\n\u0101\r\u0101\n"_s
            << 3;
        QTest::newRow("no match") << u"abc"_s << u"x"_s << u"y"_s << false << u"abc"_s << 0;
        // QString::indexOf() finds an empty string at every position, so this case needs a rule of
        // its own: nothing is replaced and the count is 0.
        QTest::newRow("empty search text")
            << u"abc"_s << QString() << u"y"_s << false << u"abc"_s << 0;
    }
    void replaceAll() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(bool, matchCase);
        QFETCH(QString, result);
        QFETCH(int, count);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        ReplaceDialog* d = openReplace(app);
        fill(d, what, with, matchCase);
        // The spy starts after SetText() and fill(), so it counts only the changes the button
        // makes.
        QSignalSpy changes(t, &TextControl::TextBox::Change);
        d->Command3->click();
        QCOMPARE(t->Text(), result);
        QCOMPARE(changes.count(), count ? 1 : 0); // one assignment, or none
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced %1"_s.arg(count));
        QCOMPARE(UndoText[1], text); // the snapshot, taken in any case
        app.run("mnuUndo");
        QCOMPARE(t->Text(), text);
        d->close();
    }

    // Long texts are searched a part at a time: matches at and across every edge between parts,
    // and in a text held in many pieces, against a plain search of the whole string.
    void replaceAllOnLongTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("edits"); // letters typed into the text before, each elsewhere
        QString runs;                   // runs of "a" of every length around the edges of the parts
        // The length goes from 1 to 97 and back to 1, and each run ends in a dot. One round is
        // 4753 letters and 97 dots, 4850 characters, and the loop stops at the first size of
        // 300000 or more.
        for (int len = 1; runs.size() < 300000; len = len % 97 + 1)
            runs += QString(len, u'a') + u'.';
        QTest::newRow("runs of a, overlapping matches") << runs << u"aa"_s << 0;
        QTest::newRow("runs of a, a longer search text") << runs << u"aAaAa"_s << 0;
        QTest::newRow("runs of a, edited in many places") << runs << u"aaa"_s << 40;
        QString sparse = QString(200000, u'-');
        // Four characters are written over four others, so the length stays 200000. The word at
        // 199996 ends exactly where the text ends.
        for (qsizetype at : {qsizetype(0), qsizetype(65533), qsizetype(65535), qsizetype(131070),
                             qsizetype(199996)})
            sparse.replace(at, 4, u"Word"_s);
        QTest::newRow("single words at the edges") << sparse << u"word"_s << 0;
    }
    void replaceAllOnLongTexts() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, edits);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(text);
        for (int i = 0; i < edits; ++i) {
            // The step of 7919 * 13 = 102947, taken modulo the length, scatters the letters: the
            // first three go in at 0, 102947 and 205894.
            t->SetSelStart((i * 7919 * 13) % t->length());
            QTest::keyClick(t, Qt::Key_A);
        }
        const QString before = t->Text();
        QString expected;
        int count = 0;
        qsizetype from = 0;
        // The reference result: copy up to the hit, add the replacement, go on behind the match.
        // An empty search text would be found at the same place for ever, so the rows need one
        // that is not empty.
        for (qsizetype hit = before.indexOf(what, 0, Qt::CaseInsensitive); hit >= 0;
             hit = before.indexOf(what, from, Qt::CaseInsensitive)) {
            expected += before.mid(from, hit - from) + u"<>"_s;
            from = hit + what.size();
            ++count;
        }
        expected += before.mid(from);
        ReplaceDialog* d = openReplace(app);
        fill(d, what, u"<>"_s, false);
        d->Command3->click();
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced %1"_s.arg(count));
        QVERIFY(t->Text() == expected);
        d->close();
    }

    void replaceAllInAnEditedTextAndTheCountUntilTheNextEdit() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"one two"_s);
        t->SetSelStart(3);
        QTest::keyClicks(t, u" one"_s); // the text is several pieces now
        ReplaceDialog* d = openReplace(app);
        fill(d, u"ONE"_s, u"1"_s, false);
        d->Command3->click();
        QCOMPARE(t->Text(), u"1 1 two"_s);
        QCOMPARE(app.main.statusBar()->currentMessage(), u"Replaced 2"_s);
        QCOMPARE(t->SelStart(), qsizetype(0));
        QTest::keyClick(t, Qt::Key_X);
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
        // Undo goes back to the snapshot and not by one edit, so the X typed since is dropped
        // along with the replacements.
        app.run("mnuUndo"); // the snapshot is the text before Replace All
        QCOMPARE(t->Text(), u"one one two"_s);
        d->close();
    }

    void replaceThenFindNext() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"aaaa"_s);
        ReplaceDialog* d = openReplace(app);
        // Three presses lead from "aaaa" over "baa" to "bb". The search after a replacement starts
        // behind the inserted "b", at index 1, which gives (2, 3). Each replacement overwrites the
        // snapshot, so the Undo at the end takes back the last one only.
        fill(d, u"aa"_s, u"b"_s, false);
        using P = QPair<qsizetype, qsizetype>;
        d->Command2->click(); // nothing selected is a match yet: it only finds
        QCOMPARE(t->Text(), u"aaaa"_s);
        QCOMPARE(selected(t), P(1, 2));
        QVERIFY(!UndoGuard);  // and takes no snapshot
        d->Command2->click(); // replaces, then finds after the replacement
        QCOMPARE(t->Text(), u"baa"_s);
        QCOMPARE(selected(t), P(2, 3));
        QCOMPARE(UndoText[1], u"aaaa"_s);
        app.dialogs.expectMessage();
        d->Command2->click(); // nothing is left after it to find
        QCOMPARE(t->Text(), u"bb"_s);
        QCOMPARE(UndoText[1], u"baa"_s);
        QCOMPARE(app.dialogs.messages(), QStringList{u"Cannot Find \"aa\""_s});
        app.run("mnuUndo");
        QCOMPARE(t->Text(), u"baa"_s);
        d->close();
    }

    void replaceFollowsMatchCase_data() {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("result");
        QTest::newRow("case ignored: the selection is a match") << false << u"x abc"_s;
        QTest::newRow("Match Case: it is not") << true << u"ABC x"_s;
    }
    void replaceFollowsMatchCase() {
        QFETCH(bool, matchCase);
        QFETCH(QString, result);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"ABC abc"_s);
        t->SetSelStart(0);
        t->SetSelLength(3);
        ReplaceDialog* d = openReplace(app);
        fill(d, u"abc"_s, u"x"_s, matchCase);
        // With case ignored the selected "ABC" is replaced by this one press. With Match Case the
        // selection is no match, so the press only moves to index 4 and a second one has to
        // replace.
        d->Command2->click(); // with Match Case it finds the lower-case one instead
        if (matchCase) {
            QCOMPARE(t->SelStart(), qsizetype(4));
            app.dialogs.expectMessage(); // nothing after the replacement
            d->Command2->click();
        }
        QCOMPARE(t->Text(), result);
        d->close();
    }

    void findNextButtonIsFindNext() {
        AppFixture app;
        app.text(1)->SetText(u"ab ab"_s);
        ReplaceDialog* d = openReplace(app);
        fill(d, u"ab"_s, u"zz"_s, false);
        // The hits are at 0 and 3, and a third search runs past the last one and reports. The
        // replacement "zz" is filled in to show that this button leaves it out of the text.
        d->Command1->click();
        d->Command1->click();
        QCOMPARE(app.text(1)->SelStart(), qsizetype(3));
        QCOMPARE(app.text(1)->Text(), u"ab ab"_s);
        app.dialogs.expectMessage();
        d->Command1->click();
        QCOMPARE(app.dialogs.messages(), QStringList{u"Cannot Find \"ab\""_s});
        d->close();
    }
};

// Q_OBJECT in a .cpp file needs the generated code, with the slot table Qt Test runs from,
// included in the same file and after the class.
QUILLET_TEST_MAIN(TestReplace)
#include "tst_replace.moc"

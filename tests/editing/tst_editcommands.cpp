/*
 * Runs the edit commands by menu name on a fresh AppFixture and checks the text, selection,
 * clipboard and stored snapshot. Cut, Paste, Delete and the insert commands first save the whole
 * text in UndoText under the document's number. Undo puts that text back, or asks the control for
 * its own undo when the stored text is empty. Redo works only while an Undo of a snapshot was the
 * latest step. SetText and typing take no snapshot, so the tests use them to move the text away
 * from the stored one.
 */
#include "editing/InsertCommands.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// The values tell the formats apart: day 22 cannot be read as a month, hour 21 shows whether a
// format counts twelve or twenty-four hours, and the single-digit minute and second show zero
// padding.
const QDateTime Moment(QDate(2026, 12, 22), QTime(21, 5, 9));

// The lambda returns Moment however often it is asked, so inserted dates and times can be compared
// exactly. The default locale pins the US forms instead of those of the machine that runs the
// test.
Platform::Clock fixedClock(const QLocale& locale = QLocale(QLocale::English,
                                                           QLocale::UnitedStates)) {
    return Platform::Clock([] { return Moment; }, locale);
}

} // namespace

class TestEditCommands : public QObject {
    Q_OBJECT

private slots:
    void undoRestoresTheSnapshotAndDropsTyping() {
        AppFixture app;
        app.text(1)->SetText(u"before"_s);
        clipboard()->setText(u" pasted"_s);
        // Six is the length of "before", so the paste lands at its end and the typing follows.
        app.text(1)->SetSelStart(6);
        app.run("mnuPaste");
        // Typing leaves UndoText at "before", so a single Undo removes the pasted and the typed
        // text together.
        QTest::keyClicks(app.text(1), u" typed"_s);
        QCOMPARE(app.text(1)->Text(), u"before pasted typed"_s);
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"before"_s);
        app.run("mnuUndo"); // the same text again: one level, no redo
        QCOMPARE(app.text(1)->Text(), u"before"_s);
        QCOMPARE(UndoText[1], u"before"_s);
        QVERIFY(Modified[1]);
    }

    // Redo puts back what the latest Undo replaced, selection included; Undo then undoes again.
    // A second Undo, which changes nothing, keeps the typing for Redo.
    void redoPutsBackWhatUndoReplaced() {
        AppFixture app;
        app.text(1)->SetText(u"before"_s);
        clipboard()->setText(u" pasted"_s);
        app.text(1)->SetSelStart(6);
        app.run("mnuPaste");
        QTest::keyClicks(app.text(1), u" typed"_s);
        const QString typed = u"before pasted typed"_s;
        // Six characters from offset 7 are "pasted". The selection has to be made before Undo,
        // because Redo is expected to bring back the one that stood when Undo ran.
        app.text(1)->SetSelStart(7);
        app.text(1)->SetSelLength(6);
        app.run("mnuUndo");
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"before"_s);
        app.run("mnuRedo");
        QCOMPARE(app.text(1)->Text(), typed);
        QCOMPARE(app.text(1)->SelStart(), 7);
        QCOMPARE(app.text(1)->SelText(), u"pasted"_s);
        app.run("mnuRedo"); // nothing more to redo
        QCOMPARE(app.text(1)->Text(), typed);
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"before"_s);
        app.run("mnuRedo");
        QCOMPARE(app.text(1)->Text(), typed);
        QCOMPARE(UndoText[1], u"before"_s);
        QVERIFY(Modified[1]);
    }

    // Redo leaves the text alone when no Undo of a snapshot came last.
    void redoWithNothingToRedo_data() {
        // The body searches this text for words. It pastes in every row; "empty" skips the base
        // text, "undo" anywhere runs Undo, and the last word may pick one further step. A new row
        // must keep to these words.
        QTest::addColumn<QString>("before"); // what happens before Redo
        QTest::newRow("no Undo yet") << u"paste"_s;
        QTest::newRow("an edit after the Undo") << u"paste, undo, type"_s;
        QTest::newRow("a new snapshot after the Undo") << u"paste, undo, delete"_s;
        QTest::newRow("the control's own undo") << u"paste into empty, undo"_s;
        QTest::newRow("another document's Undo") << u"paste, undo, new"_s;
    }
    void redoWithNothingToRedo() {
        QFETCH(QString, before);
        AppFixture app;
        if (!before.contains(u"empty"_s))
            app.text(1)->SetText(u"base"_s);
        clipboard()->setText(u"clip"_s);
        app.run("mnuPaste");
        if (before.contains(u"undo"_s))
            app.run("mnuUndo");
        if (before.endsWith(u"type"_s))
            QTest::keyClicks(app.text(1), u"x"_s);
        if (before.endsWith(u"delete"_s))
            app.run("mnuDelete");
        if (before.endsWith(u"new"_s))
            app.run("mnuNew");
        // Read only after the steps: in the row that ends in "new" the active document is the
        // second one, and it is this one that Redo must leave alone.
        const QString text = app.active()->Text1->Text();
        app.run("mnuRedo");
        QCOMPARE(app.active()->Text1->Text(), text);
        QCOMPARE(app.openCount(), before.endsWith(u"new"_s) ? 2 : 1);
    }

    void undoWithoutSnapshotAsksTheControl() {
        AppFixture app;
        // Paste into an empty document: the snapshot is the empty text, that is none.
        clipboard()->setText(u"clip"_s);
        app.run("mnuPaste");
        QVERIFY(UndoText[1].isEmpty());
        app.run("mnuUndo"); // the control undoes its latest edit: the paste
        QCOMPARE(app.text(1)->Text(), QString());
        app.run("mnuNew");
        QTest::keyClicks(app.text(2), u"abc"_s); // no snapshot was ever taken here
        // One Undo removes all three letters, because the control takes the unbroken typing as one
        // edit.
        app.run("mnuUndo");
        QCOMPARE(app.text(2)->Text(), QString());
    }

    void snapshotsBelongToTheirDocument() {
        AppFixture app;
        app.text(1)->SetText(u"one"_s);
        // With nothing selected, Delete takes a snapshot without changing the text. The later
        // SetText calls then move each document away from its snapshot.
        app.run("mnuDelete");
        app.run("mnuNew");
        app.text(2)->SetText(u"two"_s);
        app.run("mnuDelete");
        app.text(2)->SetText(u"changed"_s);
        app.doc(1)->showNormal();
        // The commands work on the active subwindow, so document 1 must be active again before
        // Undo; otherwise "two" would come back in document 2.
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        app.text(1)->SetText(u"other"_s);
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"one"_s);
        QCOMPARE(app.text(2)->Text(), u"changed"_s);
        QCOMPARE(UndoText[2], u"two"_s);
    }

    // The steps build on each other: each starts from the text and clipboard left by the one
    // before, so none can be moved or dropped alone. The text goes from "hello world" to "world",
    // "worldhello ", "hello " and "he ".
    void clipboardCommands() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"hello world"_s);
        clipboard()->setText(u"keep"_s);
        app.run("mnuCut"); // nothing selected: the clipboard is emptied, the text stays
        QCOMPARE(clipboard()->text(), QString());
        QCOMPARE(t->Text(), u"hello world"_s);
        QCOMPARE(UndoText[1], u"hello world"_s);

        // The start is set before the length, since setting the start ends an existing selection.
        // Six characters take in the space after "hello".
        t->SetSelStart(0);
        t->SetSelLength(6);
        app.run("mnuCut");
        QCOMPARE(clipboard()->text(), u"hello "_s);
        QCOMPARE(t->Text(), u"world"_s);
        t->SetSelStart(5);
        app.run("mnuPaste");
        QCOMPARE(t->Text(), u"worldhello "_s);

        t->SetSelStart(0);
        t->SetSelLength(5);
        app.run("mnuCopy");
        QCOMPARE(clipboard()->text(), u"world"_s);
        t->SetSelStart(1);
        app.run("mnuCopy"); // nothing selected: the empty text
        QCOMPARE(clipboard()->text(), QString());

        clipboard()->clear();
        t->SetSelStart(0);
        // The five selected characters are "world", so "hello " is what remains once the paste has
        // put nothing in their place.
        t->SetSelLength(5);
        app.run("mnuPaste"); // no text on the clipboard: the selection goes
        QCOMPARE(t->Text(), u"hello "_s);

        t->SetSelStart(2);
        app.run("mnuDelete"); // nothing selected: nothing removed
        QCOMPARE(t->Text(), u"hello "_s);
        // The three characters from offset 2 are "llo".
        t->SetSelLength(3);
        app.run("mnuDelete");
        QCOMPARE(t->Text(), u"he "_s);
    }

    void selectAllCoversLongTexts() {
        AppFixture app;
        app.run("mnuSelectAll");
        QCOMPARE(app.text(1)->SelLength(), qsizetype(0));
        // 40000 lies above 32767, the largest signed 16-bit number, so a length held in such a
        // type would fail here.
        app.text(1)->SetText(QString(40000, u'z'));
        app.run("mnuSelectAll");
        QCOMPARE(app.text(1)->SelStart(), qsizetype(0));
        QCOMPARE(app.text(1)->SelLength(), qsizetype(40000));
    }

    void commandsCreateADocumentWhenNoneIsOpen() {
        AppFixture app;
        // The fixture starts with document 1 open, which must be gone for the command to find
        // none. Its number is then free, and the new document takes it.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        clipboard()->setText(u"into a new document"_s);
        app.run("mnuPaste");
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        QCOMPARE(app.text(1)->Text(), u"into a new document"_s);
    }

    void namedFormats_data() {
        // The enum value travels as an int and is cast back to NamedFormat in the test body.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("english");
        QTest::newRow("Short Date") << int(NamedFormat::ShortDate) << u"12/22/26"_s;
        QTest::newRow("Medium Date") << int(NamedFormat::MediumDate) << u"22-Dec-26"_s;
        QTest::newRow("Long Date") << int(NamedFormat::LongDate) << u"Tuesday, December 22, 2026"_s;
        // The three time formats differ in more than length: Short Time uses the 24-hour clock,
        // Medium Time a zero-padded 12-hour one, and Long Time adds seconds but drops the padding
        // of the hour.
        QTest::newRow("Short Time") << int(NamedFormat::ShortTime) << u"21:05"_s;
        QTest::newRow("Medium Time") << int(NamedFormat::MediumTime) << u"09:05 PM"_s;
        QTest::newRow("Long Time") << int(NamedFormat::LongTime) << u"9:05:09 PM"_s;
    }
    void namedFormats() {
        QFETCH(int, format);
        QFETCH(QString, english);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(FormatNamed(Moment, NamedFormat(format), us), english);
        // Another locale gives its own words and order, never the English ones.
        const QLocale de(QLocale::German, QLocale::Germany);
        const QString german = FormatNamed(Moment, NamedFormat(format), de);
        QVERIFY(!german.isEmpty());
        // Only two formats are compared for their German content: the month name proves translated
        // words, the time proves the 24-hour clock without an AM/PM mark. For the others a
        // non-empty result is enough.
        if (format == int(NamedFormat::LongDate))
            QVERIFY2(german.contains(u"Dezember"_s), qPrintable(german));
        if (format == int(NamedFormat::LongTime))
            QCOMPARE(german, u"21:05:09"_s);
    }

    void insertReplacesTheSelection() {
        AppFixture app(fixedClock());
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"Date: XX."_s);
        t->SetSelStart(6);
        // Offset 6 and length 2 cover "XX". Medium Date puts nine characters there, so the caret
        // ends at 6 + 9 = 15, just before the full stop.
        t->SetSelLength(2);
        app.run("mnuInsertDateMedium");
        QCOMPARE(t->Text(), u"Date: 22-Dec-26."_s);
        QCOMPARE(t->SelStart(), qsizetype(15));
        app.run("mnuUndo");
        QCOMPARE(t->Text(), u"Date: XX."_s);
        t->SetSelStart(0);
        app.run("mnuInsertTimeShort");
        QCOMPARE(t->Text(), u"21:05Date: XX."_s);
    }

    void insertFileNameAndPath() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(u"abc"_s);
        t->SetSelStart(1);
        t->SetSelLength(1);
        app.run("mnuInsertFileName"); // untitled: the selection goes, the snapshot is taken
        QCOMPARE(t->Text(), u"ac"_s);
        QCOMPARE(UndoText[1], u"abc"_s);
        // Title and path are set by hand, so the document counts as named although the test writes
        // no file.
        DocFileTitle[1] = u"notes.txt"_s;
        DocFilePath[1] = FileName::fromPath(u"/home/u/notes.txt"_s);
        t->SetSelStart(2);
        // The caret is not moved between the two insertions. Each leaves it behind its own text,
        // so the path follows directly after the name.
        app.run("mnuInsertFileName");
        app.run("mnuInsertPathAndFile");
        QCOMPARE(t->Text(), u"acnotes.txt/home/u/notes.txt"_s);
    }
};

QUILLET_TEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"

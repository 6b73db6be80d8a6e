/*
 * Drives the text box through its public functions and through key, mouse, wheel and input-method
 * events, then compares text, caret, selection, signals, geometry and pixels with what is
 * expected. The first three tests use a bare TextBox; the later ones use one shown in a window,
 * since they need layout, focus or painting. Positions are UTF-16 code units counted from 0, so CR
 * LF and a surrogate pair take two each. Several tests make a round trip: setting the caret
 * scrolls it into view, and its rectangle must map back to the same position.
 */
#include "support/ShownTextBox.h"
#include "textbox/TextBox.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

using Fixture = ShownTextBox;

// Returns exactly `n` UTF-16 code units, not `n` whole characters. Controls, high surrogates and
// low surrogates each get one draw in six and the other half is any unit at all, so the
// troublesome units turn up far more often than in an even draw. A high surrogate followed by a
// low one forms a valid pair by chance.
QString randomString(QRandomGenerator& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        switch (rng.bounded(6)) {
        case 0:
            s += QChar(char16_t(rng.bounded(0x20))); // controls, CR, LF, NUL
            break;
        case 1:
            s += QChar(char16_t(0xD800 + rng.bounded(0x400))); // lone or paired surrogates
            break;
        case 2:
            s += QChar(char16_t(0xDC00 + rng.bounded(0x400)));
            break;
        default:
            s += QChar(char16_t(rng.bounded(0x10000)));
        }
    }
    return s;
}

} // namespace

class TestTextBox : public QObject {
    Q_OBJECT

private slots:
    void keepsTextExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("lone CR") << u"a\rb"_s;
        QTest::newRow("lone LF") << u"a\nb"_s;
        QTest::newRow("CR LF") << u"a\r\nb\r\n"_s;
        // Appended to itself this gives "\n\r\n\r", where a CR LF appears across the seam. The
        // four characters must still come back unchanged.
        QTest::newRow("LF CR") << u"\n\r"_s;
        QTest::newRow("NUL") << QString(QChar(0)) + u"x"_s + QChar(0);
        QTest::newRow("surrogate pair") << u"\U0001F600x"_s;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"a"_s;
        QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c"_s;
        QTest::newRow("tabs") << u"\ta\t\tb"_s;
    }
    void keepsTextExactly() {
        QFETCH(QString, text);
        TextBox box;
        box.SetText(text);
        QCOMPARE(box.Text(), text);
        // With the caret at the end and nothing selected, SetSelText appends, so the same row also
        // tests insertion.
        box.SetSelStart(box.length());
        box.SetSelText(text);
        QCOMPARE(box.Text(), text + text);
    }

    void keepsRandomTextExactly() {
        // A fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator rng(4242);
        TextBox box;
        for (int i = 0; i < 200; ++i) {
            const QString s = randomString(rng, rng.bounded(200));
            box.SetText(s);
            QCOMPARE(box.Text(), s);
            // Pieces assigned into the middle land exactly there.
            const QString piece = randomString(rng, 5);
            // The bound is exclusive, so adding 1 makes the very end a possible place, and an
            // empty text gives 0.
            const qsizetype at = rng.bounded(int(s.size()) + 1);
            box.SetSelStart(at);
            const qsizetype where = box.SelStart(); // moved off a surrogate half if need be
            box.SetSelText(piece);
            // The expected text is built with `where`, not `at`: a position inside a surrogate
            // pair is moved before the insertion happens.
            QCOMPARE(box.Text(), QString(s).insert(where, piece));
        }
    }

    void selectionPositions() {
        TextBox box;
        // Six characters: CR is at 2 and LF at 3. Positions past the end are cut to 6, negative
        // ones to 0, and a length of 99 from 1 is cut to the 5 that remain.
        box.SetText(u"ab\r\ncd"_s);
        box.SetSelStart(3); // between CR and LF: allowed when set
        QCOMPARE(box.SelStart(), qsizetype(3));
        QCOMPARE(box.SelLength(), qsizetype(0));
        box.SetSelStart(99);
        QCOMPARE(box.SelStart(), qsizetype(6));
        box.SetSelStart(1);
        box.SetSelLength(99);
        QCOMPARE(box.SelLength(), qsizetype(5));
        QCOMPARE(box.SelText(), u"b\r\ncd"_s);
        box.SetSelStart(-5);
        QCOMPARE(box.SelStart(), qsizetype(0));

        // Replacing the single "b" at 1 by three letters puts the caret at 1 + 3 = 4.
        box.SetSelStart(1);
        box.SetSelLength(1);
        box.SetSelText(u"XYZ"_s);
        QCOMPARE(box.Text(), u"aXYZ\r\ncd"_s);
        QCOMPARE(box.SelStart(), qsizetype(4)); // caret after the inserted text
        QCOMPARE(box.SelLength(), qsizetype(0));

        // The pair takes 1 and 2, with "b" at 3. A start inside the pair moves back to 1, while a
        // length that would end inside it grows to take in both halves, so asking for 1 selects 2
        // units.
        box.SetText(u"a\U0001F600b"_s);
        box.SetSelStart(2); // between the halves of a pair
        QCOMPARE(box.SelStart(), qsizetype(1));
        box.SetSelLength(1);
        QCOMPARE(box.SelText(), u"\U0001F600"_s);
    }

    // The count runs on through the whole test: 1 after the first text, still 1 after three
    // assignments that change nothing, 3 after two typed letters, 4 after "12345", and 6 after one
    // more letter and the snapshot put back.
    void changeIsRaisedOncePerRealChange() {
        Fixture f;
        QSignalSpy spy(f.box, &TextBox::Change);
        f.box->SetText(u"abc"_s);
        QCOMPARE(spy.count(), 1);
        f.box->SetText(u"abc"_s); // the same text again
        QCOMPARE(spy.count(), 1);
        f.box->SetSelStart(1);
        f.box->SetSelText(QString()); // nothing selected, nothing inserted
        QCOMPARE(spy.count(), 1);
        f.box->SetSelLength(1);
        f.box->SetSelText(u"b"_s); // the selection replaced by itself
        QCOMPARE(spy.count(), 1);
        QTest::keyClicks(f.box, u"xy"_s);
        QCOMPARE(spy.count(), 3);
        // Starts at -1 so that a handler that is not called cannot be mistaken for one that saw an
        // empty text.
        int seenInside = -1; // the handler sees the new text before the assignment returns
        connect(f.box, &TextBox::Change, f.box, [&] { seenInside = int(f.box->length()); });
        f.box->SetText(u"12345"_s);
        QCOMPARE(seenInside, 5);
        // A snapshot assigned back: nothing when it is the same text, one Change when not.
        const TextSnapshot before = f.box->Snapshot();
        f.box->SetText(before);
        QCOMPARE(spy.count(), 4);
        QTest::keyClicks(f.box, u"6"_s);
        f.box->SetText(before);
        QCOMPARE(spy.count(), 6);
        QCOMPARE(f.box->Text(), u"12345"_s);
    }

    // Return must insert CR LF, and Tab must insert a tab character instead of moving the focus
    // on.
    void typingAndEditingKeys() {
        Fixture f;
        QTest::keyClicks(f.box, u"ab"_s);
        QTest::keyClick(f.box, Qt::Key_Return);
        QTest::keyClick(f.box, Qt::Key_Tab);
        QTest::keyClicks(f.box, u"c"_s);
        QCOMPARE(f.box->Text(), u"ab\r\n\tc"_s);
        QTest::keyClick(f.box, Qt::Key_Backspace);
        QTest::keyClick(f.box, Qt::Key_Backspace);
        QTest::keyClick(f.box, Qt::Key_Backspace); // the CR LF pair goes as one
        QCOMPARE(f.box->Text(), u"ab"_s);

        // "one two" ends at 7, its CR LF takes 7 and 8, and "three" runs from 9 to the end at 14.
        // Home, Left and Right therefore step between 9 and 7, never stopping at 8.
        f.box->SetText(u"one two\r\nthree"_s);
        QTest::keyClick(f.box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.box->SelStart(), qsizetype(14));
        QTest::keyClick(f.box, Qt::Key_Home);
        QCOMPARE(f.box->SelStart(), qsizetype(9));
        QTest::keyClick(f.box, Qt::Key_Left); // over the whole line break
        QCOMPARE(f.box->SelStart(), qsizetype(7));
        QTest::keyClick(f.box, Qt::Key_Right);
        QCOMPARE(f.box->SelStart(), qsizetype(9));
        QTest::keyClick(f.box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(f.box, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.box->SelStart(), qsizetype(4)); // start of "two"
        // Extends from the word start at 4 to the line's end at 7; the line break is not taken in.
        QTest::keyClick(f.box, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(f.box->SelText(), u"two"_s);
        QTest::keyClick(f.box, Qt::Key_Down);
        // Lines count from 0. The caret is asked for directly because SelStart gives the start of
        // a selection, which need not be where the caret is.
        QCOMPARE(f.box->buffer().lineOf(f.box->caretPosition()), qsizetype(1));

        // The text is 3 units long, so End gives 3 and Left must jump to 1. Backspace from 3 takes
        // both halves at once.
        f.box->SetText(u"x\U0001F600"_s);
        QTest::keyClick(f.box, Qt::Key_End);
        QTest::keyClick(f.box, Qt::Key_Left); // never between the halves of a pair
        QCOMPARE(f.box->SelStart(), qsizetype(1));
        QTest::keyClick(f.box, Qt::Key_End);
        QTest::keyClick(f.box, Qt::Key_Backspace);
        QCOMPARE(f.box->Text(), u"x"_s);
    }

    // Keys that the menu owns are never acted on by the control itself.
    void menuKeysAreLeftAlone_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Del") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier);
        QTest::newRow("Shift+F1") << int(Qt::Key_F1) << int(Qt::ShiftModifier);
        QTest::newRow("Shift+Del") << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    }
    void menuKeysAreLeftAlone() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Fixture f;
        f.box->SetText(u"abc"_s);
        // With the caret between "a" and "b", a key that the control handled would show: Del would
        // take the "b", Ctrl+A would give a SelLength of 3, and a letter inserted in spite of Ctrl
        // would change the text.
        f.box->SetSelStart(1);
        QTest::keyClick(f.box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.box->Text(), u"abc"_s);
        QCOMPARE(f.box->SelStart(), qsizetype(1));
        QCOMPARE(f.box->SelLength(), qsizetype(0));
    }

    void shortcutWinsOverTheFocusedControl() {
        Fixture f;
        f.box->SetText(u"abc"_s);
        // Declared after the fixture, so it is destroyed first and leaves its parent window; the
        // window would otherwise delete an object that lives on the stack.
        QAction del(u"Delete"_s, &f.window);
        del.setShortcut(QKeySequence(Qt::Key_Delete));
        f.window.addAction(&del);
        QSignalSpy triggered(&del, &QAction::triggered);
        // Qt first offers a key to the focused widget as a ShortcutOverride event, and a widget
        // that accepts it keeps the shortcut from firing. One trigger and an untouched text show
        // that the box let the key go.
        QTest::keyClick(f.box, Qt::Key_Delete);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(f.box->Text(), u"abc"_s);
    }

    // There is one level of undo and it works as a toggle: a second Undo brings the edit back.
    // Three typed letters count as one edit, and SetSelText starts an edit of its own, so undoing
    // "XY" leaves "abc" alone.
    void ownUndoOfLatestEdit() {
        Fixture f;
        QTest::keyClicks(f.box, u"abc"_s);
        QVERIFY(f.box->CanUndo());
        f.box->Undo(); // the typing goes as one
        QCOMPARE(f.box->Text(), QString());
        f.box->Undo(); // and comes back
        QCOMPARE(f.box->Text(), u"abc"_s);
        f.box->SetSelStart(1);
        f.box->SetSelText(u"XY"_s);
        f.box->Undo();
        QCOMPARE(f.box->Text(), u"abc"_s);
        f.box->SetText(u"new"_s); // a new text has no edit to undo
        QVERIFY(!f.box->CanUndo());
    }

    void visualLinesAndTabs() {
        Fixture f;
        // The lines start at 0, 2, 4 and 7, after a lone CR, a lone LF and a CR LF. The line
        // height comes from the first two, and the others must be whole multiples of it with the
        // first line at y 0.
        f.box->SetText(u"a\rb\nc\r\nd"_s);
        const double lh = f.box->positionRect(2).y() - f.box->positionRect(0).y();
        QVERIFY(lh > 0);
        QCOMPARE(f.box->positionRect(4).y(), 2 * lh); // after the lone LF
        QCOMPARE(f.box->positionRect(7).y(), 3 * lh); // after CR LF
        // Position 5 is the end of "c", before its CR LF, and so still belongs to the third line.
        QCOMPARE(f.box->positionRect(5).y(), f.box->positionRect(4).y());

        // Position 2 follows the tab after "x" and position 6 follows the tab that opens the
        // second line.
        f.box->SetText(u"x\ty\r\n\tz"_s);
        // Text after a tab starts at the same tab stop on both lines.
        QCOMPARE(f.box->positionRect(2).x(), f.box->positionRect(6).x());
        QVERIFY(f.box->positionRect(2).x() > f.box->positionRect(1).x() + 10);
    }

    // Control characters take a visible box of their own, drawn with their name or code.
    void controlCharactersAreDrawnAsBoxes_data() {
        QTest::addColumn<char16_t>("c");
        QTest::newRow("SOH") << char16_t(0x01);
        QTest::newRow("DEL") << char16_t(0x7F);
        QTest::newRow("PAD 80") << char16_t(0x80);
        QTest::newRow("unassigned 81") << char16_t(0x81);
        QTest::newRow("unassigned 8D") << char16_t(0x8D);
        QTest::newRow("unassigned 8F") << char16_t(0x8F);
        QTest::newRow("unassigned 90") << char16_t(0x90);
        QTest::newRow("unassigned 9D") << char16_t(0x9D);
        QTest::newRow("APC 9F") << char16_t(0x9F);
    }
    void controlCharactersAreDrawnAsBoxes() {
        QFETCH(char16_t, c);
        Fixture f;
        // Gives an image of the character's cell alone: the span between the caret positions
        // before and after it, less one pixel on either side to keep out the neighbours' ink.
        const auto cell = [&](char16_t ch) {
            f.box->SetText(u"a"_s + QChar(ch) + u"b"_s);
            const QRectF r = f.box->positionRect(1).united(f.box->positionRect(2));
            return f.box->viewport()->grab(r.toAlignedRect().adjusted(1, 0, -1, 0)).toImage();
        };
        const QImage img = cell(c);
        QVERIFY2(img.width() >= 8, qPrintable(QString::number(img.width())));
        const QRgb base = f.box->palette().color(QPalette::Base).rgb();
        // Counts pixels that differ from the background. Two upright sides one pixel wide give 2 ×
        // height, so passing needs more than that.
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += img.pixel(x, y) != base;
        QVERIFY2(ink > 2 * img.height(), qPrintable(QString::number(ink))); // two sides at least
        // Each character shows its own name, not a shared sign.
        QVERIFY(cell(c) != cell(c == 0x9F ? 0x9E : c + 1));
    }

    // Plain ASCII is measured several characters at a time: one other character anywhere in a
    // run must still be measured as itself, so widths add up wherever it stands.
    void widthsAddUpWhereverACharacterStands_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("unit separator (a control)") << 0x1F;
        QTest::newRow("space") << 0x20;
        QTest::newRow("tilde") << 0x7E;
        QTest::newRow("DEL (a control)") << 0x7F;
        QTest::newRow("unassigned 81 (a control)") << 0x81;
        QTest::newRow("e acute") << 0xE9;
        QTest::newRow("Greek alpha") << 0x3B1;
    }
    void widthsAddUpWhereverACharacterStands() {
        QFETCH(int, code);
        Fixture f;
        f.window.resize(3000, 300);
        const QString c = QString(QChar(char16_t(code)));
        // The distance from position 0 to the end of the line; subtracting the start cancels any
        // margin or scrolling.
        auto width = [&](const QString& line) {
            f.box->SetText(line);
            return f.box->positionRect(line.size()).x() - f.box->positionRect(0).x();
        };
        const double alone = width(c);
        // Moves the character through 21 offsets, so it stands at the start, in the middle and at
        // the end of a group of characters measured together. For k = 3 the line is three b, the
        // character and 19 d, and its width must equal the three parts measured separately, within
        // rounding.
        for (int k = 0; k <= 20; ++k) {
            const QString before(k, u'b'), after(19, u'd');
            const double parts = width(before) + alone + width(after);
            const double whole = width(before + c + after);
            QVERIFY2(std::abs(whole - parts) < 0.01,
                     qPrintable(u"at %1: %2 against %3"_s.arg(k).arg(whole).arg(parts)));
        }
    }

    // A long line is measured from its plain ASCII start in large steps, then run by run from
    // the first other character: positions along it, and its end, add up as those of short
    // lines do, wherever that character stands and whatever it is.
    void longLineMeasuresAsItsParts_data() {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("code");
        QTest::newRow("all plain") << 4 << -1 << 0;
        QTest::newRow("e acute in the first step") << 4 << 100 << 0xE9;
        QTest::newRow("e acute in the second step") << 4 << 2050 << 0xE9;
        QTest::newRow("a control after several steps") << 4 << 7000 << 0x1F;
        QTest::newRow("Greek alpha near the end") << 4 << 9990 << 0x3B1;
        // Long enough to be measured on several threads.
        QTest::newRow("very long, all plain") << 500 << -1 << 0;
        QTest::newRow("very long, e acute in the middle") << 500 << 600000 << 0xE9;
    }
    void longLineMeasuresAsItsParts() {
        QFETCH(int, parts);
        QFETCH(int, at);
        QFETCH(int, code);
        Fixture f;
        f.window.resize(3000, 300);
        // Replaces the box's text before measuring, so the box has to be given the whole line
        // again before the scroll range and the carets are checked.
        auto x = [&](const QString& line, qsizetype pos) {
            f.box->SetText(line);
            return f.box->positionRect(pos).x() - f.box->positionRect(0).x();
        };
        // Parts shorter than a long line, each measured by the walk alone.
        constexpr qsizetype Part = 2500;
        QString line;
        // Each piece repeats one letter and its neighbour uses the next, so widths differ along
        // the line and a position taken from the wrong place gives a wrong sum.
        for (int i = 0; i < parts; ++i)
            line += QString(Part, QChar(u'a' + i % 26));
        if (at >= 0)
            line[at] = QChar(char16_t(code));
        double sum = 0;
        // The pieces are cut after the special character is placed, so it is measured in its own
        // piece as well: index 7000 falls in the third piece at offset 2000.
        for (qsizetype from = 0; from < line.size(); from += Part) {
            const QString part = line.mid(from, Part);
            sum += x(part, part.size());
        }
        const double whole = x(line, line.size());
        QVERIFY2(std::abs(whole - sum) < 0.05,
                 qPrintable(u"%1 against %2"_s.arg(whole).arg(sum)));
        f.box->SetText(line);
        // The scroll range and the visible width together must reach the line's end, or its last
        // characters could not be scrolled into view.
        QVERIFY(f.box->horizontalScrollBar()->maximum() + f.box->viewport()->width() >= whole);
        // The checks fall at 2048, just past the middle and one before the end. SetSelStart
        // scrolls to the caret, and a hit test at the caret's centre must give the same position
        // back.
        for (qsizetype pos : {qsizetype(2048), line.size() / 2 + 1, line.size() - 1}) {
            f.box->SetSelStart(pos);
            QCOMPARE(f.box->positionAt(f.box->caretRect().center()), pos);
        }
    }

    // An edit of many lines widens the scroll range to its longest line, wherever it stands,
    // as assigning the same text does.
    void insertionOfManyLinesWidensToItsLongestLine() {
        QString many;
        for (int i = 0; i < 1000; ++i)
            many += (i == 500 ? QString(400, u'w') : u"x"_s) + u"\r\n"_s;
        Fixture pasted, assigned;
        pasted.box->SetSelText(many);
        assigned.box->SetText(many);
        const int range = pasted.box->horizontalScrollBar()->maximum();
        // Two ranges of 0 would also compare equal, so the range is first shown to be wide.
        QVERIFY(range > 1000);
        QCOMPARE(range, assigned.box->horizontalScrollBar()->maximum());
    }

    void longLineShowsItsEnd() {
        Fixture f;
        const QString line(500000, u'0');
        f.box->SetText(line + u"\r\nshort"_s);
        QScrollBar* h = f.box->horizontalScrollBar();
        QVERIFY(h->maximum() > 100000);
        // Position 500,000 lies before the CR LF and so still belongs to the long line. Coming
        // from the start of the text, the view has to scroll sideways to show it.
        f.box->SetSelStart(line.size()); // end of the long line
        const QRectF caret = f.box->caretRect();
        QVERIFY2(caret.x() >= 0 && caret.x() <= f.box->viewport()->width(),
                 qPrintable(QString::number(caret.x())));
        QCOMPARE(f.box->positionAt(caret.center()), line.size());
        // Typing there keeps the text and the caret in view.
        QTest::keyClicks(f.box, u"1"_s);
        QCOMPARE(f.box->Text(), line + u"1\r\nshort"_s);
        QVERIFY(f.box->caretRect().x() <= f.box->viewport()->width());
        // The middle of the line is reachable by position too.
        f.box->SetSelStart(250000);
        QCOMPARE(f.box->positionAt(f.box->caretRect().center()), qsizetype(250000));
    }

    // Raised once for each move of the caret or the anchor, however it was moved, and never
    // when both stay where they were.
    void selectionChangedOnEveryMove() {
        Fixture f;
        TextBox* b = f.box;
        QSignalSpy spy(b, &TextBox::selectionChanged);
        // Runs one step and returns how often the signal came during it alone. The steps build on
        // each other, so their order matters.
        auto moves = [&](auto&& step) {
            spy.clear();
            step();
            return spy.count();
        };
        QCOMPARE(moves([&] { b->SetText(u"hello world"_s); }), 0); // the caret stays at 0
        QCOMPARE(moves([&] { b->SetSelStart(2); }), 1);
        QCOMPARE(moves([&] { b->SetSelStart(2); }), 0);
        QCOMPARE(moves([&] { b->SetSelLength(3); }), 1);
        QCOMPARE(moves([&] { b->SetSelLength(3); }), 0);
        // The selection is 2 to 5 and the caret is already at 5, so only the anchor moves; that
        // too has to raise the signal once.
        QCOMPARE(moves([&] { QTest::keyClick(b, Qt::Key_Right); }), 1); // to the selection's end
        QCOMPARE(moves([&] { QTest::keyClick(b, Qt::Key_X); }), 1);
        QCOMPARE(moves([&] { b->Undo(); }), 1);
        QCOMPARE(moves([&] { b->SetSelText(u"abc"_s); }), 1);
        // By now the text is "helloabc world", so "world" starts at 9.
        const QPoint inWorld = b->positionRect(9).center().toPoint();
        // Only asks for at least one signal: a double click begins with an ordinary press, which
        // may move the caret before the word is selected.
        QVERIFY(moves([&] { QTest::mouseDClick(b->viewport(), Qt::LeftButton, {}, inWorld); }));
        QCOMPARE(b->SelText(), u"world"_s);
        // The old selection, 9 to 14, cannot stand in a text of five characters, so the assignment
        // has to move it.
        QCOMPARE(moves([&] { b->SetText(u"other"_s); }), 1);
    }

    void mouseClickDragAndDoubleClick() {
        Fixture f;
        f.box->SetText(u"hello world\r\nsecond line"_s);
        QWidget* vp = f.box->viewport();
        const QPoint inWorld = f.box->positionRect(8).center().toPoint();
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, inWorld);
        QCOMPARE(f.box->SelText(), u"world"_s);
        // Two pixels left of the first caret position is still a click in the line and must give
        // 0. It also sets the anchor from which the Shift click then extends to 5.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier,
                          f.box->positionRect(0).center().toPoint() - QPoint(2, 0));
        QCOMPARE(f.box->SelStart(), qsizetype(0));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier,
                          f.box->positionRect(5).topLeft().toPoint() + QPoint(0, 3));
        QCOMPARE(f.box->SelText(), u"hello"_s);
    }

    void dragAutoScrollsAndShiftWheelGoesSideways() {
        Fixture f;
        QString text;
        // 200 lines of 300 letters give room to scroll both down and sideways.
        for (int i = 0; i < 200; ++i)
            text += QString(300, QChar(u'a' + i % 26)) + u"\r\n"_s;
        f.box->SetText(text);
        QWidget* vp = f.box->viewport();
        QScrollBar* v = f.box->verticalScrollBar();
        QScrollBar* h = f.box->horizontalScrollBar();
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // A move has no button of its own but must report the left one as held, or it is not a
        // drag. The point is 30 pixels below the viewport.
        QMouseEvent below(QEvent::MouseMove, QPointF(20, vp->height() + 30),
                          vp->mapToGlobal(QPointF(20, vp->height() + 30)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &below);
        // The move is sent once, so any further scrolling must come from the box itself while this
        // macro runs the event loop.
        QTRY_VERIFY(v->value() > 3); // keeps scrolling while the mouse is held below
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(20, vp->height() - 2));
        // 302 is a line's 300 letters plus CR LF: the selection has to follow the scrolling over
        // more than three lines.
        QVERIFY(f.box->SelLength() > 3 * 302);
        const int stopped = v->value();

        const int before = h->value();
        // One wheel notch down. With Shift it must raise the horizontal value and leave the
        // vertical one where the drag ended.
        QWheelEvent wheel(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(vp, &wheel);
        QVERIFY(h->value() > before);
        QCOMPARE(v->value(), stopped);
    }

    void selectionStaysVisibleWithoutFocus() {
        Fixture f;
        f.box->SetText(u"selected text"_s);
        f.box->SetSelStart(0);
        f.box->SetSelLength(8);
        QLineEdit other(&f.window);
        other.show();
        // Takes the focus away from the box, which the next line confirms.
        other.setFocus();
        QVERIFY(!f.box->hasFocus());
        const QImage img = f.box->viewport()->grab().toImage();
        // The colour comes from the Active group, so the selection must look the same without
        // focus and not switch to the inactive highlight.
        const QRgb hl = f.box->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        // Counts along a row near the top of the line, above most ink, where the selected cells
        // show the plain highlight.
        int highlighted = 0;
        for (int x = 0; x < img.width(); ++x)
            highlighted += img.pixel(x, int(f.box->positionRect(0).top()) + 1) == hl;
        QVERIFY2(highlighted > 20, qPrintable(QString::number(highlighted)));
    }

    // The text and its background are drawn in the palette's colours, also after the palette
    // changes while the control is shown, until a colour is chosen for the text.
    void coloursFollowThePaletteUntilChosen() {
        Fixture f;
        f.box->SetText(u"|||| MMMM llll WWWW"_s);
        const QPalette original = QApplication::palette();
        // Looks for exact colours in the rows of the first line. Blended pixels at the edges of
        // antialiased glyphs do not count, so the text needs strokes with a solid core. The
        // background must fill more than one row's worth of pixels.
        const auto shows = [&](const QColor& ink, const QColor& base) {
            const QImage img = f.box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int inked = 0, background = 0;
            for (int y = 0; y < int(f.box->positionRect(0).bottom()); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    inked += img.pixel(x, y) == ink.rgb();
                    background += img.pixel(x, y) == base.rgb();
                }
            return inked > 10 && background > img.width();
        };
        QVERIFY(shows(original.color(QPalette::Text), original.color(QPalette::Base)));
        QPalette dark = original;
        dark.setColor(QPalette::Text, QColor(250, 250, 120));
        dark.setColor(QPalette::Base, QColor(10, 10, 40));
        QApplication::setPalette(dark); // reaches the widgets through the event loop
        QTRY_COMPARE(f.box->ForeColor(), QColor(250, 250, 120));
        QVERIFY(shows(QColor(250, 250, 120), QColor(10, 10, 40)));
        // From here the text colour no longer follows the palette. The wait below therefore
        // watches Base, which still does, before checking that the text stayed red.
        f.box->SetForeColor(QColor(200, 0, 0));
        QApplication::setPalette(original);
        QTRY_COMPARE(f.box->palette().color(QPalette::Base), original.color(QPalette::Base));
        QVERIFY(f.box->ForeColorChosen());
        QVERIFY(shows(QColor(200, 0, 0), original.color(QPalette::Base)));
    }

    // An edit repaints only part of the viewport where it can: what is on screen afterwards must
    // still be what a full paint draws. Each case starts from a painted selection, then edits
    // with a key (`key` not 0) or with replaceRange.
    void screenMatchesAFullPaintAfterAnEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QPoint>("scrolledTo"); // the scroll bars before the edit, unless null
        const QString three = u"first line\r\nsecond line\r\nthird line"_s;
        QTest::newRow("typing at a line's end")
            << three << 23 << 0 << int(Qt::Key_X) << 0 << 0 << QString() << QPoint();
        QTest::newRow("typing over a selection in the line")
            << three << 12 << 6 << int(Qt::Key_X) << 0 << 0 << QString() << QPoint();
        // Takes 6 to 16, "line", the CR LF and "seco", so two lines become one and the line below
        // moves up.
        QTest::newRow("typing over a selection across lines")
            << three << 6 << 10 << int(Qt::Key_X) << 0 << 0 << QString() << QPoint();
        QTest::newRow("Enter splits a line")
            << three << 15 << 0 << int(Qt::Key_Return) << 0 << 0 << QString() << QPoint();
        QTest::newRow("Backspace joins two lines")
            << three << 12 << 0 << int(Qt::Key_Backspace) << 0 << 0 << QString() << QPoint();
        // "first" stays selected in the first line while the replaced part, 30 to 35, is in the
        // third.
        QTest::newRow("an edit in one line while another is selected")
            << three << 0 << 5 << 0 << 30 << 5 << u"3rd"_s << QPoint();
        QTest::newRow("an edit in the line the caret is leaving")
            << three << 3 << 0 << 0 << 18 << 0 << u"!"_s << QPoint();
        // A scroll position of (0, 0) is a null QPoint and would leave the bars alone, so the view
        // is moved to 1 instead.
        QTest::newRow("typing that scrolls sideways")
            << QString(200, u'w') + u"\r\nnext"_s << 200 << 0 << int(Qt::Key_X) << 0 << 0
            << QString() << QPoint(1, 0); // the caret far right of the view
        // The dots below Arabic letters reach into the next line's row.
        const QString arabic =
            u"top\r\n\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\r\nbottom"_s;
        QTest::newRow("typing inside right-to-left text")
            << arabic << 11 << 0 << int(Qt::Key_X) << 0 << 0 << QString() << QPoint();
        QTest::newRow("Backspace inside right-to-left text")
            << arabic << 13 << 0 << int(Qt::Key_Backspace) << 0 << 0 << QString() << QPoint();
        QString many;
        for (int i = 0; i < 100; ++i)
            many += u"line %1\r\n"_s.arg(i);
        // The caret is in the first line, and scrolling to 80 leaves that line above the view when
        // the key arrives.
        QTest::newRow("typing on a line scrolled out of view")
            << many << 2 << 0 << int(Qt::Key_X) << 0 << 0 << QString() << QPoint(0, 80);
    }
    void screenMatchesAFullPaintAfterAnEdit() {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(int, pos);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(QPoint, scrolledTo);
        Fixture f;
        f.box->SetText(text);
        f.box->SetSelStart(selStart);
        f.box->SetSelLength(selLength);
        // The bars are set after the selection, because moving the caret scrolls the view to it
        // and would undo them.
        if (!scrolledTo.isNull()) {
            f.box->horizontalScrollBar()->setValue(scrolledTo.x());
            f.box->verticalScrollBar()->setValue(scrolledTo.y());
        }
        // Lets the first paint finish before the edit. A full paint still pending would cover the
        // whole viewport and hide an area that the edit forgot to repaint.
        QApplication::processEvents();
        if (key)
            QTest::keyClick(f.box, Qt::Key(key));
        else
            f.box->replaceRange(pos, removed, inserted);
        QApplication::processEvents();
        QWidget* vp = f.box->viewport();
        // What the window shows now, not a new rendering of it.
        const QRect onScreen(vp->mapTo(&f.window, QPoint(0, 0)), vp->size());
        // Reads the pixels the window already shows, while grab() below has the viewport paint
        // itself afresh. Text left behind by a partial repaint appears only in the first image.
        const QImage shown = f.window.screen()
                                 ->grabWindow(f.window.winId(), onScreen.x(), onScreen.y(),
                                              onScreen.width(), onScreen.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage full = vp->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), full.size());
        QVERIFY(shown == full);
    }

    void inputMethodPreeditAndCommit() {
        Fixture f;
        f.box->SetText(u"ab"_s);
        f.box->SetSelStart(1);
        QInputMethodEvent preedit(u"ko"_s, {});
        QApplication::sendEvent(f.box, &preedit);
        QCOMPARE(f.box->Text(), u"ab"_s); // pre-edit is shown, not inserted
        // Carries no pre-edit text, so it ends the composition as well as inserting the commit
        // string at the caret. The caret then stands at 1 + 1 = 2.
        QInputMethodEvent commit;
        commit.setCommitString(u"\u00e9"_s);
        QApplication::sendEvent(f.box, &commit);
        QCOMPARE(f.box->Text(), u"a\u00e9b"_s);
        // Called through QWidget, where the function is public; as it is virtual, the box's own
        // version still answers.
        QCOMPARE(static_cast<QWidget*>(f.box)->inputMethodQuery(Qt::ImSurroundingText).toString(),
                 u"a\u00e9b"_s);
        QCOMPARE(static_cast<QWidget*>(f.box)->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    }

    void noContextMenu() {
        Fixture f;
        f.box->SetText(u"abc"_s);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(f.box->viewport(), &e);
        // An open menu may be a child of the window or have no parent at all, so both the window's
        // children and the application's top-level widgets are searched.
        const auto menus = f.window.findChildren<QMenu*>();
        QVERIFY(std::none_of(menus.begin(), menus.end(), [](QMenu* m) { return m->isVisible(); }));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMenu*>(w) || !w->isVisible());
    }

    void accessibleText() {
        Fixture f;
        f.box->SetText(u"hello\r\nworld"_s);
        f.box->SetSelStart(7);
        f.box->SetSelLength(5);
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.box);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        // Counts 5 + 2 + 5: CR and LF are two characters here as well, so these offsets equal the
        // box's own positions.
        QCOMPARE(text->characterCount(), 12);
        QCOMPARE(text->text(0, 5), u"hello"_s);
        // SetSelLength leaves the caret at the selection's end, 7 + 5 = 12. The end offset of the
        // selection is exclusive.
        QCOMPARE(text->cursorPosition(), 12);
        int a = -1, b = -1;
        text->selection(0, &a, &b);
        QCOMPARE(a, 7);
        QCOMPARE(b, 12);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it.
QUILLET_TEST_MAIN(TestTextBox)
#include "tst_textbox.moc"

// Word wrap: where lines are cut into rows, the caret moving by row, the gutter and the scroll
// bar counting rows, and edits and resizes cutting again as a fresh wrap would.
#include "support/ShownTextBox.h"
#include "textbox/LineNumberGutter.h"
#include "textbox/TextBox.h"
#include "support/TestMain.h"

#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

constexpr int Margin = 3; // the control's margins either side of the text

// A shown box in a fixed-pitch font, wrapping, its rows holding `columns` characters.
struct WrapFixture : ShownTextBox {
    explicit WrapFixture(int columns) {
        QFont font(u"DejaVu Sans Mono"_s);
        font.setPixelSize(14);
        box->setFont(font);
        ViewOptions v = box->viewOptions();
        v.wordWrap = true;
        box->setViewOptions(v);
        setColumns(columns);
    }
    double columnWidth() const { return box->metrics().advance(u'x'); }
    void setColumns(int columns) {
        const int want = int(std::ceil(2 * Margin + 1 + (columns + 0.5) * columnWidth()));
        window.resize(window.width() + want - box->viewport()->width(), window.height());
        QTRY_COMPARE(box->viewport()->width(), want);
    }
    qsizetype visibleRows() const {
        return qsizetype(box->viewport()->height() / box->metrics().lineHeight());
    }
};

// The positions in [from, to] where a new row starts, told by the caret's rectangle.
QList<qsizetype> rowStarts(TextBox* box, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0)
        to = box->length();
    QList<qsizetype> starts{from};
    double y = box->positionRect(from).y();
    for (qsizetype pos = from + 1; pos <= to; ++pos) {
        const double py = box->positionRect(pos).y();
        if (py != y)
            starts << pos;
        y = py;
    }
    return starts;
}

LineNumberGutter* gutter(TextBox* box) {
    return box->findChild<LineNumberGutter*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TestTextBoxWrap : public QObject {
    Q_OBJECT

private slots:
    // Rows of ten columns: cut after the last space that fits, else anywhere; a line break
    // never makes a row of its own, and the characters stay as they were.
    void wrapPositions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("starts");
        QTest::newRow("fits") << u"abcdefghij"_s << QList<qsizetype>{0};
        QTest::newRow("after the space that fits, which hangs")
            << u"aaaa bbbb cccc"_s << QList<qsizetype>{0, 10};
        QTest::newRow("after an earlier space") << u"aa bbbbbbbbbb"_s << QList<qsizetype>{0, 3};
        QTest::newRow("spaces at the edge hang") << u"aaaaaaaaaa  b"_s << QList<qsizetype>{0, 11};
        QTest::newRow("no space: anywhere") << u"abcdefghijklmnopqrstuvwxy"_s
                                            << QList<qsizetype>{0, 10, 20};
        QTest::newRow("a tab is a place to break") << u"\tabcdefghij"_s << QList<qsizetype>{0, 1};
        QTest::newRow("tabs wider than the row") << u"\t\t\t"_s << QList<qsizetype>{0, 1, 2};
        QTest::newRow("CR LF right at the edge") << u"abcdefghij\r\nklm"_s
                                                 << QList<qsizetype>{0, 12};
        QTest::newRow("CR LF after the edge") << u"abcdefghijk\r\nl"_s
                                              << QList<qsizetype>{0, 10, 13};
        QTest::newRow("lone CR and LF end lines") << u"abcdefghijkl\rm\nn"_s
                                                  << QList<qsizetype>{0, 10, 13, 15};
        QTest::newRow("empty lines") << u"\r\n\r\n"_s << QList<qsizetype>{0, 2, 4};
    }
    void wrapPositions() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, starts);
        WrapFixture f(10);
        f.box->SetText(text);
        QCOMPARE(rowStarts(f.box), starts);
        QCOMPARE(f.box->Text(), text);
    }

    // A surrogate pair is one character: never two rows, wherever the edge falls.
    void surrogatePairsAreNeverSplit_data() {
        QTest::addColumn<QString>("text");
        const QString face = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("pairs only") << face.repeated(40);
        QTest::newRow("after an odd count") << u"abc"_s + face.repeated(40);
        QTest::newRow("mathematical letters") << QString::fromUcs4(U"\U0001D400\U0001D401").repeated(20);
    }
    void surrogatePairsAreNeverSplit() {
        QFETCH(QString, text);
        WrapFixture f(10);
        f.box->SetText(text);
        const QList<qsizetype> starts = rowStarts(f.box);
        QVERIFY2(starts.size() > 2, qPrintable(QString::number(starts.size())));
        for (qsizetype s : starts)
            QVERIFY2(s == 0 || !text[s].isLowSurrogate(), qPrintable(QString::number(s)));
    }

    // A right-to-left line is cut by its own layout: at word boundaries, each row within the
    // width, every character kept.
    void rightToLeftWrapsAsTheLayoutShapesIt() {
        WrapFixture f(12);
        const QString text = u"שלום עולם "_s.repeated(6) + u"סוף"_s;
        f.box->SetText(text);
        const QList<qsizetype> starts = rowStarts(f.box);
        QVERIFY2(starts.size() >= 4, qPrintable(QString::number(starts.size())));
        for (qsizetype s : starts.mid(1))
            QCOMPARE(text[s - 1], u' ');
        for (qsizetype pos = 0; pos <= text.size(); ++pos) {
            const QRectF r = f.box->positionRect(pos);
            QVERIFY(r.x() >= 0 && r.x() <= f.box->viewport()->width());
        }
        // Every row is drawn, and each row's caret places lead back to their own positions.
        for (qsizetype s : starts) {
            const QRectF r = f.box->positionRect(s + 1);
            QCOMPARE(f.box->positionAt(r.center()), s + 1);
        }
        QCOMPARE(f.box->Text(), text);
    }

    // Home, End, Up and Down move by visual row; Left and Right by character as before.
    void caretMovesByVisualRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Rows: "aaaa bbbb " [0, 10), "cccc dddd " [10, 20), "ee" [20, 22); then "f".
        QTest::newRow("Home on the second row") << int(Qt::Key_Home) << 13 << 10;
        QTest::newRow("End stays before the hanging space") << int(Qt::Key_End) << 2 << 9;
        QTest::newRow("End of the line's last row") << int(Qt::Key_End) << 20 << 22;
        QTest::newRow("Down keeps the column") << int(Qt::Key_Down) << 2 << 12;
        QTest::newRow("Down to a shorter row") << int(Qt::Key_Down) << 17 << 22;
        QTest::newRow("Down into the next line") << int(Qt::Key_Down) << 21 << 25;
        QTest::newRow("Up keeps the column") << int(Qt::Key_Up) << 13 << 3;
        QTest::newRow("Up from the next line") << int(Qt::Key_Up) << 24 << 20;
        QTest::newRow("Right crosses the row's edge") << int(Qt::Key_Right) << 9 << 10;
        QTest::newRow("Left crosses it back") << int(Qt::Key_Left) << 10 << 9;
    }
    void caretMovesByVisualRow() {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        WrapFixture f(10);
        f.box->SetText(u"aaaa bbbb cccc dddd ee\r\nf"_s);
        QCOMPARE(rowStarts(f.box), (QList<qsizetype>{0, 10, 20, 24}));
        f.box->SetSelStart(from);
        QTest::keyClick(f.box, Qt::Key(key));
        QCOMPARE(f.box->SelStart(), qsizetype(to));
        QCOMPARE(f.box->SelLength(), qsizetype(0));
    }

    // Turning wrap on or off moves nothing: the selection and the text stay, and off again the
    // view is drawn exactly as before.
    void toggleKeepsSelectionAndPlainView() {
        const QString text = u"aaaa bbbb cccc dddd eeee ffff gggg hhhh\r\nf"_s;
        WrapFixture f(30);
        ViewOptions v = f.box->viewOptions();
        v.wordWrap = false;
        f.box->setViewOptions(v);
        f.box->SetText(text);
        f.box->SetSelStart(12);
        f.box->SetSelLength(5);
        const QImage before = f.box->viewport()->grab().toImage();
        v.wordWrap = true;
        f.box->setViewOptions(v);
        QCOMPARE(f.box->SelStart(), qsizetype(12));
        QCOMPARE(f.box->SelLength(), qsizetype(5));
        QCOMPARE(f.box->positionRect(32).y(), f.box->metrics().lineHeight());
        QVERIFY(!f.box->horizontalScrollBar()->isVisible());
        QVERIFY(f.box->viewport()->grab().toImage() != before);
        v.wordWrap = false;
        f.box->setViewOptions(v);
        QCOMPARE(f.box->Text(), text);
        QCOMPARE(f.box->SelStart(), qsizetype(12));
        QVERIFY(f.box->viewport()->grab().toImage() == before);
    }

    // A number on each line's first row only, for every kind of line end.
    void gutterNumbersFirstRowsOnly() {
        WrapFixture f(10);
        f.box->SetText(u"aaaa bbbb cccc\r\nd\re\nabcdefghijklmnopqrstu"_s);
        ViewOptions v = f.box->viewOptions();
        v.lineNumbers = true;
        f.box->setViewOptions(v);
        f.setColumns(10); // the gutter took room from the text
        const double lh = f.box->metrics().lineHeight();
        const auto numbers = gutter(f.box)->numbers();
        using Shown = std::pair<double, qsizetype>;
        QCOMPARE(numbers, (std::vector<Shown>{{0, 1}, {2 * lh, 2}, {3 * lh, 3}, {4 * lh, 4}}));
    }

    // The vertical bar counts rows: estimated from the lengths first, exact once the lines
    // have been cut in the background; the caret is kept in view by rows.
    void scrollBarCountsRows() {
        WrapFixture f(10);
        // Each line looks one row long but its three tabs take three rows.
        f.box->SetText(u"\t\t\t\r\n"_s.repeated(200));
        const int rows = 200 * 3 + 1;
        QTRY_COMPARE(f.box->verticalScrollBar()->maximum(), int(rows - f.visibleRows()));
        f.box->SetSelStart(f.box->length());
        const QRectF caret = f.box->caretRect();
        QVERIFY(caret.top() >= 0 && caret.bottom() <= f.box->viewport()->height());
        QCOMPARE(f.box->verticalScrollBar()->value(), f.box->verticalScrollBar()->maximum());
        f.box->verticalScrollBar()->setValue(4);
        const auto shown = f.box->visibleRows();
        QCOMPARE(shown.front().line, qsizetype(1));
        QVERIFY(!shown.front().firstOfLine);
        QCOMPARE(f.box->positionAt(QPointF(Margin + 1, 1)), qsizetype(6));
    }

    // An edit in a long line cuts its rows again from just before the edit: the rows are the
    // same as those of the same text wrapped afresh.
    void editsAndResizesWrapAsAFreshWrap_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::newRow("a word") << u"lengthy "_s << 0;
        QTest::newRow("a space joins rows") << u" "_s << 0;
        QTest::newRow("deleting") << QString() << 7;
        QTest::newRow("a break splits the line") << u"\r"_s << 0;
    }
    void editsAndResizesWrapAsAFreshWrap() {
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QString line;
        for (int i = 0; line.size() < 20000; ++i)
            line += u"w"_s + QString::number(i % 997) + (i % 5 ? u" "_s : u"-"_s);
        WrapFixture f(30);
        f.box->SetText(line);
        f.box->SetSelStart(10000);
        QTest::keyClicks(f.box, typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(f.box, Qt::Key_Backspace);
        const qsizetype caret = f.box->SelStart();
        WrapFixture fresh(30);
        fresh.box->SetText(f.box->Text());
        fresh.box->SetSelStart(caret);
        QCOMPARE(rowStarts(f.box, caret - 400, caret + 400),
                 rowStarts(fresh.box, caret - 400, caret + 400));
        // Narrower, each wraps again; the caret's row stays in view.
        f.setColumns(17);
        fresh.setColumns(17);
        const QRectF r = f.box->caretRect();
        QVERIFY(r.top() >= 0 && r.bottom() <= f.box->viewport()->height());
        QCOMPARE(rowStarts(f.box, caret - 400, caret + 400),
                 rowStarts(fresh.box, caret - 400, caret + 400));
    }

    // A match of the open search is marked across the rows it spans, and only what is shown
    // of a long line is searched.
    void matchesAcrossRows() {
        WrapFixture f(10);
        f.box->SetText(u"aaaa bbbb cccc"_s + u"x"_s.repeated(100000));
        std::vector<std::pair<qsizetype, qsizetype>> asked;
        f.box->setMatchFinder(
            [&](const TextSnapshot&, qsizetype from, qsizetype to) {
                asked.emplace_back(from, to);
                std::vector<MatchHighlights::Range> found;
                if (from <= 5 && 5 < to)
                    found.emplace_back(5, 7); // "bbbb cc"
                return found;
            },
            7);
        const QImage img = f.box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb match = MatchHighlights::color(f.box->palette()).rgb();
        for (qsizetype i = 0; i < 14; ++i) {
            const QRectF c = f.box->characterRect(i);
            const QRgb at = img.pixel(int(c.center().x()), int(c.top()) + 1);
            QVERIFY2((at == match) == (i >= 5 && i < 12), qPrintable(QString::number(i)));
        }
        for (const auto& [from, to] : asked)
            QVERIFY2(to - from < 2000, qPrintable(u"asked for %1 to %2"_s.arg(from).arg(to)));
        f.box->setMatchFinder({});
    }

    // The far end of a long line without spaces: shown, clicked and typed at.
    void endOfALongLine() {
        WrapFixture f(50);
        const QString text = u"01"_s.repeated(100000) + u"0"_s; // rows of 50, and one more
        f.box->SetText(text);
        f.box->SetSelStart(f.box->length());
        const QRectF r = f.box->caretRect();
        QVERIFY(r.top() >= 0 && r.bottom() <= f.box->viewport()->height());
        QCOMPARE(f.box->positionAt(r.center()), f.box->length());
        QTest::keyClick(f.box, Qt::Key_Home);
        QCOMPARE(f.box->SelStart(), qsizetype(200000));
        QTest::keyClicks(f.box, u"x"_s);
        QCOMPARE(f.box->Text(), text.left(200000) + u"x0"_s);
        QTRY_COMPARE(f.box->verticalScrollBar()->maximum(), int(4001 - f.visibleRows()));
    }
};

QUILLET_TEST_MAIN(TestTextBoxWrap)
#include "tst_textboxwrap.moc"

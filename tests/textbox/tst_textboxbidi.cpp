#include "support/TestMain.h"
#include "support/ShownTextBox.h"
#include "textbox/MatchHighlights.h"
#include "textbox/TextBox.h"
#include "textbox/VisualRuns.h"

#include <QApplication>
#include <QGlyphRun>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <limits>
#include <map>
#include <tuple>
#include <vector>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

// The shown box, in a wider window.
struct Fixture : ShownTextBox {
    Fixture() : ShownTextBox(QSize(600, 300)) {}
};

// Qt's own layout of one line in the control's font, shaped as right-to-left scripts need,
// left-aligned as the control's lines are.
struct Reference {
    QTextLayout layout;
    Reference(const QString& line, QFont font) : layout(line) {
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() & ~QFont::PreferNoShaping));
        layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
    QTextLine line() const { return layout.lineAt(0); }
};

const QString Arabic = u"\u0645\u0631\u062D\u0628\u0627"_s; // five letters
const QString Hebrew = u"\u05E9\u05DC\u05D5\u05DD"_s;       // four letters

// Left-to-right words, exactly `n` characters of them.
QString filler(qsizetype n) {
    QString s;
    while (s.size() < n)
        s += u"lorem ipsum dolor "_s;
    return s.left(n);
}

QString repeated(const QString& s, int times) {
    QString r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

// Right-to-left words, exactly `n` characters of them.
QString arabicWords(qsizetype n) {
    QString s;
    while (s.size() < n)
        s += Arabic + u" "_s;
    return s.left(n);
}

QString hebrewWords(qsizetype n) {
    QString s;
    while (s.size() < n)
        s += Hebrew + u" "_s;
    return s.left(n);
}

// The edges of a character as drawn, measured from the line's left end: independent of where
// the view is scrolled to.
std::pair<double, double> drawnEdges(TextBox* box, qsizetype pos) {
    const QRectF r = box->characterRect(pos);
    const double hs = box->horizontalScrollBar()->value();
    return {r.left() + hs, r.right() + hs};
}

// How many pixels of the first row inside `r` have the highlight colour.
int highlighted(const QImage& img, const QRectF& r, QRgb hl) {
    int n = 0;
    for (int x = int(r.left()) + 1; x < int(r.right()); ++x)
        n += img.pixel(x, int(r.top()) + 1) == hl;
    return n;
}

} // namespace

class TestTextBoxBidi : public QObject {
    Q_OBJECT

private slots:
    void mixedLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("right-to-left word in a left-to-right line")
            << u"abc "_s + Arabic + u" def"_s << 0;
        QTest::newRow("left-to-right word in a right-to-left line")
            << Arabic + u" abc "_s + Arabic << 0;
        QTest::newRow("Hebrew with digits") << Hebrew + u" 123 "_s + Hebrew << 0;
        QTest::newRow("brackets") << u"x ("_s + Hebrew + u") y"_s << 0;
        QTest::newRow("second line, between left-to-right lines")
            << u"plain line\r\n"_s + Arabic + u" xyz "_s + Hebrew + u"\r\nplain again"_s << 1;
        QTest::newRow("after a lone LF") << u"ab\n"_s + Hebrew + u" cd"_s << 1;
    }

    // Caret positions, hit-testing and character boxes of lines holding right-to-left text
    // are Qt's layout of the line; positions stay logical.
    void mixedLines() {
        QFETCH(QString, text);
        QFETCH(int, line);
        Fixture f;
        f.box->SetText(text);
        const qsizetype start = f.box->buffer().lineStart(line);
        const qsizetype end = f.box->buffer().lineContentEnd(line);
        const Reference ref(
            text.mid(start, end - start),
            static_cast<QWidget*>(f.box)->inputMethodQuery(Qt::ImFont).value<QFont>());
        const QTextLine l = ref.line();
        // Where the reference's x = 0 lies in the viewport.
        const double origin = f.box->positionRect(start).x() - l.cursorToX(0);
        const double y = f.box->positionRect(start).center().y();
        for (qsizetype pos = start; pos <= end; ++pos) {
            const int rel = int(pos - start);
            QCOMPARE(f.box->positionRect(pos).x(), origin + l.cursorToX(rel));
            if (pos < end) {
                QRectF glyphs;
                for (const QGlyphRun& run : l.glyphRuns(rel, 1))
                    glyphs |= run.boundingRect();
                const QRectF box = f.box->characterRect(pos);
                QCOMPARE(box.left(), origin + glyphs.left());
                QCOMPARE(box.right(), origin + glyphs.right());
            }
        }
        // A click puts the caret at the caret place nearest to it, as the caret is drawn; where
        // the direction changes, one position has two places and is taken at the one drawn.
        for (double x = -4; x < l.naturalTextWidth() + 8; x += 1.5) {
            const QPointF click(origin + x, y);
            const double drawn = f.box->positionRect(f.box->positionAt(click)).x();
            for (qsizetype pos = start; pos <= end; ++pos)
                if (ref.layout.isValidCursorPosition(int(pos - start)))
                    QVERIFY2(std::abs(drawn - click.x()) <=
                                 std::abs(f.box->positionRect(pos).x() - click.x()) + 0.01,
                             qPrintable(u"click at %1: caret drawn at %2, but %3 is at %4"_s
                                            .arg(click.x())
                                            .arg(drawn)
                                            .arg(pos)
                                            .arg(f.box->positionRect(pos).x())));
        }

        // The arrow keys step through the text in its logical order.
        f.box->SetSelStart(start);
        QTest::keyClick(f.box, Qt::Key_Right);
        QCOMPARE(f.box->SelStart(), start + 1);
        QTest::keyClick(f.box, Qt::Key_End);
        QCOMPARE(f.box->SelStart(), end);
    }

    void longLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");       // where the right-to-left text starts
        QTest::addColumn<int>("span");     // and how long it is
        QTest::addColumn<QString>("word"); // the right-to-left word at `at`
        const QString words = Arabic + u" "_s + Arabic + u" abc "_s + Hebrew;
        QTest::newRow("at the start") << words + u" "_s + filler(5000) << 0 << int(words.size())
                                      << Arabic;
        QTest::newRow("in the middle, Hebrew with digits")
            << filler(3000) + Hebrew + u" 123 "_s + Hebrew + u" "_s + filler(3000) << 3000
            << int(2 * Hebrew.size() + 5) << Hebrew;
        // Runs are cut after about 256 characters: these words straddle the first cut.
        const QString phrase = repeated(Arabic + u" "_s, 6);
        QTest::newRow("across a run's edge")
            << filler(250) + phrase + filler(4800) << 250 << int(phrase.size()) << Arabic;
        QTest::newRow("across a checkpoint")
            << filler(2040) + phrase + filler(3000) << 2040 << int(phrase.size()) << Arabic;
        QTest::newRow("just long enough")
            << filler(4090) + Arabic + u" x"_s << 4090 << int(Arabic.size()) << Arabic;
        // A line of Arabic and Latin words, as typed in the benchmark.
        const QString mixed = repeated(Arabic + u" abc "_s, 500);
        QTest::newRow("a right-to-left line")
            << mixed << int(250 * (Arabic.size() + 5)) << int(Arabic.size() + 5) << Arabic;
    }

    // A line of 4,096 characters or more is laid out run by run: a run holding right-to-left
    // text reads right to left, its letters joined, and its carets, clicks, character boxes and
    // selection agree with what is drawn, as in a short line.
    void longLines() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, span);
        QFETCH(QString, word);
        QVERIFY(text.size() >= 4096);
        Fixture f;
        f.box->SetText(text);
        const QFont font =
            static_cast<QWidget*>(f.box)->inputMethodQuery(Qt::ImFont).value<QFont>();
        auto check = [&](qsizetype at) {
            f.box->SetSelStart(at + span); // brings the words into view
            // The word's letters as Qt shapes the word alone: the same boxes, right to left.
            const Reference ref(u" "_s + word + u" "_s, font);
            for (qsizetype i = 0; i < word.size(); ++i) {
                QRectF glyphs;
                for (const QGlyphRun& run : ref.line().glyphRuns(int(i + 1), 1))
                    glyphs |= run.boundingRect();
                const QRectF box = f.box->characterRect(at + i);
                QCOMPARE(box.width(), glyphs.width());
                if (i > 0)
                    QVERIFY2(box.right() <= f.box->characterRect(at + i - 1).left() + 0.5,
                             "the word is not drawn right to left");
            }
            const qsizetype a = std::max<qsizetype>(0, at - 3), b = at + span + 3;
            // The character named at the centre of a character's box is that character.
            for (qsizetype pos = a; pos < b; ++pos)
                QCOMPARE(f.box->characterAt(f.box->characterRect(pos).center()), pos);
            // A click puts the caret at the nearest of the places where carets are drawn.
            const double y = f.box->positionRect(at).center().y();
            double left = std::numeric_limits<double>::max(), right = -left;
            for (qsizetype pos = a; pos <= b; ++pos) {
                left = std::min(left, f.box->positionRect(pos).x());
                right = std::max(right, f.box->positionRect(pos).x());
            }
            for (double x = left + 0.5; x < right; x += 1.5) {
                const qsizetype got = f.box->positionAt(QPointF(x, y));
                const double drawn = f.box->positionRect(got).x();
                for (qsizetype pos = a; pos <= b; ++pos)
                    QVERIFY2(std::abs(drawn - x) <= std::abs(f.box->positionRect(pos).x() - x) + 0.01,
                             qPrintable(u"click at %1: caret %2 drawn at %3, but %4 is at %5"_s
                                            .arg(x)
                                            .arg(got)
                                            .arg(drawn)
                                            .arg(pos)
                                            .arg(f.box->positionRect(pos).x())));
            }
            // The selection is drawn over the letters selected.
            f.box->SetSelStart(at);
            f.box->SetSelLength(2);
            const QImage img = f.box->viewport()->grab().toImage();
            const QRgb hl = f.box->palette().color(QPalette::Active, QPalette::Highlight).rgb();
            QVERIFY(f.box->viewport()->rect().contains(f.box->characterRect(at).toRect()));
            QVERIFY(highlighted(img, f.box->characterRect(at), hl) > 0);
            QVERIFY(highlighted(img, f.box->characterRect(at + 1), hl) > 0);
            QCOMPARE(highlighted(img, f.box->characterRect(at + 3), hl), 0);
            // The arrow keys keep the logical order.
            f.box->SetSelStart(at);
            QTest::keyClick(f.box, Qt::Key_Right);
            QCOMPARE(f.box->SelStart(), at + 1);
        };
        check(at);
        if (QTest::currentTestFailed())
            return;
        // An edit before the words moves them and the cuts between runs: all still agree.
        f.box->SetSelStart(0);
        QTest::keyClick(f.box, Qt::Key_X);
        check(at + 1);
    }

    void visualOrder_data() {
        QTest::addColumn<std::vector<int>>("levels");
        QTest::addColumn<std::vector<size_t>>("order");
        QTest::newRow("left to right") << std::vector<int>{0, 0, 0} << std::vector<size_t>{0, 1, 2};
        QTest::newRow("right to left") << std::vector<int>{1, 1, 1} << std::vector<size_t>{2, 1, 0};
        QTest::newRow("embedded right to left")
            << std::vector<int>{0, 1, 1, 0} << std::vector<size_t>{0, 2, 1, 3};
        QTest::newRow("embedded left to right")
            << std::vector<int>{1, 2, 2, 1, 1} << std::vector<size_t>{4, 3, 1, 2, 0};
        QTest::newRow("two embeddings apart")
            << std::vector<int>{0, 1, 0, 1, 1} << std::vector<size_t>{0, 1, 2, 4, 3};
        QTest::newRow("nested") << std::vector<int>{0, 1, 2, 2, 1, 0}
                                << std::vector<size_t>{0, 4, 2, 3, 1, 5};
    }

    // The runs of a line are drawn in the order of the bidirectional algorithm's last rule.
    void visualOrder() {
        QFETCH(std::vector<int>, levels);
        QFETCH(std::vector<size_t>, order);
        QCOMPARE(TextControl::visualOrder(levels), order);
    }

    void longLinesInVisualOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // the stretch read against the line's first direction,
        QTest::addColumn<int>("to");   // or the whole line
        QTest::addColumn<bool>("rightToLeft"); // how the stretch reads
        QTest::addColumn<bool>("wrap");
        for (const bool wrap : {false, true}) {
            const char* how = wrap ? "wrapped" : "unwrapped";
            const QString arabic = arabicWords(6000), hebrew = hebrewWords(5000);
            QTest::addRow("all Arabic, %s", how) << arabic << 0 << int(arabic.size()) << true << wrap;
            QTest::addRow("all Hebrew, %s", how) << hebrew << 0 << int(hebrew.size()) << true << wrap;
            // Longer than a run: the stretch's runs in reverse order, the text either side
            // where the line's direction puts it.
            const QString latin = filler(300) + u" "_s;
            const QString stretch = arabicWords(900) + Arabic;
            QTest::addRow("Arabic within a left-to-right line, %s", how)
                << latin + stretch + u" "_s + filler(4000) << int(latin.size())
                << int(latin.size() + stretch.size()) << true << wrap;
            const QString rtlStart = arabicWords(300) + u" "_s;
            const QString ltr = filler(900) + u"x"_s;
            QTest::addRow("Latin within a right-to-left line, %s", how)
                << rtlStart + ltr + u" "_s + arabicWords(4000) << int(rtlStart.size())
                << int(rtlStart.size() + ltr.size()) << false << wrap;
        }
    }

    // A line of 4,096 characters or more reads as a short line does: its runs are drawn in
    // visual order, with word wrap per row. Carets, clicks, characters and the selection follow
    // what is drawn, across the cuts between runs too, and after edits.
    void longLinesInVisualOrder() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, wrap);
        QVERIFY(text.size() >= 4096);
        Fixture f;
        if (wrap) {
            ViewOptions v;
            v.wordWrap = true;
            f.box->setViewOptions(v);
        }
        f.box->SetText(text);
        const bool lineRtl = text.isRightToLeft();
        const double y0 = f.box->characterRect(0).y();
        QCOMPARE(f.box->characterRect(from + 600).y() > y0, wrap);
        auto checkOrder = [&] {
            // Within the stretch, each character is drawn on the side its direction gives.
            for (qsizetype i = from; i + 1 < to; ++i) {
                const double row = f.box->characterRect(i).y();
                if (f.box->characterRect(i + 1).y() != row ||
                    (text[i + 1] == u' ' && f.box->characterRect(i + 2).y() != row))
                    continue; // a row's end, and the space that ends a row, drawn at its end
                const auto [l0, r0] = drawnEdges(f.box, i);
                const auto [l1, r1] = drawnEdges(f.box, i + 1);
                QVERIFY2(rightToLeft ? r1 <= l0 + 0.5 : l1 >= r0 - 0.5,
                         qPrintable(u"%1 is drawn at %2..%3, %4 at %5..%6"_s.arg(i)
                                        .arg(l0).arg(r0).arg(i + 1).arg(l1).arg(r1)));
            }
            if (wrap || from == 0)
                return;
            // The text before the stretch lies where the line begins, the text after beyond it.
            double left = std::numeric_limits<double>::max(), right = -left;
            for (qsizetype i = from; i < to; ++i) {
                left = std::min(left, drawnEdges(f.box, i).first);
                right = std::max(right, drawnEdges(f.box, i).second);
            }
            for (qsizetype i = from - 20; i < from - 1; ++i)
                QVERIFY(lineRtl ? drawnEdges(f.box, i).first >= right - 0.5
                                : drawnEdges(f.box, i).second <= left + 0.5);
            for (qsizetype i = to + 1; i < to + 20; ++i)
                QVERIFY(lineRtl ? drawnEdges(f.box, i).second <= left + 0.5
                                : drawnEdges(f.box, i).first >= right - 0.5);
        };
        checkOrder();
        if (QTest::currentTestFailed())
            return;
        if (!wrap) {
            // The line begins at its reading side: at the right of a right-to-left line.
            f.box->SetSelStart(0);
            const QRectF first = f.box->characterRect(0);
            QCOMPARE(first.y(), y0);
            if (lineRtl)
                QVERIFY(drawnEdges(f.box, 0).second >=
                        f.box->horizontalScrollBar()->maximum() + f.box->viewport()->width() - 8);
            else
                QVERIFY(drawnEdges(f.box, 0).first <= 8);
        }

        // Around the first cut between runs (after about 256 characters) and one further on:
        // a click puts the caret at the nearest place where a caret is drawn, and the character
        // named at the centre of a character's box is that character.
        for (const qsizetype at : {qsizetype(256), qsizetype(from + 600)}) {
            f.box->SetSelStart(at);
            const QRect view = f.box->viewport()->rect();
            const qsizetype a = at - 40, b = at + 40;
            const double y = f.box->positionRect(at).center().y();
            std::vector<qsizetype> shown;
            for (qsizetype pos = a; pos <= b; ++pos)
                if (f.box->positionRect(pos).center().y() == y &&
                    view.contains(f.box->positionRect(pos).center().toPoint()))
                    shown.push_back(pos);
            QVERIFY(shown.size() > 40);
            for (const qsizetype pos : shown)
                if (pos < b)
                    QCOMPARE(f.box->characterAt(f.box->characterRect(pos).center()), pos);
            double left = std::numeric_limits<double>::max(), right = -left;
            for (const qsizetype pos : shown) {
                left = std::min(left, f.box->positionRect(pos).x());
                right = std::max(right, f.box->positionRect(pos).x());
            }
            for (double x = left + 0.5; x < right; x += 1.5) {
                const qsizetype got = f.box->positionAt(QPointF(x, y));
                const double drawn = f.box->positionRect(got).x();
                for (const qsizetype pos : shown)
                    QVERIFY2(std::abs(drawn - x) <=
                                 std::abs(f.box->positionRect(pos).x() - x) + 0.01,
                             qPrintable(u"click at %1: caret %2 drawn at %3, but %4 is at %5"_s
                                            .arg(x).arg(got).arg(drawn).arg(pos)
                                            .arg(f.box->positionRect(pos).x())));
            }
        }

        // A selection across the first cut highlights exactly the characters selected, and a
        // match there is marked over exactly its characters: only the pixels can tell.
        auto expectFilled = [&](QRgb colour, qsizetype a, qsizetype b, const char* what) {
            const QImage img = f.box->viewport()->grab().toImage().convertToFormat(
                QImage::Format_RGB32);
            for (qsizetype pos = a - 10; pos < b + 10; ++pos) {
                const QRectF box = f.box->characterRect(pos);
                if (box.width() < 3 || !f.box->viewport()->rect().contains(box.toRect()))
                    continue;
                // Any pixel of the box inside its edges: a narrow glyph may cover one row.
                int n = 0;
                for (int y = int(box.top()) + 1; y < int(box.bottom()) - 1; ++y)
                    n += highlighted(img, box.translated(0, y - int(box.top())), colour);
                QVERIFY2((n > 0) == (pos >= a && pos < b),
                         qPrintable(u"%1 %2 %3"_s.arg(pos)
                                        .arg(QLatin1StringView(n > 0 ? "is" : "is not"))
                                        .arg(QLatin1StringView(what))));
            }
        };
        f.box->SetSelStart(240);
        f.box->SetSelLength(32);
        expectFilled(f.box->palette().color(QPalette::Active, QPalette::Highlight).rgb(), 240, 272,
                     "selected");
        if (QTest::currentTestFailed())
            return;
        f.box->SetSelStart(250);
        f.box->setMatchFinder(
            [](const TextSnapshot&, qsizetype from, qsizetype to) {
                std::vector<MatchHighlights::Range> found;
                if (from <= 250 && to > 250)
                    found.emplace_back(250, 12);
                return found;
            },
            12);
        expectFilled(MatchHighlights::color(f.box->palette()).rgb(), 250, 262, "marked");
        f.box->setMatchFinder({});
        if (QTest::currentTestFailed())
            return;

        // Edits near a cut and far from it: the line is drawn as the same text set afresh.
        struct Edit {
            qsizetype pos;
            qsizetype removed;
            QString inserted;
        };
        // A mark typed after the space where the first run ends joins the space's cluster: that
        // run ends further on.
        for (const Edit& e : {Edit{258, 0, u"\u064E"_s}, Edit{255, 0, u"xyz "_s},
                              Edit{258, 3, Hebrew + u" "_s},
                              Edit{from + 400, 0, u"abc "_s + Hebrew}, Edit{3000, 5, {}}}) {
            f.box->SetSelStart(e.pos);
            f.box->SetSelLength(e.removed);
            if (e.inserted.isEmpty())
                QTest::keyClick(f.box, Qt::Key_Backspace);
            else if (e.inserted.toLatin1().contains('?'))
                f.box->replaceRange(e.pos, e.removed, e.inserted); // no key here types these
            else
                QTest::keyClicks(f.box, e.inserted);
            ShownTextBox fresh(QSize(600, 300));
            fresh.box->setViewOptions(f.box->viewOptions());
            fresh.box->SetText(f.box->Text());
            for (qsizetype i = 0; i < f.box->length(); i += 7)
                QCOMPARE(drawnEdges(f.box, i), drawnEdges(fresh.box, i));
        }
    }

    void directionFoundAnywhere_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("at");         // where the letter is put
        QTest::addColumn<QString>("letter"); // none: the line reads left to right
        QTest::addColumn<int>("otherAt");    // where a character of neither direction is, or -1
        const QString alef = u"\u05D0"_s;
        const QString phoenician = u"\U00010900"_s; // right to left, a surrogate pair
        // A long line is measured in steps of 2,048 characters; over a million characters, in
        // parts of 128 steps side by side, below step by step until one is not plain ASCII. The
        // rest is read in blocks of 64K characters.
        const int parallel = (4 << 20) + 100, serial = (512 << 10) + 100;
        const int part = 128 * 2048;
        QTest::newRow("none") << parallel << 0 << QString() << -1;
        QTest::newRow("at the start") << parallel << 0 << alef << -1;
        QTest::newRow("in the middle") << parallel << parallel / 2 + 7 << alef << -1;
        QTest::newRow("at the end") << parallel << parallel - 1 << alef << -1;
        QTest::newRow("at a part's start") << parallel << part << alef << -1;
        QTest::newRow("at a part's end") << parallel << part - 1 << alef << -1;
        QTest::newRow("a pair across a step's edge") << parallel << 2047 << phoenician << -1;
        QTest::newRow("a pair across a block's edge") << parallel << 65535 << phoenician << -1;
        QTest::newRow("a pair across a part's edge") << parallel << part - 1 << phoenician << -1;
        QTest::newRow("a pair across the last step's edge")
            << parallel << (4 << 20) - 1 << phoenician << -1;
        QTest::newRow("after another character") << parallel << (3 << 20) << alef << 100;
        QTest::newRow("shorter line, in the middle") << serial << serial / 2 << alef << -1;
        QTest::newRow("shorter line, a pair across a step's edge")
            << serial << 4095 << phoenician << -1;
        QTest::newRow("shorter line, after another character")
            << serial << serial - 50 << alef << 5000;
        // Read from the character before the step after the other one, 6,143.
        QTest::newRow("shorter line, a pair across a block's edge after another character")
            << serial << 6143 + 65536 - 1 << phoenician << 5000;
        QTest::newRow("shorter line, a pair at its end")
            << serial << serial - 2 << phoenician << -1;
    }

    // A single right-to-left letter anywhere in a long line of neutral characters makes the line
    // read right to left: it is found wherever it lies, a surrogate pair across any edge too.
    void directionFoundAnywhere() {
        QFETCH(int, length);
        QFETCH(int, at);
        QFETCH(QString, letter);
        QFETCH(int, otherAt);
        QString text(length, u'.');
        text.replace(at, letter.size(), letter);
        if (otherAt >= 0)
            text[otherAt] = u'\u00D7'; // the multiplication sign
        Fixture f;
        f.box->SetText(text);
        // Two dots away from the letter, runs apart: the first is drawn right of the second in
        // a line that reads right to left.
        const qsizetype dot = at > 5000 ? 0 : length - 5000;
        const bool rightToLeft =
            f.box->characterRect(dot).x() > f.box->characterRect(dot + 4096).x();
        QCOMPARE(rightToLeft, !letter.isEmpty());
    }

    void wrappedRightToLeftRowsAlignRight_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("latinWords"); // left-to-right words in the middle
        QTest::newRow("short line, laid out whole") << 45 << 0;
        QTest::newRow("short line with left-to-right words") << 45 << 20;
        QTest::newRow("long line, each row laid out by itself") << 1200 << 0;
        QTest::newRow("long line with rows of left-to-right words") << 1200 << 120;
    }

    // With Word Wrap, every row of a right-to-left paragraph reads from the right edge, its
    // last and shorter row too, a row of left-to-right words alone as well; its line end is
    // drawn where the text ends, on the left. Words of different lengths, so that rows of
    // left-aligned text would end apart on the right.
    void wrappedRightToLeftRowsAlignRight() {
        QFETCH(int, words);
        QFETCH(int, latinWords);
        Fixture f;
        ViewOptions v;
        v.wordWrap = true;
        v.whiteSpace = true;
        f.box->setViewOptions(v);
        const QString letters = u"\u05E9\u05DC\u05D5\u05DD\u05D0\u05D1\u05D2"_s; // Hebrew
        QStringList list;
        for (int i = 0; i < words; ++i)
            list << letters.left(1 + i % 7);
        for (int i = 0; i < latinWords; ++i)
            list.insert(words / 2, u"abcdefg"_s.left(1 + i % 7));
        const QString text = list.join(u' ') + u"\r\n"_s;
        QCOMPARE(text.size() >= 4096, words > 1000);
        f.box->SetText(text);
        const qsizetype end = text.size() - 2;
        QVERIFY2(f.box->characterRect(end - 1).y() > f.box->characterRect(0).y(), "no rows");
        // The right edge of each row's text, and the caret at the line's end.
        std::map<double, double> rowRight; // by the row's y
        for (qsizetype i = 0; i < end; ++i) {
            if (text[i] == u' ')
                continue;
            const QRectF c = f.box->characterRect(i);
            double& right = rowRight.try_emplace(c.y(), c.right()).first->second;
            right = std::max(right, c.right());
        }
        QVERIFY(rowRight.size() >= 3);
        const double right = rowRight.begin()->second;
        int row = 0;
        for (const auto& [y, r] : rowRight) {
            ++row;
            QVERIFY2(std::abs(r - right) < 2,
                     qPrintable(u"row %1 ends at x %2, not %3"_s.arg(row).arg(r).arg(right)));
        }
        const QRectF last = f.box->characterRect(end - 1);
        QVERIFY2(f.box->positionRect(end).x() <= last.left() + 1, "the line ends on the left");
        // The line end's mark, in a colour nothing else draws in, there too.
        QPalette pal = f.box->palette();
        pal.setColor(QPalette::PlaceholderText, Qt::red);
        f.box->setPalette(pal);
        f.box->SetSelStart(text.size()); // the last row in view
        const QRectF at = f.box->positionRect(end);
        const QImage img = f.box->viewport()->grab().toImage();
        int marked = 0;
        for (int y = int(at.top()); y < int(at.bottom()); ++y)
            for (int x = std::max(0, int(at.x() - at.height())); x < int(at.x()); ++x)
                marked += qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 100;
        QVERIFY2(marked > 0, "no line-end mark beside the text's end");
    }

    // Clicking a letter of a right-to-left word puts the caret beside that letter, and the
    // selection is drawn over the letters selected, wherever the layout put them.
    void clickAndSelectionInRightToLeftWord() {
        Fixture f;
        const QString text = u"abc "_s + Arabic + u" def"_s;
        f.box->SetText(text);
        // The second Arabic letter (position 5) is drawn right of the third (position 6).
        const QRectF second = f.box->characterRect(5), third = f.box->characterRect(6);
        QVERIFY2(second.left() > third.left(), "the Arabic word is not drawn right to left");
        QTest::mouseClick(f.box->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(second.right()) - 1, int(second.center().y())));
        QCOMPARE(f.box->SelStart(), qsizetype(5)); // before it, on its right side

        f.box->SetSelStart(4);
        f.box->SetSelLength(2); // the first two letters, the rightmost
        const QImage img = f.box->viewport()->grab().toImage();
        const QRgb hl = f.box->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        auto highlighted = [&](const QRectF& r) {
            int n = 0;
            for (int x = int(r.left()) + 1; x < int(r.right()); ++x)
                n += img.pixel(x, int(r.top()) + 1) == hl;
            return n;
        };
        QVERIFY(highlighted(f.box->characterRect(4)) > 0);
        QVERIFY(highlighted(f.box->characterRect(5)) > 0);
        QCOMPARE(highlighted(f.box->characterRect(7)), 0);
        QCOMPARE(highlighted(f.box->characterRect(1)), 0);
    }
};

QUILLET_TEST_MAIN(TestTextBoxBidi)

#include "tst_textboxbidi.moc"

/*
 * Checks that text found by a match finder gets its own background in the text box, beneath the
 * selection, and that the finder is asked about little more than what is on screen. A test shows a
 * box, hands it a closure made by Finder, then renders the viewport and compares single pixels
 * with palette colours. The ranges the box asks about collect in Finder::asked, and the tests on
 * long text check their bounds there.
 */
#include "support/ShownTextBox.h"
#include "support/TestMain.h"

#include <QImage>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using Range = TextControl::MatchHighlights::Range;

namespace {

const QString Arabic = u"\u0645\u0631\u062D\u0628\u0627"_s; // five letters, joined
const QString Hebrew = u"\u05E9\u05DC\u05D5\u05DD"_s;       // four letters

// Every occurrence of `what` that begins in the part asked for; records what was asked.
struct Finder {
    QString what;
    // Half-open ranges in the order the box asked for them; nothing clears them, so they cover
    // every call since the finder was handed over.
    std::vector<std::pair<qsizetype, qsizetype>> asked;
    // The closure keeps a pointer to this object, so the Finder must stay alive and in place for
    // as long as the box may call it.
    TextControl::MatchHighlights::Finder make() {
        return [this](const TextControl::TextSnapshot& text, qsizetype from, qsizetype to) {
            asked.emplace_back(from, to);
            std::vector<Range> found;
            const QString s = text.toString();
            // A match counts when it starts in [from, to), even if it ends beyond `to`. The search
            // resumes after the match just found, so matches do not overlap. `what` must not be
            // empty, or the step would be zero and the loop endless.
            for (qsizetype at = s.indexOf(what, from); at >= 0 && at < to;
                 at = s.indexOf(what, at + what.size()))
                found.emplace_back(at, what.size());
            return found;
        };
    }
};

// The background at character `pos`: sampled at the top of its cell, above any glyph's ink.
QRgb backgroundAt(ShownTextBox& f, qsizetype pos) {
    const QRectF c = f.box->characterRect(pos);
    // RGB32 pixels are opaque, so they compare equal to QColor::rgb(). Viewport coordinates index
    // the image unscaled, which holds at a device pixel ratio of 1, and the character must be in
    // view.
    const QImage img = f.box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return img.pixel(int(c.center().x()), int(c.top()) + 1);
}

} // namespace

class TestMatchHighlights : public QObject {
    Q_OBJECT

private slots:
    void marksMatchesUnderTheSelection_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("marks"); // per character: m match, s selected, . neither
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::newRow("on every line") << u"ab xab\r\nab"_s << u"ab"_s << u"mm..mm..mm"_s << 0 << 0;
        // Character 0 is both matched and selected and must show the selection's colour; character
        // 1 is matched only.
        QTest::newRow("the selection over a match") << u"ab ab"_s << u"ab"_s << u"sm.mm"_s << 0
                                                    << 1;
        QTest::newRow("none") << u"abc"_s << u"x"_s << u"..."_s << 0 << 0;
        // Right-to-left letters are drawn by their line's own layout, in visual order.
        QTest::newRow("Hebrew, inside words") << Hebrew + u" "_s + Hebrew << Hebrew.mid(1, 2)
                                              << u".mm...mm."_s << 0 << 0;
        QTest::newRow("Arabic, inside a joined word")
            << u"ab "_s + Arabic + u" "_s + Arabic << Arabic.mid(1, 3) << u"....mmm...mmm."_s
            << 0 << 0;
        QTest::newRow("the selection over a match, right to left")
            << Hebrew + u" "_s + Hebrew << Hebrew << u"smmm.mmmm"_s << 0 << 1;
        // The match covers 2 to 5: "c", the space and the first two Hebrew letters. On screen it
        // falls into two pieces, because the Hebrew run is laid out from the right.
        QTest::newRow("mixed, a match across the change of direction")
            << u"abc "_s + Hebrew + u" xyz"_s << u"c "_s + Hebrew.left(2) << u"..mmmm......"_s
            << 0 << 0;
        // Here `marks` is far shorter than the text. The test loops over `marks`, so only the
        // start of the line is sampled and the long tail just makes the line long.
        QTest::newRow("a long line, a match in its right-to-left run")
            << u"abc "_s + Hebrew + u" "_s + Arabic + u" x"_s + QString(5000, u'y')
            << u"c "_s + Hebrew.left(1) << u"..mmm............"_s << 0 << 0;
    }
    void marksMatchesUnderTheSelection() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, marks);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        ShownTextBox f;
        f.box->SetText(text);
        f.box->SetSelStart(selStart);
        f.box->SetSelLength(selLength);
        Finder finder{what, {}};
        f.box->setMatchFinder(finder.make(), what.size());
        const QPalette& pal = f.box->palette();
        const QRgb match = TextControl::MatchHighlights::color(pal).rgb();
        const QRgb selection = pal.color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb base = pal.color(QPalette::Base).rgb();
        // If these colours were equal, a missing mark would look like a painted one and the checks
        // below would prove nothing.
        QVERIFY(match != selection && match != base);
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (text[i] == u'\r' || text[i] == u'\n')
                continue;
            const QRgb want = marks[i] == u'm' ? match : marks[i] == u's' ? selection : base;
            QVERIFY2(backgroundAt(f, i) == want, qPrintable(u"character %1"_s.arg(i)));
        }
        f.box->setMatchFinder({}); // the dialog closed: nothing is marked
        // Only the cells marked m must fall back to the base colour; the selected ones stay
        // highlighted.
        for (qsizetype i = 0; i < marks.size(); ++i)
            if (marks[i] == u'm')
                QCOMPARE(backgroundAt(f, i), base);
    }

    void aLineBreakInAMatchShowsAsABlock() {
        ShownTextBox f;
        f.box->SetText(u"a\r\nb"_s);
        Finder finder{u"a\r\nb"_s, {}};
        f.box->setMatchFinder(finder.make());
        // Position 1 is where the first line's text ends, so two pixels to its right lie past the
        // letter, where the matched CR LF shows.
        const QRectF afterA = f.box->positionRect(1);
        const QImage img = f.box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(img.pixel(int(afterA.x()) + 2, int(afterA.top()) + 1),
                 TextControl::MatchHighlights::color(f.box->palette()).rgb());
    }

    // A long match that begins far left of the window and reaches into it is marked; the text
    // searched is what is on screen and the match's length before it.
    void aMatchReachingIntoTheWindowFromTheLeft() {
        // The y run covers 4000 to 4329. With the left edge near 4300, some 300 of its letters are
        // out of view.
        const QString text = QString(4000, u'x') + QString(330, u'y') + QString(4000, u'x');
        ShownTextBox f;
        f.box->SetText(text);
        f.box->SetSelStart(4300);
        QScrollBar* bar = f.box->horizontalScrollBar();
        // positionRect is relative to the viewport, so adding its x to the current scroll value
        // brings position 4300 to the left edge.
        bar->setValue(bar->value() + int(f.box->positionRect(4300).x()));
        const double y = f.box->positionRect(4300).center().y();
        const qsizetype left = f.box->characterAt(QPointF(0, y));
        QVERIFY2(left >= 4295 && left <= 4300, qPrintable(u"left edge at %1"_s.arg(left)));
        Finder finder{QString(330, u'y'), {}};
        f.box->setMatchFinder(finder.make(), finder.what.size());
        const QRgb match = TextControl::MatchHighlights::color(f.box->palette()).rgb();
        const QRgb base = f.box->palette().color(QPalette::Base).rgb();
        QCOMPARE(backgroundAt(f, left + 1), match);
        QCOMPARE(backgroundAt(f, 4329), match);
        QCOMPARE(backgroundAt(f, 4330), base);
        // Going back one match length, 330, is enough: a match that starts earlier ends before the
        // window begins.
        for (const auto& [from, to] : finder.asked)
            QVERIFY2(from >= left - 330 && to - from < 1000,
                     qPrintable(u"asked for %1 to %2"_s.arg(from).arg(to)));
    }

    // Only what is on screen is searched, whatever the text's size.
    void asksOnlyForTheLinesOnScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scrollTo");
        QString lines;
        for (int i = 0; i < 100000; ++i)
            lines += u"line with a word\r\n"_s;
        QTest::newRow("many lines, scrolled to the middle") << lines << int(lines.size() / 2);
        QTest::newRow("one long line, at its end")
            << QString(4'000'000, u'x') + u"word"_s << 4'000'002;
    }
    void asksOnlyForTheLinesOnScreen() {
        QFETCH(QString, text);
        QFETCH(int, scrollTo);
        ShownTextBox f;
        f.box->SetText(text);
        f.box->SetSelStart(scrollTo);
        Finder finder{u"word"_s, {}};
        // Set after the caret has been moved, so searches for the view at the top of the text are
        // not recorded.
        f.box->setMatchFinder(finder.make());
        f.box->viewport()->repaint();
        // A box that never asked would otherwise pass the loop below without a single check.
        QVERIFY(!finder.asked.empty());
        for (const auto& [from, to] : finder.asked) {
            QVERIFY2(to - from < 20000, qPrintable(u"asked for %1 to %2"_s.arg(from).arg(to)));
            // The range must lie around the caret, with a slack of 20 characters at its end; a
            // small range somewhere else in the text would fail.
            QVERIFY(from <= scrollTo && scrollTo < to + 20);
        }
    }
};

QUILLET_TEST_MAIN(TestMatchHighlights)
#include "tst_matchhighlights.moc"

// Painting: only the lines that meet the region to repaint, run by run, with the selection,
// the input method's preedit text and the caret.
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"
#include "textbox/WhiteSpaceMarks.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace TextControl {

using namespace TextBoxLayout;

template <class Pen>
void TextBox::drawSpaceMarks(QPainter& p, const Run& r, double sx, double y, Pen&& pen) const {
    double x = 0;
    for (qsizetype i = 0; i < r.len; ++i) {
        const char16_t c = r.text[i].unicode();
        if (!WhiteSpaceMarks::isSpace(c)) {
            if (r.simple)
                x += m_metrics->advance(c);
            continue;
        }
        if (!r.simple)
            x = prefixWidth(r, i);
        const double w =
            r.simple ? m_metrics->advance(c) : m_metrics->fm().horizontalAdvance(QChar(c));
        pen(r.rel + i);
        WhiteSpaceMarks::drawSpace(p, QRectF(sx + x, y, w, m_metrics->lineHeight()));
        if (r.simple)
            x += w;
    }
}

void TextBox::drawControl(QPainter& p, const QRectF& cell, char16_t c, const QColor& ink) const {
    // The character's short name in a small box, in the text's colour.
    const QRectF box = cell.adjusted(1, 2, -1, -2);
    p.save();
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 2, 2);
    p.setFont(m_metrics->smallFont());
    p.drawText(box, Qt::AlignCenter, TextMetrics::controlName(c));
    p.restore();
}

template <class Pen>
void TextBox::drawSpaceMarks(QPainter& p, const BidiLine& layout, double sx, double y,
                             Pen&& pen) const {
    const QString& t = layout.text();
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!WhiteSpaceMarks::isSpace(t[i].unicode()) && t[i] != u'\t')
            continue;
        const auto [l, r] = layout.extent(i);
        const QRectF cell(sx + l, y, r - l, m_metrics->lineHeight());
        pen(i);
        if (t[i] == u'\t')
            WhiteSpaceMarks::drawTab(p, cell);
        else
            WhiteSpaceMarks::drawSpace(p, cell);
    }
}

void TextBox::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    const QColor ink = ForeColor();
    p.setFont(m_metrics->font());

    const double lh = m_metrics->lineHeight();
    const double hs = horizontalScrollBar()->value();
    const double right = hs + viewport()->width();
    const qsizetype top = firstVisibleLine();
    // Only the lines that meet the region to repaint are drawn, and one more on either side
    // for glyphs that reach beyond their line.
    const QRect dirty = e->rect();
    const qsizetype first = top + std::max<qsizetype>(0, qsizetype(dirty.top() / lh) - 1);
    const qsizetype last = std::min({m_buffer.lineCount() - 1, top + visibleLineCount() + 1,
                                     top + qsizetype((dirty.bottom() + 1) / lh) + 1});
    const qsizetype selA = SelStart();
    const qsizetype selB = selA + SelLength();
    // The selection stays visible, in its active colours, while the focus is elsewhere.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const double spaceWidth = m_metrics->advance(u' ');
    double widest = 0;
    const bool marks = m_view.whiteSpace;
    // Faint, as the palette makes placeholder text faint: readable in any theme, never loud.
    const QColor markInk = pal.color(QPalette::PlaceholderText);
    auto markPen = [&](qsizetype pos) {
        p.setPen(QPen(pos >= selA && pos < selB ? highlightedText : markInk, 1));
    };
    const std::vector<MatchHighlights::Range> matches =
        m_view.wordWrap ? std::vector<MatchHighlights::Range>() : matchesOnScreen(first, last);
    const QColor matchColor = MatchHighlights::color(pal);
    auto nextMatch = matches.cbegin(); // the first that may still meet a run
    // The matches meeting [a, b), as [start, end) relative to `a`; the parts painted come in
    // the order of the text.
    auto matchesIn = [&](qsizetype a, qsizetype b) {
        while (nextMatch != matches.cend() && nextMatch->first + nextMatch->second <= a)
            ++nextMatch;
        std::vector<std::pair<qsizetype, qsizetype>> found;
        for (auto m = nextMatch; m != matches.cend() && m->first < b; ++m)
            if (m->first + m->second > a)
                found.emplace_back(m->first - a, m->first + m->second - a);
        return found;
    };

    if (m_view.wordWrap)
        paintWrapped(p, dirty);
    else
        for (qsizetype line = first; line <= last; ++line) {
            const double y = double(line - top) * lh;
            const qsizetype start = m_buffer.lineStart(line);
            const qsizetype contentEnd = m_buffer.lineContentEnd(line);
            const qsizetype len = contentEnd - start;
            double endX = 0;
            bool reachedEnd = true;
            const BidiLine* bidi = bidiLine(line);
            if (bidi) {
                bidi->draw(p, QPointF(Margin - hs, y), selA - start, selB - start, ink, highlight,
                           highlightedText, matchesIn(start, contentEnd), matchColor);
                endX = bidi->width();
                if (marks)
                    drawSpaceMarks(p, *bidi, Margin - hs, y,
                                   [&](qsizetype i) { markPen(start + i); });
            }
            auto drawRun = [&](const Run& r) {
                const double sx = Margin + r.x - hs;
                if (r.bidi) {
                    // A run of a long line laid out right to left draws itself, selection included.
                    r.bidi->draw(p, QPointF(sx, y), selA - start - r.rel, selB - start - r.rel, ink,
                                 highlight, highlightedText,
                                 matchesIn(start + r.rel, start + r.rel + r.len), matchColor);
                    if (marks)
                        drawSpaceMarks(p, *r.bidi, sx, y,
                                       [&](qsizetype i) { markPen(start + r.rel + i); });
                    return;
                }
                const QRectF runRect(sx, y, r.width, lh);
                // Matches under the text, the selection over them.
                for (auto [ma, mb] : matchesIn(start + r.rel, start + r.rel + r.len)) {
                    ma = std::max<qsizetype>(ma, 0);
                    mb = std::min(mb, r.len);
                    const double x0 = prefixWidth(r, ma), x1 = prefixWidth(r, mb);
                    p.fillRect(QRectF(sx + x0, y, x1 - x0, lh), matchColor);
                }
                const qsizetype a = std::max(selA - start, r.rel);
                const qsizetype b = std::min(selB - start, r.rel + r.len);
                QRectF selRect;
                if (a < b) {
                    const double x0 = prefixWidth(r, a - r.rel), x1 = prefixWidth(r, b - r.rel);
                    selRect = QRectF(sx + x0, y, x1 - x0, lh);
                    p.fillRect(selRect, highlight);
                }
                if (marks && r.kind == Run::Tab) {
                    markPen(start + r.rel);
                    WhiteSpaceMarks::drawTab(p, runRect);
                }
                if (r.kind == Run::Control) {
                    drawControl(p, runRect, r.text[0].unicode(),
                                selRect.isNull() ? ink : highlightedText);
                } else if (r.kind == Run::Text) {
                    const QPointF baseline(sx, y + m_metrics->ascent());
                    const QString text = r.text.toString();
                    const bool shaped = TextMetrics::needsShaping(r.text);
                    auto draw = [&] {
                        if (shaped)
                            m_metrics->drawShaped(p, baseline, text);
                        else
                            p.drawText(baseline, text);
                    };
                    if (selRect.isNull()) {
                        p.setPen(ink);
                        draw();
                    } else {
                        p.save();
                        p.setClipRegion(QRegion(runRect.toAlignedRect().adjusted(-2, 0, 2, 0)) -
                                        QRegion(selRect.toAlignedRect()));
                        p.setPen(ink);
                        draw();
                        p.setClipRect(selRect);
                        p.setPen(highlightedText);
                        draw();
                        p.restore();
                    }
                    if (marks)
                        drawSpaceMarks(p, r, sx, y, [&](qsizetype rel) { markPen(start + rel); });
                }
            };
            // A long line holding right-to-left text: the runs on screen, in the order drawn.
            const VisualRuns* visual = bidi ? nullptr : visualRuns(line);
            if (visual) {
                for (size_t s = visual->slotAt(hs); s < visual->size(); ++s) {
                    const size_t i = visual->runInSlot(s);
                    if ((*visual)[i].x > right)
                        break;
                    nextMatch = matches.cbegin(); // the runs come in the order drawn, not read
                    visitRun(line, *visual, i, drawRun);
                }
                endX = visual->width();
            }
            // A line drawn by its own layout, or in visual order, leaves nothing to walk.
            const Checkpoint from = bidi || visual ? Checkpoint{len, 0} : startFor(line, -1, hs);
            walk(line, from, [&](const Run& r) {
                endX = r.x + r.width;
                if (endX < hs - 1)
                    return true;
                if (r.x > right) {
                    reachedEnd = r.rel + r.len >= len;
                    return len < LongLineLength; // short lines are measured to their end
                }
                drawRun(r);
                return true;
            });
            if (reachedEnd)
                widest = std::max(widest, endX);
            if (marks && reachedEnd && contentEnd < m_buffer.lineEnd(line)) {
                using WhiteSpaceMarks::LineEnd;
                const bool cr = m_buffer.at(contentEnd).unicode() == CR;
                const LineEnd kind = !cr                                        ? LineEnd::Lf
                                     : m_buffer.lineEnd(line) - contentEnd == 2 ? LineEnd::CrLf
                                                                                : LineEnd::Cr;
                markPen(contentEnd);
                WhiteSpaceMarks::drawLineEnd(
                    p, QRectF(Margin + endX - hs, y, std::max(spaceWidth, lh * 0.6), lh), kind);
            }
            // A selected line break shows as a space-wide block after the line; so does one within
            // a match.
            if (contentEnd < m_buffer.lineEnd(line)) {
                const bool selected = selA <= contentEnd && selB > contentEnd;
                const bool matched =
                    std::any_of(matches.cbegin(), matches.cend(), [&](const auto& m) {
                        return m.first <= contentEnd && m.first + m.second > contentEnd;
                    });
                if (selected || matched) {
                    const double bx = Margin +
                                      (bidi     ? bidi->width()
                                       : visual ? visual->width()
                                                : xOf(contentEnd)) -
                                      hs;
                    p.fillRect(QRectF(bx, y, spaceWidth, lh), selected ? highlight : matchColor);
                }
            }
        }

    if (!m_preedit.isEmpty()) {
        const QRectF c = caretRect();
        const double x = c.x() - m_metrics->fm().horizontalAdvance(m_preedit.left(m_preeditCursor));
        const double w = m_metrics->fm().horizontalAdvance(m_preedit);
        p.fillRect(QRectF(x, c.y(), w, c.height()), pal.color(QPalette::Base));
        QFont f = m_metrics->font();
        f.setUnderline(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QPointF(x, c.y() + m_metrics->ascent()), m_preedit);
    }

    if (m_caretOn && hasFocus()) {
        const QRectF c = caretRect();
        p.fillRect(QRectF(std::floor(c.x()), c.y(), 1, c.height()), ink);
    }

    if (widest > m_widest) // range changes wait until the paint is done
        QMetaObject::invokeMethod(
            this, [this, widest] { noteWidth(widest); }, Qt::QueuedConnection);
}

std::vector<MatchHighlights::Range> TextBox::matchesOnScreen(qsizetype first,
                                                             qsizetype last) const {
    std::vector<MatchHighlights::Range> found;
    if (!m_matches.isOn())
        return found;
    // A match that reaches into view begins at most this far before it.
    const qsizetype before = m_matches.longest() - 1;
    const auto add = [&](qsizetype from, qsizetype to) {
        const std::vector<MatchHighlights::Range> part =
            m_matches.in(m_buffer, std::max<qsizetype>(0, from - before), to);
        found.insert(found.end(), part.begin(), part.end());
    };
    // Short lines are asked for together, a long one only for what is on screen of it.
    qsizetype shortFrom = -1;
    for (qsizetype line = first; line <= last; ++line) {
        const qsizetype start = m_buffer.lineStart(line);
        const qsizetype end = m_buffer.lineEnd(line);
        if (end - start <= LongLineLength) {
            if (shortFrom < 0)
                shortFrom = start;
            continue;
        }
        if (shortFrom >= 0)
            add(shortFrom, start);
        shortFrom = -1;
        if (const VisualRuns* v = visualRuns(line)) {
            // The runs on screen, wherever they lie in the line.
            const double hs = horizontalScrollBar()->value();
            for (size_t s = v->slotAt(hs); s < v->size(); ++s) {
                const VisualRuns::Run& r = (*v)[v->runInSlot(s)];
                if (r.x > hs + viewport()->width())
                    break;
                add(start + r.rel, start + r.rel + r.len + 1);
            }
            continue;
        }
        const double y = double(line - firstVisibleLine()) * m_metrics->lineHeight() +
                         m_metrics->lineHeight() / 2;
        add(std::max(start, positionAt(QPointF(0, y))),
            std::min(end, positionAt(QPointF(viewport()->width(), y)) + 1));
    }
    if (shortFrom >= 0)
        add(shortFrom, m_buffer.lineEnd(last));
    // The parts asked for may overlap by the reach: each match once, in the order painted.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

} // namespace TextControl

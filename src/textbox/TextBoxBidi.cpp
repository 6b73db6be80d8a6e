// The parts of TextBox that lines holding right-to-left text take through their own layout,
// and what assistive tools ask of single characters.
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace TextControl {

using namespace TextBoxLayout;

// The layout covers the line without its break, and its positions count from the line's start.
// Callers take null to mean that the line has no such layout and go on to the next way of
// measuring.
const BidiLine* TextBox::bidiLine(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    return m_bidi.find(m_buffer, *m_metrics, start, m_buffer.lineContentEnd(line) - start);
}

// Finds the run by position when `rel` is not negative, otherwise by the pixel `x`. Empty when the
// line is not in visual order or the run found has no layout of its own.
std::optional<TextBox::BidiRunHit> TextBox::bidiRunAt(qsizetype line, qsizetype rel,
                                                      double x) const {
    // Only a line in visual order holds runs with layouts of their own.
    const VisualRuns* v = visualRuns(line);
    if (!v)
        return std::nullopt;
    std::optional<BidiRunHit> hit;
    const size_t i = rel >= 0 ? v->indexOf(rel) : v->runInSlot(v->slotAt(x));
    visitRun(line, *v, i, [&](const Run& r) {
        if (r.bidi)
            hit = BidiRunHit{r.bidi, r.rel, r.x};
    });
    return hit;
}

// Starts from the caret rectangle at `pos` and widens it to the character, using the layout that
// drew it: the line's, the row's or the run's. Without one, the next caret place gives the width.
QRectF TextBox::characterRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    const QRectF r = positionRect(pos);
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype rel = pos - m_buffer.lineStart(line);
    const bool longLine =
        m_buffer.lineContentEnd(line) - m_buffer.lineStart(line) >= LongLineLength;
    // Wrapped lines below LongLineLength have one layout for all their rows; longer wrapped ones
    // are handled row by row further down.
    const BidiLine* bidi = m_view.wordWrap && !longLine ? wrappedBidiLine(line) : bidiLine(line);
    if (bidi && rel < bidi->text().size()) {
        const auto [left, right] = bidi->extent(rel);
        // Subtracting the caret's place within the line cancels margin and scrolling. With the
        // caret drawn at 130 and at 90 in the layout, the origin is 40; a right-to-left character
        // spanning 82 to 90 then starts at 122, left of its caret.
        const double x = r.x() - bidi->x(rel); // where the line's x = 0 is
        return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
    }
    if (m_view.wordWrap && longLine && pos < m_buffer.lineContentEnd(line)) {
        // A row of a long line holding right-to-left text is laid out by itself.
        const LineRows& rows = rowsOf(line, 0, rel);
        const qsizetype row = rows.rowOf(rel);
        const qsizetype rs = rows.rowStart(row), re = rows.rowEnd(row);
        if (const auto layout = rowLayout(line, rs, re)) {
            const auto [left, right] = layout->extent(rel - rs);
            const double x = r.x() - layout->x(rel - rs);
            return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
        }
    } else if (const auto run = bidiRunAt(line, rel, 0)) {
        const auto [left, right] = run->layout->extent(rel - run->rel);
        // The run's x counts from the line's start, so margin and scrolling are applied here.
        const double x = Margin - horizontalScrollBar()->value() + run->x;
        return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
    }
    const QRectF next = positionRect(pos + 1);
    // At a row's end the next place is on another row, or not further right; the character then
    // gets a width of 1, so the rectangle is never empty.
    const double w = next.y() == r.y() && next.x() > r.x() ? next.x() - r.x() : 1.0;
    return QRectF(r.x(), r.y(), w, r.height());
}

// Unlike the positionIn functions, which give the nearest caret place, this gives the character
// the point lies on.
qsizetype TextBox::characterAt(QPointF p) const {
    if (m_view.wordWrap) {
        const RowPos r = rowFromTop(qsizetype(std::floor(p.y() / m_metrics->lineHeight())));
        const double x = std::max(0.0, p.x() - Margin);
        const qsizetype start = m_buffer.lineStart(r.line);
        if (m_buffer.lineContentEnd(r.line) - start < LongLineLength) {
            if (const BidiLine* bidi = wrappedBidiLine(r.line)) {
                const qsizetype rel = bidi->characterAt(x, int(r.row));
                return rel < 0 ? m_buffer.lineContentEnd(r.line) : start + rel;
            }
        } else {
            const LineRows& rows = rowsOf(r.line, r.row);
            // The row asked for may lie beyond those known, so the last known one stands in.
            const qsizetype row = std::min(r.row, rows.known() - 1);
            const qsizetype rs = rows.rowStart(row);
            if (const auto layout = rowLayout(r.line, rs, rows.rowEnd(row)))
                if (const qsizetype rel = layout->characterAt(x); rel >= 0)
                    return start + rs + rel;
        }
        const qsizetype pos = positionInRow(r, x);
        // With a character from 40 to 50, a point at 47 is nearest to the place at 50; being left
        // of it, it belongs to the character before. At the row's start no step is taken, as it
        // would lead to the row above.
        if (pos > rowStartPosition(r) && x < xInRow(pos))
            return std::max(start, graphemeStep(pos, false));
        return pos;
    }
    // Points above or below the text count as on its first or last line.
    const qsizetype line = std::clamp<qsizetype>(
        firstVisibleLine() + qsizetype(std::floor(p.y() / m_metrics->lineHeight())), 0,
        m_buffer.lineCount() - 1);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype end = m_buffer.lineContentEnd(line);
    const double x = std::max(0.0, p.x() - Margin + horizontalScrollBar()->value());
    if (const BidiLine* bidi = bidiLine(line)) {
        const qsizetype rel = bidi->characterAt(x);
        // A negative answer means no character is there; the line's end is given instead.
        return rel < 0 ? end : start + rel;
    }
    if (const VisualRuns* v = visualRuns(line)) {
        const qsizetype rel = visualCharacter(line, *v, x);
        return rel < 0 ? end : start + rel;
    }
    // The nearest caret place is one edge of the character under the point.
    const qsizetype pos = positionInLine(line, x);
    // The test against `start` matters: from a line's start graphemeStep goes back over the break
    // to the line before.
    if (pos > start && x < xOf(pos))
        return std::max(start, graphemeStep(pos, false));
    return pos;
}

} // namespace TextControl

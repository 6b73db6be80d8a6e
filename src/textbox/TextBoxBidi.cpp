// The parts of TextBox that lines holding right-to-left text take through their own layout,
// and what assistive tools ask of single characters.
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace TextControl {

using namespace TextBoxLayout;

const BidiLine* TextBox::bidiLine(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    return m_bidi.find(m_buffer, *m_metrics, start, m_buffer.lineContentEnd(line) - start);
}

std::optional<TextBox::BidiRunHit> TextBox::bidiRunAt(qsizetype line, qsizetype rel,
                                                      double x) const {
    if (m_buffer.lineContentEnd(line) - m_buffer.lineStart(line) < LongLineLength)
        return std::nullopt;
    std::optional<BidiRunHit> hit;
    walk(line, rel >= 0 ? startFor(line, rel, 0) : startFor(line, -1, x), [&](const Run& r) {
        if (rel >= 0 ? rel >= r.rel + r.len : x >= r.x + r.width)
            return true;
        if (r.bidi)
            hit = BidiRunHit{r.bidi, r.rel, r.x};
        return false;
    });
    return hit;
}

QRectF TextBox::characterRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    const QRectF r = positionRect(pos);
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype rel = pos - m_buffer.lineStart(line);
    const BidiLine* bidi = m_view.wordWrap && m_buffer.lineContentEnd(line) - m_buffer.lineStart(line) < LongLineLength
                               ? wrappedBidiLine(line)
                               : bidiLine(line);
    if (bidi && rel < bidi->text().size()) {
        const auto [left, right] = bidi->extent(rel);
        const double x = r.x() - bidi->x(rel); // where the line's x = 0 is
        return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
    }
    if (const auto run = bidiRunAt(line, rel, 0)) {
        const auto [left, right] = run->layout->extent(rel - run->rel);
        const double x = Margin - horizontalScrollBar()->value() + run->x;
        return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
    }
    const QRectF next = positionRect(pos + 1);
    const double w = next.y() == r.y() && next.x() > r.x() ? next.x() - r.x() : 1.0;
    return QRectF(r.x(), r.y(), w, r.height());
}

qsizetype TextBox::characterAt(QPointF p) const {
    if (m_view.wordWrap) {
        const RowPos r = rowFromTop(qsizetype(std::floor(p.y() / m_metrics->lineHeight())));
        const double x = std::max(0.0, p.x() - Margin);
        const qsizetype start = m_buffer.lineStart(r.line);
        if (m_buffer.lineContentEnd(r.line) - start < LongLineLength)
            if (const BidiLine* bidi = wrappedBidiLine(r.line)) {
                const qsizetype rel = bidi->characterAt(x, int(r.row));
                return rel < 0 ? m_buffer.lineContentEnd(r.line) : start + rel;
            }
        const qsizetype pos = positionInRow(r, x);
        if (pos > rowStartPosition(r) && x < xInRow(pos))
            return std::max(start, graphemeStep(pos, false));
        return pos;
    }
    const qsizetype line = std::clamp<qsizetype>(
        firstVisibleLine() + qsizetype(std::floor(p.y() / m_metrics->lineHeight())), 0,
        m_buffer.lineCount() - 1);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype end = m_buffer.lineContentEnd(line);
    const double x = std::max(0.0, p.x() - Margin + horizontalScrollBar()->value());
    if (const BidiLine* bidi = bidiLine(line)) {
        const qsizetype rel = bidi->characterAt(x);
        return rel < 0 ? end : start + rel;
    }
    if (const auto run = bidiRunAt(line, -1, x))
        if (const qsizetype rel = run->layout->characterAt(x - run->x); rel >= 0)
            return start + run->rel + rel;
    // The nearest caret place is one edge of the character under the point.
    const qsizetype pos = positionInLine(line, x);
    if (pos > start && x < xOf(pos))
        return std::max(start, graphemeStep(pos, false));
    return pos;
}

} // namespace TextControl

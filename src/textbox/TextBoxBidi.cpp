// The parts of TextBox that lines holding right-to-left text take through their own layout,
// and what assistive tools ask of single characters.
#include "textbox/TextBox.h"

#include <QScrollBar>

namespace TextControl {

const BidiLine* TextBox::bidiLine(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    return m_bidi.find(m_buffer, *m_metrics, start, m_buffer.lineContentEnd(line) - start);
}

QRectF TextBox::characterRect(qsizetype pos) const {
    pos = std::clamp<qsizetype>(pos, 0, length());
    const QRectF r = positionRect(pos);
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype rel = pos - m_buffer.lineStart(line);
    if (const BidiLine* bidi = bidiLine(line); bidi && rel < bidi->text().size()) {
        const auto [left, right] = bidi->extent(rel);
        const double x = r.x() - bidi->x(rel); // where the line's x = 0 is
        return QRectF(x + left, r.y(), std::max(1.0, right - left), r.height());
    }
    const QRectF next = positionRect(pos + 1);
    const double w = next.y() == r.y() && next.x() > r.x() ? next.x() - r.x() : 1.0;
    return QRectF(r.x(), r.y(), w, r.height());
}

} // namespace TextControl

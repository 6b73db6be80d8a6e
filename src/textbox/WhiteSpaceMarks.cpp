/*
 * Draws the marks for spaces, tabs and line ends as simple shapes sized from the character's cell.
 * Sizes follow the cell's height but are clamped, so marks stay visible in small text and modest
 * in large. Arrows share drawHead() and use the painter's current pen.
 */
#include "textbox/WhiteSpaceMarks.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace TextControl::WhiteSpaceMarks {

namespace {

// An arrow head at `tip`, pointing the way from `from`.
void drawHead(QPainter& p, QPointF from, QPointF tip, double size) {
    const QPointF d = tip - from;
    // The lower bound avoids a division by zero when both points coincide.
    const double len = std::max(1e-6, std::hypot(d.x(), d.y()));
    // `u` points along the arrow and `n` across it; the two strokes run back from the tip on
    // either side.
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(tip, tip - u * size + n * size * 0.6);
    p.drawLine(tip, tip - u * size - n * size * 0.6);
}

} // namespace

bool isSpace(char16_t c) {
    return c == u' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F;
}

void drawSpace(QPainter& p, const QRectF& cell) {
    const double r = std::clamp(cell.height() / 14, 1.0, 3.0);
    // The dot is filled with the pen's colour and has no outline, so pen and brush are changed and
    // then restored for the caller.
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawEllipse(cell.center(), r, r);
    p.restore();
}

void drawTab(QPainter& p, const QRectF& cell) {
    const double y = cell.center().y();
    const double head = std::clamp(cell.height() / 5, 2.0, 6.0);
    const QPointF from(cell.left() + 2, y), tip(cell.right() - 2, y);
    // A cell 4 pixels wide or less has no room left between the margins.
    if (tip.x() <= from.x())
        return;
    p.drawLine(from, tip);
    // The head is never longer than the shaft.
    drawHead(p, from, tip, std::min(head, tip.x() - from.x()));
}

void drawLineEnd(QPainter& p, const QRectF& cell, LineEnd kind) {
    const double h = cell.height();
    const double head = std::clamp(h / 6, 2.0, 5.0);
    // The mark stays at least 3 pixels wide, even if it then passes the edge of a narrow cell.
    const double left = cell.left() + 2, right = std::max(left + 3, cell.right() - 2);
    const double top = cell.top() + h * 0.3, bottom = cell.top() + h * 0.75;
    switch (kind) {
    case LineEnd::Lf: { // down: the next line
        const QPointF from((left + right) / 2, top), tip((left + right) / 2, bottom);
        p.drawLine(from, tip);
        drawHead(p, from, tip, head);
        break;
    }
    case LineEnd::Cr: { // left: back to the line's start
        const QPointF from(right, (top + bottom) / 2), tip(left, (top + bottom) / 2);
        p.drawLine(from, tip);
        drawHead(p, from, tip, head);
        break;
    }
    case LineEnd::CrLf: { // down, then left
        const QPointF a(right, top), corner(right, bottom), tip(left, bottom);
        p.drawLine(a, corner);
        p.drawLine(corner, tip);
        drawHead(p, corner, tip, head);
        break;
    }
    }
}

} // namespace TextControl::WhiteSpaceMarks

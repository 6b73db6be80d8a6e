#pragma once

#include <QRectF>

class QPainter;

namespace TextControl::WhiteSpaceMarks {

// The faint marks that show white space, each drawn within the cell of its character with the
// painter's pen. The three line ends are drawn apart, since the text keeps all three.
enum class LineEnd { CrLf, Cr, Lf };

// True for the characters drawn as a space mark (tabs and line ends have marks of their own).
bool isSpace(char16_t c);
void drawSpace(QPainter& p, const QRectF& cell);
void drawTab(QPainter& p, const QRectF& cell);
void drawLineEnd(QPainter& p, const QRectF& cell, LineEnd kind);

} // namespace TextControl::WhiteSpaceMarks

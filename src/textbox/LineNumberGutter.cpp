/*
 * Draws the line numbers beside the text from what the TextBox holds: its line count sets the
 * width, its visible rows give the numbers and their positions, and its palette and metrics the
 * look. Nothing is kept between paints, so each one shows the rows of that moment.
 */
#include "textbox/LineNumberGutter.h"

#include "textbox/TextBox.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace TextControl {

namespace {

constexpr double Padding = 4; // pixels either side of the numbers

} // namespace

LineNumberGutter::LineNumberGutter(TextBox* box) : QWidget(box), m_box(box) {
    setObjectName(QStringLiteral("lineNumbers"));
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

int LineNumberGutter::preferredWidth() const {
    int digits = 1;
    for (qsizetype n = m_box->buffer().lineCount(); n >= 10; n /= 10)
        ++digits;
    // Room for three digits at least, so the text does not jump while the first lines are typed.
    digits = std::max(digits, 3);
    const double nine = m_box->metrics().fm().horizontalAdvance(QLatin1Char('9'));
    // For 1234 lines and a digit 7.5 pixels wide: 4 * 7.5 + 8 = 38, and 1 more for the separator
    // line at the right edge.
    return int(std::ceil(digits * nine + 2 * Padding)) + 1;
}

std::vector<std::pair<double, qsizetype>> LineNumberGutter::numbers() const {
    std::vector<std::pair<double, qsizetype>> shown;
    for (const TextBox::VisibleRow& row : m_box->visibleRows())
        if (row.firstOfLine)
            shown.emplace_back(row.y, row.line + 1);
    return shown;
}

void LineNumberGutter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = m_box->palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(width() - 1, 0, width() - 1, height());
    const TextMetrics& m = m_box->metrics();
    p.setFont(m.font());
    p.setPen(pal.color(QPalette::WindowText));
    for (const auto& [y, number] : numbers()) {
        const QRectF cell(0, y, width() - 1 - Padding, m.lineHeight());
        p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    }
}

} // namespace TextControl

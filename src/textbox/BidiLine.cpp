#include "textbox/BidiLine.h"

#include "textbox/TextBuffer.h"
#include "textbox/TextMetrics.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace TextControl {
namespace {

constexpr size_t MaxCached = 64; // more than a screenful of lines

// Controls that open a right-to-left embedding, override or isolate count as well as letters,
// since they too change the order of what follows.
bool isRightToLeft(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

// What the layout is given: the same characters, each control shown as the replacement
// character so that none of them breaks the line or vanishes.
QString layoutText(QString text) {
    // One character replaces one character, so positions in the layout match those in m_text,
    // which keeps the original. Tabs stay, for the layout to place at its tab stops.
    for (QChar& c : text)
        if (c != u'\t' && TextMetrics::isControl(c.unicode()))
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace

bool BidiLine::holdsRightToLeft(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x0590) // nothing below Hebrew is written right to left
            continue;
        char32_t u = c;
        // A surrogate pair is judged as one character, and the increment steps over its second
        // half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(c, text[++i].unicode());
        if (isRightToLeft(u))
            return true;
    }
    return false;
}

BidiLine::BidiLine(const QString& text, const TextMetrics& metrics, double wrapWidth,
                   std::optional<bool> rightToLeft, bool cutRows)
    : m_text(text), m_layout(layoutText(text), metrics.shapedFont()), m_ascent(metrics.ascent()),
      m_wrapWidth(wrapWidth) {
    QTextOption option;
    m_rightToLeft = rightToLeft.value_or(text.isRightToLeft());
    option.setTextDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Unwrapped lines stay left-aligned, as all lines are; the rows of a wrapped right-to-left
    // paragraph read from the right edge, each of them.
    option.setAlignment((wrapWidth > 0 && m_rightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute);
    option.setWrapMode(wrapWidth > 0 && cutRows ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                : QTextOption::NoWrap);
    option.setTabStopDistance(metrics.tabWidth());
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        if (wrapWidth > 0)
            line.setLineWidth(wrapWidth);
        line.setPosition(QPointF(0, row * metrics.lineHeight()));
    }
    m_layout.endLayout(); // lays out an unwrapped line: measured after it
    for (int row = 0; row < m_layout.lineCount(); ++row)
        m_width = std::max(m_width, m_layout.lineAt(row).naturalTextWidth());
}

qsizetype BidiLine::rowEnd(int row) const {
    const QTextLine line = m_layout.lineAt(row);
    return line.textStart() + line.textLength();
}

// A position where the line wraps belongs to the row that begins there; the end of the text
// belongs to the last row.
int BidiLine::rowOf(qsizetype rel) const {
    const int row = m_layout.lineForTextPosition(int(std::clamp<qsizetype>(rel, 0, m_text.size())))
                        .lineNumber();
    return std::max(row, 0);
}

double BidiLine::x(qsizetype rel) const {
    rel = std::clamp<qsizetype>(rel, 0, m_text.size());
    return m_layout.lineAt(rowOf(rel)).cursorToX(int(rel));
}

const std::vector<std::pair<double, qsizetype>>& BidiLine::carets() const {
    // Reads row 0 alone, so it suits unwrapped lines; positionAt() builds its own list for wrapped
    // ones. Positions inside a character made of several units are left out.
    if (m_carets.empty()) {
        const QTextLine line = m_layout.lineAt(0);
        for (int pos = 0; pos <= m_text.size(); ++pos)
            if (m_layout.isValidCursorPosition(pos))
                m_carets.emplace_back(line.cursorToX(pos), pos);
    }
    return m_carets;
}

qsizetype BidiLine::positionAt(double x, int row) const {
    const QTextLine line = m_layout.lineAt(std::clamp(row, 0, rowCount() - 1));
    // A wrapped row's caret places are few: made when asked for.
    std::vector<std::pair<double, qsizetype>> rowCarets;
    const bool wrapped = rowCount() > 1;
    for (int pos = line.textStart(); wrapped && pos <= line.textStart() + line.textLength(); ++pos)
        if (m_layout.isValidCursorPosition(pos))
            rowCarets.emplace_back(line.cursorToX(pos), pos);
    // Qt's answer where its caret is as near as any; otherwise the nearest drawn caret.
    const qsizetype qt = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    // If Qt's caret is drawn at 30 and the click is at 42, the distance to beat is 12, and a caret
    // at 40 wins with 2. The margin of 0.01 keeps Qt's answer when another caret is equally near
    // but for rounding.
    double best = std::abs(line.cursorToX(int(qt)) - x);
    qsizetype found = qt;
    for (const auto& [cx, pos] : wrapped ? rowCarets : carets())
        if (std::abs(cx - x) < best - 0.01) {
            best = std::abs(cx - x);
            found = pos;
        }
    return found;
}

qsizetype BidiLine::characterAt(double x, int row) const {
    const QTextLine line = m_layout.lineAt(std::clamp(row, 0, rowCount() - 1));
    const QRectF drawn = line.naturalTextRect();
    if (x < drawn.left() || x >= drawn.right())
        return -1;
    const qsizetype guess = line.xToCursor(x, QTextLine::CursorOnCharacter);
    // The guess or a neighbour; the glyphs tell.
    for (qsizetype rel : {guess, guess - 1, guess + 1}) {
        if (rel < 0 || rel >= m_text.size())
            continue;
        const auto [left, right] = extent(rel);
        if (x >= left && x < right)
            return rel;
    }
    return std::clamp<qsizetype>(guess, 0, m_text.size() - 1);
}

double BidiLine::rowEndX(int row) const {
    const QRectF drawn = m_layout.lineAt(std::clamp(row, 0, rowCount() - 1)).naturalTextRect();
    return m_rightToLeft ? drawn.left() : drawn.right();
}

std::pair<double, double> BidiLine::extent(qsizetype rel) const {
    const QTextLine line = m_layout.lineAt(rowOf(rel));
    // The glyphs laid out for the character; a cursor position alone is ambiguous where the
    // direction changes.
    QRectF box;
    // One character may be drawn by several glyph runs, so their boxes are united.
    for (const QGlyphRun& run : line.glyphRuns(int(rel), 1))
        box |= run.boundingRect();
    if (!box.isNull())
        return {box.left(), box.right()};
    // Without glyphs the two caret places bound the character. Right to left, the next caret lies
    // to the left, so 40 and 32 are put in order as 32 and 40.
    const double a = line.cursorToX(int(rel)), b = line.cursorToX(int(rel + 1));
    return {std::min(a, b), std::max(a, b)};
}

void BidiLine::draw(QPainter& p, QPointF origin, qsizetype selStart, qsizetype selEnd,
                    const QColor& ink, const QColor& highlight, const QColor& highlightedText,
                    const std::vector<std::pair<qsizetype, qsizetype>>& marked,
                    const QColor& markColor) const {
    QList<QTextLayout::FormatRange> selections;
    // The layout paints its ranges in order, each over the one before: the selection last.
    for (auto [a, b] : marked) {
        a = std::max<qsizetype>(a, 0);
        b = std::min(b, m_text.size());
        if (a >= b)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(a);
        range.length = int(b - a);
        range.format.setBackground(markColor);
        range.format.setForeground(ink);
        selections.append(range);
    }
    selStart = std::max<qsizetype>(selStart, 0);
    selEnd = std::min(selEnd, m_text.size());
    if (selStart < selEnd) {
        QTextLayout::FormatRange range;
        range.start = int(selStart);
        range.length = int(selEnd - selStart);
        range.format.setBackground(highlight);
        range.format.setForeground(highlightedText);
        selections.append(range);
    }
    p.save();
    p.setPen(ink);
    // The layout draws from the top of its line; the control's lines share one ascent.
    const QTextLine line = m_layout.lineAt(0);
    m_layout.draw(&p, origin + QPointF(0, m_ascent - line.ascent()), selections);
    p.restore();
}

// The pointer belongs to the cache and lasts until clear() or until a later call drops its entry.
// The metrics are not part of what is compared, so a change of font needs clear().
const BidiLine* BidiLines::find(const TextBuffer& buffer, const TextMetrics& metrics,
                                qsizetype start, qsizetype length, double wrapWidth) const {
    if (length <= 0 || length >= LongLine)
        return nullptr;
    const QString text = buffer.mid(start, length);
    // The start alone does not identify a line, because an edit can put other text there. Looking
    // here first also spares a kept line the scan for right-to-left characters.
    for (const Entry& e : m_lines)
        if (e.start == start && e.line->wrapWidth() == wrapWidth && e.line->text() == text)
            return e.line.get();
    if (!BidiLine::holdsRightToLeft(text))
        return nullptr;
    // What remains for this start and width has outdated text and would never match this line
    // again, so it goes before the new layout is added.
    std::erase_if(m_lines, [&](const Entry& e) {
        return e.start == start && e.line->wrapWidth() == wrapWidth;
    });
    // The entry added first is dropped, however lately it was used.
    if (m_lines.size() >= MaxCached)
        m_lines.erase(m_lines.begin());
    m_lines.push_back({start, std::make_unique<BidiLine>(text, metrics, wrapWidth)});
    return m_lines.back().line.get();
}

} // namespace TextControl

#pragma once

#include <QColor>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace TextControl {

class TextBuffer;
class TextMetrics;

// The visual layout of one line holding right-to-left text, from Qt's bidirectional layout of
// the whole line: its caret positions, hit-testing, character extents and drawing all come
// from that one layout, so that what is drawn is what is clicked. The line's direction is that
// of its first strong character; lines stay left-aligned. Given a width to wrap at, the layout
// cuts the line into rows itself, one below the other, each aligned to the right in a
// right-to-left line; with `cutRows` false the text stays one row, aligned so in that width (a
// row that was cut elsewhere). A part of a longer line is laid out in
// the direction it is given, that of the line it belongs to.
class BidiLine {
public:
    BidiLine(const QString& text, const TextMetrics& metrics, double wrapWidth = 0,
             std::optional<bool> rightToLeft = std::nullopt, bool cutRows = true);

    const QString& text() const { return m_text; }
    double width() const { return m_width; }
    double wrapWidth() const { return m_wrapWidth; }
    int rowCount() const { return m_layout.lineCount(); }
    // Where row `row` ends, relative to the line's start.
    qsizetype rowEnd(int row) const;
    // The row that shows the position `rel`.
    int rowOf(qsizetype rel) const;
    // The caret's x for the position `rel` of the line, on the row that shows it.
    double x(qsizetype rel) const;
    // The position whose caret, as x() draws it, is nearest to `x` on `row`: where the direction
    // changes one position has two places, and a click at either gives the one drawn there.
    qsizetype positionAt(double x, int row = 0) const;
    // The caret places of an unwrapped line, (x, position) for every valid position, in the
    // order of positions.
    const std::vector<std::pair<double, qsizetype>>& carets() const;
    // The character drawn at `x` on `row`, or -1 where none is.
    qsizetype characterAt(double x, int row = 0) const;
    bool rightToLeft() const { return m_rightToLeft; }
    // Where the text of row `row` ends in reading order: its left edge in a right-to-left line.
    double rowEndX(int row) const;
    // The left and right edge of the character at `rel`.
    std::pair<double, double> extent(qsizetype rel) const;
    // Draws the line, its first row's top left at `origin`; [selStart, selEnd) of it is selected.
    // The ranges `marked` [start, end) are filled with `markColor` as the selection is, under it.
    void draw(QPainter& p, QPointF origin, qsizetype selStart, qsizetype selEnd, const QColor& ink,
              const QColor& highlight, const QColor& highlightedText,
              const std::vector<std::pair<qsizetype, qsizetype>>& marked = {},
              const QColor& markColor = {}) const;

    // True when `text` holds a character written right to left.
    static bool holdsRightToLeft(QStringView text);

private:
    QString m_text;
    QTextLayout m_layout;
    // The caret places, (x, position) for every valid position, made when first asked for.
    mutable std::vector<std::pair<double, qsizetype>> m_carets;
    double m_width = 0;
    bool m_rightToLeft = false;
    double m_ascent = 0;
    double m_wrapWidth = 0;
};

// The layouts of the short lines holding right-to-left text that were shown lately. Other
// lines, and lines of LongLine characters or more, have none and keep the control's own fast
// measuring.
class BidiLines {
public:
    static constexpr qsizetype LongLine = 4096;

    // The layout of the line of `length` characters at `start`, or null; wrapped at
    // `wrapWidth` when that is above 0.
    const BidiLine* find(const TextBuffer& buffer, const TextMetrics& metrics, qsizetype start,
                         qsizetype length, double wrapWidth = 0) const;
    void clear() { m_lines.clear(); }

private:
    struct Entry {
        qsizetype start;
        std::unique_ptr<BidiLine> line;
    };
    mutable std::vector<Entry> m_lines;
};

} // namespace TextControl

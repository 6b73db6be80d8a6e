#pragma once

#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <optional>

#include <vector>

namespace TextControl {

class TextBuffer;
class TextMetrics;

namespace Wrap {

// A row holds at most this many characters even where they take no room, so that a row's text
// is always small enough to fetch, measure and draw whole.
inline constexpr qsizetype MaxRowLength = 4096;

// Where each character of a text ends, as the user sees characters: found by one pass of the
// boundary rules over the whole text, made when first asked, rather than a look around each.
// A text that starts inside a line (`startIsLineStart` false) is trusted from Reach on.
class CharacterEnds {
public:
    CharacterEnds(QStringView text, bool startIsLineStart)
        : m_text(text), m_real(startIsLineStart) {}
    // The end of the character that starts at text[i].
    qsizetype after(qsizetype i);

private:
    QStringView m_text;
    bool m_real;
    std::optional<QTextBoundaryFinder> m_finder;
};

// The width of the character at text[i] when it starts `x` pixels from its row's start; sets
// `units` to the UTF-16 units it takes (a surrogate pair, an emoji sequence is one character).
double advanceAt(const TextMetrics& m, QStringView text, qsizetype i, double x, qsizetype& units,
                 CharacterEnds& ends);
// True when a row may start before text[i]: not inside a character as the user sees one (a
// surrogate pair, a letter and its marks, an emoji sequence).
bool canStartRow(QStringView text, qsizetype i);
// True for the characters a row breaks after when it can: spaces and tabs.
inline bool isBreakAfter(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x3000;
}

// The x of every caret place of a row's text, from its start: xs[i] is the place before text[i],
// xs[text.size()] the row's end; the place inside a surrogate pair repeats the one before it.
std::vector<double> placesOf(const TextMetrics& m, QStringView text);

} // namespace Wrap

// Cuts one line into rows no wider than a width, row after row, fetching the line's characters
// from the buffer in blocks: a line of millions of characters is never copied whole.
class RowBreaker {
public:
    RowBreaker(const TextBuffer& buffer, const TextMetrics& metrics, qsizetype lineStart,
               qsizetype length, double width);

    // The end of the row that starts at `from` (relative to the line): after the last space
    // that fits, else after the last character that fits, and never before one character.
    qsizetype rowEnd(qsizetype from);

private:
    // Makes the block hold [rel, rel + Graphemes::Reach) where the line has them.
    void fetch(qsizetype rel);
    // Whether a row may start at `rel`: not inside a character as the user sees one.
    bool startsCharacter(qsizetype rel);

    const TextBuffer& m_buffer;
    const TextMetrics& m_metrics;
    qsizetype m_start;
    qsizetype m_length;
    double m_width;
    QString m_block;
    qsizetype m_blockRel = 0;
    std::optional<Wrap::CharacterEnds> m_ends; // of the block
    qsizetype m_blockSize = 1024;              // grows while one line is scanned far
};

// The rows of one line as far as they are known: a long line is cut only as far as it is shown,
// and an edit cuts the known rows back to just before it.
struct LineRows {
    qsizetype start = 0;
    qsizetype length = 0;
    double width = 0;
    std::vector<qsizetype> ends{}; // where each known row ends, relative to the line's start

    bool complete() const { return !ends.empty() && ends.back() >= length; }
    qsizetype known() const { return qsizetype(ends.size()); }
    qsizetype rowStart(qsizetype row) const { return row == 0 ? 0 : ends[size_t(row - 1)]; }
    qsizetype rowEnd(qsizetype row) const { return ends[size_t(row)]; }
    // Cuts the line on until `row` is known or the line is complete.
    void extendToRow(RowBreaker& breaker, qsizetype row);
    // The same until the row holding position `rel` is known.
    void extendToPosition(RowBreaker& breaker, qsizetype rel);
    // The known row holding `rel`: a row's end belongs to the next row, the line's end to its
    // last.
    qsizetype rowOf(qsizetype rel) const;
};

// The rows of the lines shown lately, kept across paints and cut back by edits.
class WrappedLines {
public:
    // What is known of the line of `length` characters at `start`, for `width`.
    LineRows& find(qsizetype start, qsizetype length, double width);
    // Keeps what an edit of [pos, pos + removed) into `inserted` characters leaves true:
    // `withinLine` tells that the edit stayed inside the line starting at `lineStart`.
    void edited(qsizetype pos, qsizetype removed, qsizetype inserted, qsizetype lineStart,
                bool withinLine);
    void clear() { m_lines.clear(); }

private:
    std::vector<LineRows> m_lines;
};

} // namespace TextControl

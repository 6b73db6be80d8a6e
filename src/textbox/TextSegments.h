#pragma once

#include <QAccessible>

namespace TextControl {

class TextBuffer;

// The character, word, sentence or line at, before or after a position, as assistive tools
// ask for them. Boundaries are Qt's (QTextBoundaryFinder, items starting or ending at a
// boundary) for characters, words and sentences; a line ends after CR LF, a lone CR or a lone
// LF, its break included. The text is only read in a window around the position: a segment
// longer than SegmentWindow on either side of it is given in pieces, so that an answer costs
// the same on any text.
struct TextSegment {
    qsizetype start = -1;
    qsizetype end = -1;
    bool isNull() const { return start < 0; }
};

constexpr qsizetype SegmentWindow = 4096;

// The segment holding the character at `pos`. At the end of the text: an empty segment there,
// or for lines the last line. `pos` -1 means the end; a position outside the text gives a
// null segment.
TextSegment segmentAt(const TextBuffer& text, QAccessible::TextBoundaryType type, qsizetype pos);
// The segment that ends where the one at `pos` starts, or null.
TextSegment segmentBefore(const TextBuffer& text, QAccessible::TextBoundaryType type,
                          qsizetype pos);
// The segment that starts where the one at `pos` ends, or null.
TextSegment segmentAfter(const TextBuffer& text, QAccessible::TextBoundaryType type, qsizetype pos);

} // namespace TextControl

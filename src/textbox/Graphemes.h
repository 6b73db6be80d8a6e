#pragma once

#include <QStringView>

// What the user sees as one character (an extended grapheme cluster: a letter with its accents,
// an emoji sequence joined by zero-width joiners, a flag, a Hangul syllable of jamo), found in a
// bounded window around a position so that the cost never grows with the line.
//
// Every function takes a view of the text with `pos` in it; the view's ends count as the text's
// ends, where nothing joins. Callers hand at least `Reach` units on each side of `pos` where the
// text has them. A CR LF pair is one character here, as everywhere. A cluster of more than
// `MaxCodePoints` code points (a letter followed by a thousand accents) has a stop at each of its
// code points instead, so that no step, cut or piece has to hold an unbounded run.
namespace TextControl {
class TextBuffer;
}

namespace TextControl::Graphemes {

inline constexpr int MaxCodePoints = 32;
// Room for a cluster of MaxCodePoints code points (two units each) with some context.
inline constexpr qsizetype Reach = 2 * MaxCodePoints + 16;
// Flags pair regional indicators from the start of their run: a window reaches back this far
// over such a run (256 flags) to see where it starts.
inline constexpr qsizetype RegionalReach = 1024;

// Whether a caret, a cut or a piece edge may fall at `pos`.
bool isStop(QStringView line, qsizetype pos);
// The first stop after `pos` (the view's end at most), and the last one before it (0 at least).
qsizetype next(QStringView line, qsizetype pos);
qsizetype previous(QStringView line, qsizetype pos);
// The stop at or before `pos`, and the one at or after it.
inline qsizetype stopAtOrBefore(QStringView line, qsizetype pos) {
    return isStop(line, pos) ? pos : previous(line, pos);
}
inline qsizetype stopAtOrAfter(QStringView line, qsizetype pos) {
    return isStop(line, pos) ? pos : next(line, pos);
}

// The same over a buffer, within [lo, hi) (a line's characters, or the whole text): the window
// around `pos` is fetched from it.
bool isStop(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos);
qsizetype next(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos);
qsizetype previous(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos);
qsizetype stopAtOrBefore(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos);
qsizetype stopAtOrAfter(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos);

// What Backspace removes at the end of `cluster` (one whole cluster): an emoji sequence, a flag
// or a modifier pair goes whole, as it was typed or picked as one; any other cluster (a letter
// with accents, an Indic or Hangul syllable) loses its last code point, so a wrong accent can be
// taken back alone.
qsizetype backspaceLength(QStringView cluster);

} // namespace TextControl::Graphemes

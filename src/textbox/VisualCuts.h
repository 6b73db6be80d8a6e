// Where the runs of a line drawn in visual order end (see VisualRuns and TextBox::RunWalker).
// Private to the control's own files.
#pragma once

#include "textbox/TextMetrics.h"
#include "textbox/VisualRuns.h"

#include <QChar>
#include <QStringView>

#include <algorithm>

namespace TextControl {

// True when no strong character of `text` reads against `rightToLeft`.
inline bool isWholly(QStringView text, bool rightToLeft) {
    const Strong other = rightToLeft ? Strong::LeftToRight : Strong::RightToLeft;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (strongDirection(text[i].unicode()) == other)
            return false;
    return true;
}

// The end of the text run that starts at `from` in a line of `length` characters, read through
// `at`, that reads right to left or not: before a tab or a control; where `sizeCut(n, before, c)`
// cuts a run of n characters before `c`; and where a stretch of the other direction begins or
// ends when it spans runs. A run that starts in such a stretch ends with it; a run of the line's
// own direction that would be cut inside one ends before it instead, so that each piece of the
// stretch is a run of its own. Adds the advances of the run's simple characters to `w` and
// clears `simple` at any other.
template <class At, class SizeCut>
qsizetype cutInDirection(At&& at, qsizetype from, qsizetype length, bool rightToLeft,
                         const TextMetrics& m, SizeCut&& sizeCut, bool& simple, double& w) {
    const Strong own = rightToLeft ? Strong::RightToLeft : Strong::LeftToRight;
    const Strong other = rightToLeft ? Strong::LeftToRight : Strong::RightToLeft;
    // The direction of the first strong character at or after `rel`, looking a little way.
    auto nextStrong = [&](qsizetype rel) {
        for (qsizetype i = rel; i < std::min(length, rel + 64); ++i)
            if (const Strong s = strongDirection(at(i)); s != Strong::None)
                return s;
        return Strong::None;
    };
    Strong first = Strong::None;
    qsizetype stretch = -1;   // where the stretch of the other direction open now began
    qsizetype otherEnd = from; // after the last character of the other direction
    double wStretch = 0, wOtherEnd = 0; // w where they are
    qsizetype j = from;
    while (j < length) {
        qsizetype units = 1;
        char32_t c = at(j);
        if (QChar::isHighSurrogate(c) && j + 1 < length && QChar::isLowSurrogate(at(j + 1))) {
            c = QChar::surrogateToUcs4(char16_t(c), at(j + 1));
            units = 2;
        }
        if (c == u'\t' || (c < 0x10000 && TextMetrics::isControl(char16_t(c))))
            return j;
        const Strong d = strongDirection(c);
        if (first == Strong::None)
            first = d;
        if (first == other && d == own) {
            w = wOtherEnd;
            return otherEnd; // the stretch this run began in ends
        }
        const qsizetype n = j - from;
        if (units == 1 && n > 0 && sizeCut(n, at(j - 1), char16_t(c))) {
            // A cut inside a stretch that goes on moves back to where it began.
            if (first == own && stretch > from && nextStrong(j) != own) {
                w = wStretch;
                return stretch;
            }
            return j;
        }
        if (d == own) {
            stretch = -1;
        } else if (d == other && stretch < 0) {
            stretch = j;
            wStretch = w;
        }
        if (units == 1 && TextMetrics::isSimple(char16_t(c)))
            w += m.advance(char16_t(c));
        else
            simple = false;
        if (d == other || (otherEnd == j && QChar::isMark(c))) {
            otherEnd = j + units; // a mark stays with its letter
            wOtherEnd = w;
        }
        j += units;
    }
    return j;
}

} // namespace TextControl

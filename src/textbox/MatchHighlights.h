#pragma once

#include "textbox/TextSnapshot.h"

#include <QColor>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class QPalette;

namespace TextControl {

class TextBuffer;

// The matches of a search marked in the lines on screen, while the search's dialog is open.
// Whoever searches gives the finder; the control asks it only for the part of the text it
// paints, so marking costs nothing on the lines off screen.
class MatchHighlights {
public:
    // [start, start + length) of each match that begins in [from, to), left to right.
    using Range = std::pair<qsizetype, qsizetype>;
    using Finder = std::function<std::vector<Range>(const TextSnapshot& text, qsizetype from,
                                                    qsizetype to)>;

    // `longest` bounds the length of the finder's matches: a match reaching into the text on
    // screen is looked for only that far before it.
    void setFinder(Finder finder, qsizetype longest) {
        m_finder = std::move(finder);
        m_longest = std::max<qsizetype>(longest, 1);
    }
    bool isOn() const { return bool(m_finder); }
    qsizetype longest() const { return m_longest; }

    // The matches that begin in [from, to).
    std::vector<Range> in(const TextBuffer& text, qsizetype from, qsizetype to) const;

    // The matches' colour: the selection's, faded into the background, so a match is told apart
    // from the selection in any colour scheme.
    static QColor color(const QPalette& palette);

private:
    Finder m_finder;
    qsizetype m_longest = 1;
};

} // namespace TextControl

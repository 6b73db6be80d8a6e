#pragma once

#include "textbox/TextSnapshot.h"

#include <QColor>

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

    void setFinder(Finder finder) { m_finder = std::move(finder); }
    bool isOn() const { return bool(m_finder); }

    // The matches that begin in [from, to); `from` is a line's start but in a long line.
    std::vector<Range> in(const TextBuffer& text, qsizetype from, qsizetype to) const;

    // The matches' colour: the selection's, faded into the background, so a match is told apart
    // from the selection in any colour scheme.
    static QColor color(const QPalette& palette);

private:
    Finder m_finder;
};

} // namespace TextControl

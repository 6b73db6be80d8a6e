/*
 * Asks the installed finder for the matches in a range of the buffer's current snapshot, and mixes
 * their colour from the palette.
 */
#include "textbox/MatchHighlights.h"

#include "textbox/TextBuffer.h"

#include <QPalette>

#include <algorithm>

namespace TextControl {

std::vector<MatchHighlights::Range> MatchHighlights::in(const TextBuffer& text, qsizetype from,
                                                        qsizetype to) const {
    if (!m_finder || from >= to)
        return {};
    return m_finder(text.snapshot(), from, to);
}

QColor MatchHighlights::color(const QPalette& palette) {
    const QColor selection = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    // 35 parts selection to 65 parts background, in whole numbers: 0 over 255 gives 16575 / 100 =
    // 165.
    const auto mix = [](int a, int b) { return (a * 35 + b * 65) / 100; };
    return QColor(mix(selection.red(), base.red()), mix(selection.green(), base.green()),
                  mix(selection.blue(), base.blue()));
}

} // namespace TextControl

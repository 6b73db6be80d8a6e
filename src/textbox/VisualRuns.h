#pragma once

#include <QStringView>

#include <vector>

namespace TextControl {

// The strong direction of a character, as the bidirectional algorithm reads it; digits,
// spaces, punctuation and marks have none.
enum class Strong : quint8 { None, LeftToRight, RightToLeft };
Strong strongDirection(char32_t c);
// The direction of the first strong character of `text`, or None.
Strong firstStrong(QStringView text);

// The visual order of items given their embedding levels: from the highest level down to the
// lowest odd one, every maximal sequence of items at that level or above is reversed. Gives
// the items' indices left to right.
std::vector<size_t> visualOrder(const std::vector<int>& levels);

// The runs of one long line that holds right-to-left text, placed in the order they are drawn.
// The line reads in the direction of its first strong character; a run whose strong
// characters are all of the other direction is embedded one level up, any other run stays at
// the line's level and orders its own characters inside. The line is cut so that an embedded
// stretch that spans runs spans whole runs (see RunWalker), which makes the runs' order that
// of the whole line's characters. Lines stay left-aligned.
class VisualRuns {
public:
    struct Run {
        qsizetype rel;  // start, relative to the line's start
        qsizetype len;
        double logicalX; // where the walk along the line, in logical order, reaches it
        double width;
        bool endsAtRight; // its logical end is drawn at its right edge
        bool tab;         // its width follows from logicalX
        Strong only;      // the direction of all its strong characters; None for none or both
        double x = 0;     // its left edge as drawn
    };

    VisualRuns() = default;
    VisualRuns(std::vector<Run> runs, bool rightToLeft);

    bool rightToLeft() const { return m_rightToLeft; }
    double width() const { return m_width; }
    const std::vector<Run>& runs() const { return m_runs; }
    const Run& operator[](size_t i) const { return m_runs[i]; }
    size_t size() const { return m_runs.size(); }

    // The run holding `rel`: the last that starts at or before it.
    size_t indexOf(qsizetype rel) const;
    // The runs left to right: run indices by visual slot, and each run's slot.
    size_t runInSlot(size_t slot) const { return m_order[slot]; }
    size_t slotOf(size_t run) const { return m_slot[run]; }
    // The slot drawn at `x`; the first or the last beyond the line's ends.
    size_t slotAt(double x) const;

    // Replaces runs [first, last) by `with`; the runs after them start `delta` characters and
    // `dx` pixels further along the line.
    void replace(size_t first, size_t last, std::vector<Run> with, qsizetype delta, double dx);

    // The level a run is drawn at in a line of the given direction.
    static int levelOf(const Run& r, bool rightToLeft);

private:
    // Orders the runs and gives each its x.
    void place();

    std::vector<Run> m_runs;
    std::vector<size_t> m_order;
    std::vector<size_t> m_slot;
    bool m_rightToLeft = false;
    double m_width = 0;
};

} // namespace TextControl

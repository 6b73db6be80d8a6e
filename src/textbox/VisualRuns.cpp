/*
 * Places the runs of a mixed-direction line from left to right. Each run gets an embedding level
 * from its direction, visualOrder() turns the levels into a permutation, and place() walks that
 * permutation adding up widths to give each run its x. Runs stay stored in logical order, so
 * lookups by character use the run list and lookups by x go through the slots. Changing the runs
 * means placing them all again.
 */
#include "textbox/VisualRuns.h"

#include <QChar>

#include <algorithm>

namespace TextControl {

Strong strongDirection(char32_t c) {
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61, while '@' and
    // '[' become 0x60 and 0x7B, just outside the range.
    if (c < 0x80) // ASCII: the letters are the only strong characters
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? Strong::LeftToRight : Strong::None;
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
        return Strong::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return Strong::RightToLeft;
    default:
        return Strong::None;
    }
}

Strong firstStrong(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        // The pair is read as one character and `i` steps onto its second half; an unpaired half
        // is looked up as it stands.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(char16_t(u), text[++i].unicode());
        if (const Strong s = strongDirection(u); s != Strong::None)
            return s;
    }
    return Strong::None;
}

std::vector<size_t> visualOrder(const std::vector<int>& levels) {
    std::vector<size_t> order(levels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (levels.empty())
        return order;
    const int highest = *std::max_element(levels.begin(), levels.end());
    // `| 1` raises an even lowest level to the next odd one, so a line wholly at level 2 is not
    // reversed.
    const int lowestOdd = *std::min_element(levels.begin(), levels.end()) | 1;
    // Levels 1, 2, 2, 1 give 0 2 1 3 after level 2 and 3 1 2 0 after level 1: the inner pair,
    // turned twice, reads left to right again.
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && levels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + qsizetype(i), order.begin() + qsizetype(j));
            i = j;
        }
    }
    return order;
}

VisualRuns::VisualRuns(std::vector<Run> runs, bool rightToLeft)
    : m_runs(std::move(runs)), m_rightToLeft(rightToLeft) {
    place();
}

// In a right-to-left line a wholly left-to-right run gets level 2, the others 1.
int VisualRuns::levelOf(const Run& r, bool rightToLeft) {
    const int base = rightToLeft ? 1 : 0;
    const Strong other = rightToLeft ? Strong::LeftToRight : Strong::RightToLeft;
    return r.only == other ? base + 1 : base;
}

void VisualRuns::place() {
    std::vector<int> levels(m_runs.size());
    for (size_t i = 0; i < m_runs.size(); ++i)
        levels[i] = levelOf(m_runs[i], m_rightToLeft);
    m_order = visualOrder(levels);
    // m_slot is the inverse of m_order; both must be rebuilt together.
    m_slot.assign(m_runs.size(), 0);
    double x = 0;
    for (size_t s = 0; s < m_order.size(); ++s) {
        Run& r = m_runs[m_order[s]];
        m_slot[m_order[s]] = s;
        r.x = x;
        x += r.width;
    }
    m_width = x;
}

size_t VisualRuns::indexOf(qsizetype rel) const {
    // Needs the runs sorted by `rel`; a position before the first run, or an empty list, gives 0.
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), rel,
                                     [](qsizetype v, const Run& r) { return v < r.rel; });
    return it == m_runs.begin() ? 0 : size_t(it - m_runs.begin() - 1);
}

size_t VisualRuns::slotAt(double x) const {
    if (m_order.empty())
        return 0;
    // The last slot that starts at or left of x.
    size_t lo = 0, hi = m_order.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (m_runs[m_order[mid]].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void VisualRuns::replace(size_t first, size_t last, std::vector<Run> with, qsizetype delta,
                         double dx) {
    // The shift comes before the erase, while `last` still counts in the old list. The runs in
    // `with` are taken as they are, so they must already carry their final `rel` and `logicalX`.
    for (size_t i = last; i < m_runs.size(); ++i) {
        m_runs[i].rel += delta;
        m_runs[i].logicalX += dx;
    }
    m_runs.erase(m_runs.begin() + qsizetype(first), m_runs.begin() + qsizetype(last));
    m_runs.insert(m_runs.begin() + qsizetype(first), with.begin(), with.end());
    place();
}

} // namespace TextControl

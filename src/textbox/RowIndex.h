#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

namespace TextControl {

// How many rows each line takes when lines wrap, for the vertical scroll bar: estimated for the
// lines not yet cut into rows, exact for the others, with sums by block of lines so that a row
// number and a line convert into each other without adding up every line before.
class RowIndex {
public:
    void clear();
    // One estimated count for each line.
    void reset(std::vector<qint32> counts);
    qsizetype lines() const { return qsizetype(m_counts.size()); }
    qint64 total() const { return m_total; }
    qint32 rows(qsizetype line) const { return m_counts[size_t(line)]; }
    bool exact(qsizetype line) const { return m_exact[size_t(line)]; }
    qint64 rowsBefore(qsizetype line) const;
    // The line that row `row` of the whole text belongs to, and the row within that line.
    std::pair<qsizetype, qint64> lineAt(qint64 row) const;
    void set(qsizetype line, qint32 rows, bool exact);
    // Lines [first, first + removed) became lines with the estimated counts `inserted`.
    void replace(qsizetype first, qsizetype removed, const std::vector<qint32>& inserted);
    // The first line at or after `from` whose count is an estimate, or lines().
    qsizetype nextEstimate(qsizetype from) const;

private:
    static constexpr qsizetype Block = 1024;
    void sumBlocks(qsizetype fromBlock);

    std::vector<qint32> m_counts;
    std::vector<char> m_exact;
    std::vector<qint64> m_blocks; // rows in each block of Block lines
    qint64 m_total = 0;
};

} // namespace TextControl

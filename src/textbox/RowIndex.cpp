/*
 * Keeps a row count per line and a sum per block of lines, so converting between row and line
 * skips whole blocks before stepping through single lines. Counts, exact flags, block sums and
 * total must change together: set() adjusts them by a difference, while reset() and replace()
 * resum through sumBlocks().
 */
#include "textbox/RowIndex.h"

#include <algorithm>
#include <numeric>

namespace TextControl {

void RowIndex::clear() {
    reset({});
}

void RowIndex::reset(std::vector<qint32> counts) {
    m_counts = std::move(counts);
    m_exact.assign(m_counts.size(), 0);
    sumBlocks(0);
}

void RowIndex::sumBlocks(qsizetype fromBlock) {
    // Rounds up so a partly filled last block has its sum too: 1025 lines make 2 blocks.
    const qsizetype blocks = (lines() + Block - 1) / Block;
    m_blocks.resize(size_t(blocks));
    for (qsizetype b = fromBlock; b < blocks; ++b) {
        const auto first = m_counts.begin() + b * Block;
        const auto last = m_counts.begin() + std::min(lines(), (b + 1) * Block);
        m_blocks[size_t(b)] = std::accumulate(first, last, qint64(0));
    }
    m_total = std::accumulate(m_blocks.begin(), m_blocks.end(), qint64(0));
}

qint64 RowIndex::rowsBefore(qsizetype line) const {
    const qsizetype block = line / Block;
    const qint64 blocks = std::accumulate(m_blocks.begin(), m_blocks.begin() + block, qint64(0));
    return std::accumulate(m_counts.begin() + block * Block, m_counts.begin() + line, blocks);
}

std::pair<qsizetype, qint64> RowIndex::lineAt(qint64 row) const {
    if (m_counts.empty())
        return {0, 0};
    row = std::clamp<qint64>(row, 0, std::max<qint64>(0, m_total - 1));
    qsizetype line = 0;
    for (qint64 b : m_blocks) {
        if (row < b)
            break;
        row -= b;
        line += Block;
    }
    for (; line < lines() - 1 && row >= m_counts[size_t(line)]; ++line)
        row -= m_counts[size_t(line)];
    return {line, row};
}

void RowIndex::set(qsizetype line, qint32 rows, bool exact) {
    qint32& n = m_counts[size_t(line)];
    // Taken before n, a reference into m_counts, is overwritten.
    const qint64 delta = rows - n;
    n = rows;
    m_exact[size_t(line)] = exact;
    m_blocks[size_t(line / Block)] += delta;
    m_total += delta;
}

void RowIndex::replace(qsizetype first, qsizetype removed, const std::vector<qint32>& inserted) {
    m_counts.erase(m_counts.begin() + first, m_counts.begin() + first + removed);
    m_counts.insert(m_counts.begin() + first, inserted.begin(), inserted.end());
    m_exact.erase(m_exact.begin() + first, m_exact.begin() + first + removed);
    m_exact.insert(m_exact.begin() + first, inserted.size(), 0);
    // Lines after the edit may have shifted across block borders, so later blocks are resummed
    // too; earlier ones still hold.
    sumBlocks(first / Block);
}

qsizetype RowIndex::nextEstimate(qsizetype from) const {
    const auto it = std::find(m_exact.begin() + std::min(from, lines()), m_exact.end(), 0);
    return it - m_exact.begin();
}

} // namespace TextControl

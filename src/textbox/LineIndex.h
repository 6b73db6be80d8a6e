#pragma once

#include <QStringView>

#include <span>
#include <vector>

namespace TextControl {

// Where the lines of a text start, and which of them is the longest. A line ends after a CR LF
// pair, after a CR not followed by LF, and after a LF; a text that ends with a break has an
// empty last line, so the index of a text always holds 0 and one start per break.
struct LineIndex {
    // 32 bits are enough: the text control holds fewer than 2^31 characters. Half the memory of
    // 64-bit offsets, and half the pages to touch when a large text is indexed.
    std::vector<quint32> starts;
    // The first of the lines with the most characters, its break included.
    qsizetype longest = 0;
    // The length of the text the index was made for; -1 for none.
    qsizetype length = -1;

    // Whether this is an index of a text of `textLength` characters.
    bool fits(qsizetype textLength) const {
        return length == textLength && !starts.empty() && starts.front() == 0;
    }
};

// Builds the index of a text whose characters are made in order, one break at a time, so that
// a reader that makes the characters needs no second pass over them.
class LineIndexBuilder {
public:
    LineIndexBuilder() { m_starts.push_back(0); }

    // A line starts at `start`, past the last one added.
    void add(qsizetype start) {
        const qsizetype length = start - m_last;
        if (length > m_longestLength) {
            m_longestLength = length;
            m_longest = qsizetype(m_starts.size()) - 1;
        }
        m_starts.push_back(quint32(start));
        m_last = start;
    }
    qsizetype lines() const { return qsizetype(m_starts.size()); }
    qsizetype room() const { return qsizetype(m_starts.capacity()); }
    // Forgets the lines added, keeping the room.
    void restart() {
        m_starts.resize(1);
        m_last = m_longest = 0;
        m_longestLength = -1;
    }
    // Room for `lines` in all, their memory in large pages where the system has them.
    void reserve(qsizetype lines);
    // The index of the whole text, which has `length` characters; the builder starts over.
    LineIndex finish(qsizetype length);

private:
    std::vector<quint32> m_starts;
    qsizetype m_last = 0;
    qsizetype m_longest = 0;
    qsizetype m_longestLength = -1;
};

// The index of the text made of `parts` in turn; a long text is indexed on the pool's threads,
// in stretches side by side.
LineIndex IndexLines(std::span<const QStringView> parts);
LineIndex IndexLines(QStringView text);

// Appends to `out` the line starts that the characters of `v` make; `v` begins at text position
// `base` and `next` is the character after it (0 at the end of the text), which tells whether
// a CR at its end is lone.
void AppendLineStarts(QStringView v, qsizetype base, char16_t next, std::vector<quint32>& out);

// The first of the lines with the most characters in an index of a text of `length`.
qsizetype LongestLine(std::span<const quint32> starts, qsizetype length);

} // namespace TextControl

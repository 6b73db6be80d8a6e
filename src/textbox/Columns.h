#pragma once

#include <QStringView>

#include <QtGlobal>

#include <vector>

namespace TextControl {

class TextBuffer;

// How many surrogate pairs (a high surrogate followed by a low one) `text` holds: its length
// less this is the number of characters, a lone surrogate counting as one.
qsizetype SurrogatePairs(QStringView text);
// How many surrogate pairs and CR LF pairs `text` holds: its length less this is the number of
// characters as the user counts them, a line break being one.
qsizetype CharacterPairs(QStringView text);

// The column of the caret, in characters from its line's start. It keeps the count for the last
// position asked about, so moving or typing along a line counts only the characters between the
// old position and the new one, and counts at every `step` characters of the line it has walked,
// so an edit before the kept position (a Backspace) or a jump back counts at most `step` of a
// long line again.
class ColumnCounter {
public:
    explicit ColumnCounter(qsizetype step = 65'536) : m_step(step) {}

    // The characters of `pos`'s line before `pos` (0 at the line's start). A line's break is
    // never counted: a position between the CR and the LF of a pair has the column of the CR.
    qsizetype column(const TextBuffer& text, qsizetype pos);
    // Forgets the kept count, as for another text.
    void forget() { m_text = nullptr; }

private:
    const TextBuffer* m_text = nullptr;
    quint64 m_revision = 0;
    qsizetype m_lineStart = 0;
    qsizetype m_end = 0;
    qsizetype m_pairs = 0; // surrogate pairs in [m_lineStart, m_end)
    qsizetype m_step;
    // [k]: the surrogate pairs in [m_lineStart, m_lineStart + (k + 1) * m_step).
    std::vector<qsizetype> m_checkpoints;
};

} // namespace TextControl

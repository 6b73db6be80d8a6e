#pragma once

#include "textbox/LineIndex.h"
#include "textbox/TextSnapshot.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

namespace TextControl {

// The text of a TextBox: a piece table over the text it was given (shared, not copied) and
// append-only stores of inserted text, with an index of line starts. An edit costs the size of
// the edit plus one pass over the line index, whatever the length of the text. A snapshot of the
// text costs nothing but a reference: the piece list is copied on the next edit, the characters
// never.
//
// A line ends after a CR LF pair, after a CR not followed by LF, and after a LF; the break
// characters belong to the line they end. A text that ends with a break has an empty last line.
class TextBuffer {
public:
    TextBuffer();

    void setText(const QString& text);
    // Takes the text of a snapshot, sharing its pieces.
    void setText(const TextSnapshot& text);
    // Takes `text` with its line index, made beside it; an index that does not fit its length
    // is built anew.
    void setText(const QString& text, LineIndex&& lines);
    QString text() const;
    // From now on the piece list is never changed in place: the next edit copies it.
    TextSnapshot snapshot() const {
        m_handedOut = true;
        return TextSnapshot(m_state);
    }
    qsizetype length() const { return m_state->length; }

    QChar at(qsizetype pos) const;
    QString mid(qsizetype pos, qsizetype n) const;
    // Appends the characters [pos, pos + n) to `out`.
    void appendTo(QString& out, qsizetype pos, qsizetype n) const;
    // The characters [pos, pos + n) where they lie in one piece, without a copy; empty where
    // they do not, or where the range is not inside the text.
    QStringView contiguous(qsizetype pos, qsizetype n) const;
    bool equals(const QString& other) const;
    bool equals(const TextSnapshot& other) const;

    // The first occurrence of `what` that begins at or after `from`, or -1; searched piece by
    // piece, without copying the text.
    qsizetype indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const;
    // The same for an occurrence that begins before `before`.
    qsizetype indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs,
                      qsizetype before) const;

    // Replaces [pos, pos + removed) with `inserted`.
    void replace(qsizetype pos, qsizetype removed, QStringView inserted);
    // The same; a long `inserted` is kept by sharing the string rather than copying it.
    void replace(qsizetype pos, qsizetype removed, const QString& inserted);

    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    qsizetype lineStart(qsizetype line) const { return qsizetype(m_lineStarts[size_t(line)]); }
    // Start of the next line, or the text's length for the last line.
    qsizetype lineEnd(qsizetype line) const;
    // End of the line's characters, before its break.
    qsizetype lineContentEnd(qsizetype line) const;
    // The line holding position `pos`; the end of the text belongs to the last line.
    qsizetype lineOf(qsizetype pos) const;

    // The line with the most characters: known with the index of a whole text, found again (one
    // pass over the index) after an edit.
    qsizetype longestLine() const;

    // The surrogate pairs with both halves in [from, to), counted piece by piece: the range's
    // characters are its length less these.
    qsizetype surrogatePairs(qsizetype from, qsizetype to) const;
    // The surrogate pairs and CR LF pairs with both halves in [from, to): the range's characters
    // as the user counts them, a line break as one, are its length less these.
    qsizetype characterPairs(qsizetype from, qsizetype to) const;

    // Counts the edits and assignments of the text: with unchangedBefore(), what a reader worked
    // out from the start of the text can be kept across edits after it.
    quint64 revision() const { return m_revision; }
    // How many characters at the start of the text no edit since `revision` has touched; 0 when
    // that lies too many edits back to tell.
    qsizetype unchangedBefore(quint64 revision) const;

private:
    using Piece = TextSnapshot::Piece;
    using State = TextSnapshot::State;
    using Store = TextSnapshot::Store;

    static const QChar* data(const Piece& p) { return reinterpret_cast<const QChar*>(p.data); }
    std::vector<Piece>& pieces() { return m_state->pieces; }
    const std::vector<Piece>& pieces() const { return m_state->pieces; }
    // Index of the piece holding `pos`, or pieces.size() for the end.
    size_t pieceAt(qsizetype pos) const;
    // The pairs of units in [from, to) that isPair takes for one, counted piece by piece with
    // `count`, the pairs across two pieces included.
    qsizetype pairsIn(qsizetype from, qsizetype to, qsizetype (*count)(QStringView),
                      bool (*isPair)(char16_t, char16_t)) const;
    void rebuildOffsets(size_t from);
    // Makes the text that of `text` (sharing its pieces), still without its line index.
    void takeText(const TextSnapshot& text);
    void rebuildLineStarts();
    void adopt(LineIndex&& lines);
    // Gives the piece list to this buffer alone before it changes.
    void detach();
    // Stores `inserted` (sharing `whole`, when given and long) and gives where it now lives.
    const char16_t* store(QStringView inserted, const QString* whole);
    void replaceImpl(qsizetype pos, qsizetype removed, QStringView inserted, const QString* whole);
    void noteEdit(qsizetype pos);

    // Shared with the snapshots taken since the last edit.
    std::shared_ptr<State> m_state;
    // A snapshot of m_state was handed out (or m_state came from one). It may be read on another
    // thread, whose dropping of it would tell this one nothing about its reads being over, so
    // the buffer never asks who still holds the state: it copies the list before the next edit.
    mutable bool m_handedOut = false;
    // The block that typed characters are appended to: this buffer's own, never shared with
    // another buffer's appends.
    char16_t* m_tail = nullptr;
    qsizetype m_tailUsed = 0;
    qsizetype m_tailCapacity = 0;
    std::vector<qsizetype> m_pieceOffsets; // start of each piece in the text
    std::vector<quint32> m_lineStarts; // as in LineIndex
    mutable qsizetype m_longest = 0;   // the longest line; -1 until found after an edit
    // Where the latest edits began, by revision modulo their number.
    quint64 m_revision = 0;
    std::array<qsizetype, 8> m_recentEdits{};
};

} // namespace TextControl

#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace Platform {

// The text of a TextBox: a piece table over the text it was given (shared, not copied) and an
// append-only buffer of inserted text, with an index of line starts. An edit costs the size of
// the edit plus one pass over the line index, whatever the length of the text.
//
// A line ends after a CR LF pair, after a CR not followed by LF, and after a LF; the break
// characters belong to the line they end. A text that ends with a break has an empty last line.
class TextBuffer {
public:
    TextBuffer();

    // Keeps `text` as the original text, shared and never changed.
    void setText(QString text);
    QString text() const;
    qsizetype length() const { return m_length; }

    QChar at(qsizetype pos) const;
    QString mid(qsizetype pos, qsizetype n) const;
    // Appends the characters [pos, pos + n) to `out`.
    void appendTo(QString& out, qsizetype pos, qsizetype n) const;
    bool equals(const QString& other) const;

    // The first occurrence of `what` that begins at or after `from`, or -1; searched piece by
    // piece, without copying the text.
    qsizetype indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs) const;
    // The same for an occurrence that begins before `before`.
    qsizetype indexOf(QStringView what, qsizetype from, Qt::CaseSensitivity cs,
                      qsizetype before) const;

    // Replaces [pos, pos + removed) with `inserted`.
    void replace(qsizetype pos, qsizetype removed, QStringView inserted);

    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    qsizetype lineStart(qsizetype line) const { return qsizetype(m_lineStarts[size_t(line)]); }
    // Start of the next line, or the text's length for the last line.
    qsizetype lineEnd(qsizetype line) const;
    // End of the line's characters, before its break.
    qsizetype lineContentEnd(qsizetype line) const;
    // The line holding position `pos`; the end of the text belongs to the last line.
    qsizetype lineOf(qsizetype pos) const;

    // The line with the most characters (one pass over the line index).
    qsizetype longestLine() const;

private:
    struct Piece {
        bool added;
        qsizetype start;
        qsizetype length;
    };

    const QChar* data(const Piece& p) const {
        return (p.added ? m_added.constData() : m_original.constData()) + p.start;
    }
    // Index of the piece holding `pos`, or pieces.size() for the end.
    size_t pieceAt(qsizetype pos) const;
    void rebuildOffsets(size_t from);

    QString m_original;
    QString m_added;
    std::vector<Piece> m_pieces;
    std::vector<qsizetype> m_pieceOffsets; // start of each piece in the text
    qsizetype m_length = 0;
    // 32 bits are enough: the text control holds fewer than 2^31 characters. Half the memory of
    // 64-bit offsets, and half the pages to touch when a large text is indexed.
    std::vector<quint32> m_lineStarts;
};

} // namespace Platform

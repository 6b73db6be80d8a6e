#pragma once

#include "files/CharsetCodec.h"
#include "files/TextFile.h"

#include <QByteArray>
#include <QString>

namespace TextFile {

// Encodes a text source block by block as Save writes it: the encoding's mark, the characters
// with their line breaks as chosen, then a final line break unless the text already ends with
// one. Text that the preferred encoding cannot store becomes UTF-8.
class ChunkedEncoder {
public:
    ChunkedEncoder(const TextSource& source, Encoding preferred,
                   LineEndsChoice ends = LineEndsChoice::AsRead);

    // False when no encoding can store the text (a lone surrogate).
    bool ok() const { return m_ok; }
    Encoding encoding() const { return m_encoding; }
    // The number of bytes that next() gives in all.
    qint64 size() const { return m_size; }
    // The first character that the bytes would not read back as, in an encoding converted by
    // iconv (the others read back as they are written).
    const std::optional<ReadBackChange>& readBackChange() const { return m_change; }

    // Puts the next block of bytes into `chunk`; false when every byte has been given.
    bool next(QByteArray& chunk);

private:
    // Fills m_block with characters from m_pos, never ending between the halves of a pair, in
    // an encoding converted by iconv between a character and its marks, nor, when breaks are
    // rewritten, between the CR and LF of one; the breaks are then rewritten.
    bool nextCharacters();
    // Appends `text` in m_encoding to `out`; false when the encoding cannot store it.
    bool encode(QStringView text, QByteArray& out) const;
    // The byte count of `text` in m_encoding, or -1 when it cannot store it.
    qint64 measure(QStringView text) const;
    // Notes in m_change whether the block just measured, [start, m_pos) of the source, reads
    // back from its bytes as it is.
    void checkReadBack(qsizetype start, const QByteArray& bytes);

    const TextSource& m_source;
    Encoding m_encoding = Encoding::Utf8;
    std::optional<CharsetCodec> m_codec; // of an encoding that iconv converts
    std::optional<ReadBackChange> m_change;
    QString m_break; // what every line break becomes; empty to keep them as they are
    bool m_ok = false;
    qint64 m_size = 0;
    qsizetype m_pos = 0;
    bool m_headGiven = false;
    bool m_tailGiven = false;
    QString m_tail; // the final line break, when the text does not end with one
    QString m_block;
};

} // namespace TextFile

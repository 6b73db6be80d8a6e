#pragma once

#include "files/TextFile.h"

#include <QByteArray>
#include <QString>

namespace TextFile {

// Encodes a text source block by block as Save writes it: the characters, then CR LF unless the
// text already ends with CR LF; Windows-1252 text that cannot be stored so becomes UTF-8.
class ChunkedEncoder {
public:
    ChunkedEncoder(const TextSource& source, Encoding preferred);

    // False when no encoding can store the text (a lone surrogate).
    bool ok() const { return m_ok; }
    Encoding encoding() const { return m_encoding; }
    // The number of bytes that next() gives in all.
    qint64 size() const { return m_size; }

    // Puts the next block of bytes into `chunk`; false when every byte has been given.
    bool next(QByteArray& chunk);

private:
    // Fills m_block with characters from m_pos, never ending between the halves of a pair.
    bool nextCharacters();

    const TextSource& m_source;
    Encoding m_encoding = Encoding::Utf8;
    bool m_ok = false;
    bool m_needsBreak = false;
    qint64 m_size = 0;
    qsizetype m_pos = 0;
    bool m_markGiven = false;
    bool m_breakGiven = false;
    QString m_block;
};

} // namespace TextFile

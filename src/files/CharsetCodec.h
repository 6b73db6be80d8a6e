#pragma once

#include "files/Iconv.h"
#include "files/TextFile.h"

#include <array>
#include <optional>

namespace TextFile {

// An encoding that the system's iconv converts (Encodings.h names them), as the editor reads and
// writes it. Written by iconv; read by iconv too, except that a single-byte encoding is read
// through its table, each byte the character it is on its own, and a letter with the marks after
// it is then composed as Unicode composes it (NFC) wherever the encoding writes the composed form
// as those same bytes. So Vietnamese in Windows-1258 reads as the letters it spells, while a letter
// and a mark that the composed form would write otherwise (A and a combining acute, where Á is one
// byte of its own) read as they are, and every file is read as text that is written back the same.
class CharsetCodec {
public:
    explicit CharsetCodec(Encoding e);

    // As Iconv::Decode: a failure without an offset means that the system cannot convert it.
    Iconv::Decoded decode(QByteArrayView bytes) const;
    // As Iconv::Encode.
    std::optional<QByteArray> encode(QStringView text, qsizetype* badIndex = nullptr) const;
    // The first character of `text`, with the marks after it, whose bytes do not read back as
    // it; nothing when the whole text does, or when the encoding cannot store some of it.
    std::optional<ReadBackChange> firstChange(QStringView text) const;

private:
    void compose(QString& text) const;

    const char* m_name;
    std::optional<std::array<char16_t, 256>> m_table; // of a single-byte encoding
    bool m_hasMarks = false;                         // whether any byte of the table is a mark
};

} // namespace TextFile

#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// Conversions between the editor's text and the encodings that the system's iconv knows
// (Encodings.h names them). Both directions are strict: a byte sequence that is no character,
// or a character that the encoding cannot hold, is reported rather than replaced.
namespace Iconv {

struct Decoded {
    bool ok = false;
    QString text;
    qsizetype badOffset = -1; // the first byte that is no character, when not ok
};

// The characters of `bytes`; stateless encodings only, so that any split of a text may be
// converted piece by piece.
Decoded Decode(QByteArrayView bytes, const char* encoding);
// The bytes of `text`, or nothing when a character has no code in the encoding (`badIndex`
// then names the first such character).
std::optional<QByteArray> Encode(QStringView text, const char* encoding,
                                 qsizetype* badIndex = nullptr);

// What each byte of a single-byte encoding is on its own, with nothing before or after it to
// combine with: one character of the Basic Multilingual Plane, or Undefined where the encoding
// leaves the byte undefined. Nothing when the system cannot convert the encoding.
constexpr char16_t Undefined = 0xFFFF; // a noncharacter: no table gives it
std::optional<std::array<char16_t, 256>> EachByte(const char* encoding);

} // namespace Iconv

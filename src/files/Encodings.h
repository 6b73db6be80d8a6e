#pragma once

#include <QString>

#include <optional>
#include <span>

namespace TextFile {

// How a file's bytes are characters. UTF-8 (with or without its mark), Windows-1252 and UTF-16
// with its mark are told from the bytes; the others are chosen by the user (Reopen with
// Encoding) and converted by the system's iconv.
enum class Encoding {
    Utf8,
    Utf8WithMark,
    Windows1252,
    Utf16LeWithMark,
    Utf16BeWithMark,
    Utf16Le,
    Utf16Be,
    Iso8859_1,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_9,
    Iso8859_10,
    Iso8859_11,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Koi8R,
    Koi8U,
    ShiftJis,
    EucJp,
    Gb18030,
    Big5,
    EucKr,
};

struct EncodingInfo {
    Encoding value;
    const char* label; // as the status bar shows it
    const char* key;   // as the recovery journal records it
    const char* iconv; // the name iconv knows it by; empty where the editor converts itself
};

// Every encoding, in the order the Reopen with Encoding menu lists them.
std::span<const EncodingInfo> Encodings();
const EncodingInfo& InfoOf(Encoding e);
QString LabelOf(Encoding e);
std::optional<Encoding> EncodingWithKey(QByteArrayView key);

bool IsUtf16(Encoding e);
bool IsBigEndian(Encoding e);
// Whether the file's bytes tell this encoding, so that reading again finds it by itself.
bool IsDetected(Encoding e);

} // namespace TextFile

#pragma once

#include "platform/FileFormat.h"

#include <QString>

#include <optional>
#include <span>

namespace TextFile {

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
// Whether every character is one byte (Windows-1252, the ISO-8859, Windows and KOI8 families).
bool IsSingleByte(Encoding e);
// Whether the file's bytes tell this encoding, so that reading again finds it by itself.
bool IsDetected(Encoding e);

} // namespace TextFile

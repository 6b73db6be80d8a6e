/*
 * Answers questions about text encodings from one constant table, whose rows pair an encoding with
 * its menu label, its journal key and its iconv name. Lookups by value or by key scan the rows
 * from the top; values and keys are unique, so the row order shows only to callers that walk the
 * whole span. The predicates at the end don't read the table: they name their encodings directly,
 * so a new encoding needs a row and also a decision in each predicate.
 */
#include "files/Encodings.h"

#include <QByteArrayView>

#include <algorithm>

namespace TextFile {
namespace {

// The menu's order: the two the editor tells by itself, the ISO and Windows families, then the
// East Asian ones, then UTF-16. The UTF-16 files with a mark come first of their kind.
constexpr EncodingInfo Table[] = {
    {Encoding::Utf8, "UTF-8", "utf-8", ""},
    {Encoding::Utf8WithMark, "UTF-8 with BOM", "utf-8-bom", ""},
    {Encoding::Windows1252, "Windows-1252", "windows-1252", ""},
    {Encoding::Iso8859_1, "ISO-8859-1", "iso-8859-1", "ISO-8859-1"},
    {Encoding::Iso8859_2, "ISO-8859-2", "iso-8859-2", "ISO-8859-2"},
    {Encoding::Iso8859_3, "ISO-8859-3", "iso-8859-3", "ISO-8859-3"},
    {Encoding::Iso8859_4, "ISO-8859-4", "iso-8859-4", "ISO-8859-4"},
    {Encoding::Iso8859_5, "ISO-8859-5", "iso-8859-5", "ISO-8859-5"},
    {Encoding::Iso8859_6, "ISO-8859-6", "iso-8859-6", "ISO-8859-6"},
    {Encoding::Iso8859_7, "ISO-8859-7", "iso-8859-7", "ISO-8859-7"},
    {Encoding::Iso8859_8, "ISO-8859-8", "iso-8859-8", "ISO-8859-8"},
    {Encoding::Iso8859_9, "ISO-8859-9", "iso-8859-9", "ISO-8859-9"},
    {Encoding::Iso8859_10, "ISO-8859-10", "iso-8859-10", "ISO-8859-10"},
    {Encoding::Iso8859_11, "ISO-8859-11", "iso-8859-11", "ISO-8859-11"},
    {Encoding::Iso8859_13, "ISO-8859-13", "iso-8859-13", "ISO-8859-13"},
    {Encoding::Iso8859_14, "ISO-8859-14", "iso-8859-14", "ISO-8859-14"},
    {Encoding::Iso8859_15, "ISO-8859-15", "iso-8859-15", "ISO-8859-15"},
    {Encoding::Iso8859_16, "ISO-8859-16", "iso-8859-16", "ISO-8859-16"},
    {Encoding::Windows1250, "Windows-1250", "windows-1250", "CP1250"},
    {Encoding::Windows1251, "Windows-1251", "windows-1251", "CP1251"},
    {Encoding::Windows1253, "Windows-1253", "windows-1253", "CP1253"},
    {Encoding::Windows1254, "Windows-1254", "windows-1254", "CP1254"},
    {Encoding::Windows1255, "Windows-1255", "windows-1255", "CP1255"},
    {Encoding::Windows1256, "Windows-1256", "windows-1256", "CP1256"},
    {Encoding::Windows1257, "Windows-1257", "windows-1257", "CP1257"},
    {Encoding::Windows1258, "Windows-1258", "windows-1258", "CP1258"},
    {Encoding::Koi8R, "KOI8-R", "koi8-r", "KOI8-R"},
    {Encoding::Koi8U, "KOI8-U", "koi8-u", "KOI8-U"},
    // The Windows table that Japanese files are written with: backslash and tilde stay ASCII.
    {Encoding::ShiftJis, "Shift_JIS", "shift_jis", "CP932"},
    {Encoding::ShiftJisX0201, "Shift_JIS (JIS X 0201)", "shift_jis-jis-x0201", "SHIFT_JIS"},
    {Encoding::EucJp, "EUC-JP", "euc-jp", "EUC-JP"},
    {Encoding::Gb18030, "GB18030", "gb18030", "GB18030"},
    {Encoding::Big5, "Big5", "big5", "BIG5"},
    {Encoding::EucKr, "EUC-KR", "euc-kr", "EUC-KR"},
    {Encoding::Utf16LeWithMark, "UTF-16 LE", "utf-16le-bom", ""},
    {Encoding::Utf16BeWithMark, "UTF-16 BE", "utf-16be-bom", ""},
    {Encoding::Utf16Le, "UTF-16 LE without BOM", "utf-16le", ""},
    {Encoding::Utf16Be, "UTF-16 BE without BOM", "utf-16be", ""},
};

} // namespace

// The span views a constant with static storage, so it and references to its rows stay valid for
// the whole run.
std::span<const EncodingInfo> Encodings() {
    return Table;
}

const EncodingInfo& InfoOf(Encoding e) {
    // The result is dereferenced without a test against the end, so every Encoding value passed in
    // must have a row.
    return *std::find_if(std::begin(Table), std::end(Table),
                         [e](const EncodingInfo& i) { return i.value == e; });
}

// Labels are plain ASCII, which Latin-1 decodes unchanged.
QString LabelOf(Encoding e) {
    return QString::fromLatin1(InfoOf(e).label);
}

// Turns a stored key back into its encoding. The comparison is exact and case-sensitive: "utf-8"
// gives Utf8, while "UTF-8", which is the label, gives nothing.
std::optional<Encoding> EncodingWithKey(QByteArrayView key) {
    for (const EncodingInfo& i : Table)
        if (key == QByteArrayView(i.key))
            return i.value;
    // Unknown and empty keys end here, leaving the fallback to the caller.
    return std::nullopt;
}

bool IsUtf16(Encoding e) {
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be || e == Encoding::Utf16LeWithMark ||
           e == Encoding::Utf16BeWithMark;
}

// False means little-endian only when IsUtf16 holds; UTF-8 and the single-byte encodings give
// false too.
bool IsBigEndian(Encoding e) {
    return e == Encoding::Utf16Be || e == Encoding::Utf16BeWithMark;
}

bool IsSingleByte(Encoding e) {
    switch (e) {
    case Encoding::Utf8:
    case Encoding::Utf8WithMark:
    case Encoding::Utf16LeWithMark:
    case Encoding::Utf16BeWithMark:
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::ShiftJis:
    case Encoding::ShiftJisX0201:
    case Encoding::EucJp:
    case Encoding::Gb18030:
    case Encoding::Big5:
    case Encoding::EucKr:
        return false;
    // Anything not listed above counts as single-byte, so a new multi-byte encoding must be added
    // to the cases.
    default:
        return true;
    }
}

// UTF-16 counts only with its mark: Utf16LeWithMark gives true, Utf16Le false. Windows-1252 is in
// the list, but its close relative ISO-8859-1 is not.
bool IsDetected(Encoding e) {
    return e == Encoding::Utf8 || e == Encoding::Utf8WithMark || e == Encoding::Windows1252 ||
           e == Encoding::Utf16LeWithMark || e == Encoding::Utf16BeWithMark;
}

} // namespace TextFile

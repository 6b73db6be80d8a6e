#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Character codes are Windows-1252 codes: every byte 0-255 is a character and back.
namespace Platform {

// The code of a character, or nothing when Windows-1252 cannot represent it.
std::optional<unsigned char> CharCode(QChar c);

// The character of a code 0-255.
QChar CodeChar(unsigned char code);
// The characters of all 256 codes, in order.
const char16_t* CodeChars();

// The codes of a whole text; on failure `badIndex` names the first character that has none.
std::optional<std::string> TextToCodes(QStringView text, qsizetype* badIndex = nullptr);

// The text of a string of codes.
QString CodesToText(std::string_view codes);
// The same into `out`, which has room for one character per code; gives the end.
char16_t* CodesToChars(std::string_view codes, char16_t* out);

#ifdef __SSE2__
// Of sixteen codes, a bit for each whose character is not the code itself: 0x80 to 0x9F. The
// rest, ASCII and 0xA0 to 0xFF, are Latin-1, the same in Windows-1252 and in Unicode.
inline unsigned CodesNotLatin1(__m128i codes) {
    const __m128i top3 = _mm_and_si128(codes, _mm_set1_epi8(char(0xE0)));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(top3, _mm_set1_epi8(char(0x80)))));
}
#endif

// The character at `index` for a message, quoted and with its code point: "é" (U+00E9).
// A surrogate pair is named whole, as the one character it is.
QString QuotedCharacter(QStringView text, qsizetype index);

} // namespace Platform

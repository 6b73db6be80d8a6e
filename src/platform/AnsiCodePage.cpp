/*
 * Converts between Windows-1252 codes and UTF-16 through a pair of tables built on first use from
 * Qt's own decoder. Single characters and whole texts go through the same tables, so both ways
 * agree. Where SSE2 is available, the whole-text functions handle blocks of codes that equal their
 * characters without a lookup and leave the rest to the tables.
 */
#include "platform/AnsiCodePage.h"

#include <QStringDecoder>

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    // Indexed by UTF-16 code unit: code + 1, or 0 when the unit has no code.
    std::array<unsigned short, 65536> toCode{};

    Tables() {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1252");
        const QString decoded = decoder(all);
        Q_ASSERT(decoder.isValid() && decoded.size() == 256);
        for (int i = 0; i < 256; ++i) {
            // If the decoder does not yield 256 characters, a build without assertions falls back
            // to each code being its own character.
            toUnicode[i] = decoded.size() == 256 ? decoded[i].unicode() : char16_t(i);
            // Code 0x80 is the euro sign U+20AC, so toCode[0x20AC] becomes 0x81 and CharCode takes
            // the 1 off again. The offset keeps code 0 apart from "no code".
            toCode[toUnicode[i]] = static_cast<unsigned short>(i + 1);
            Q_ASSERT((i >= 0x80 && i < 0xA0) || toUnicode[i] == i); // as CodesNotLatin1 counts
        }
    }
};

const Tables& tables() {
    static const Tables t; // built once from the system's converter; read-only afterwards
    return t;
}

} // namespace

std::optional<unsigned char> CharCode(QChar c) {
    const unsigned short v = tables().toCode[c.unicode()];
    if (v == 0)
        return std::nullopt;
    return static_cast<unsigned char>(v - 1);
}

QChar CodeChar(unsigned char code) {
    return QChar(tables().toUnicode[code]);
}

const char16_t* CodeChars() {
    return tables().toUnicode.data();
}

std::optional<std::string> TextToCodes(QStringView text, qsizetype* badIndex) {
    const auto& t = tables();
    std::string out(static_cast<size_t>(text.size()), '\0');
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
#ifdef __SSE2__
        // ASCII is its own code: eight characters at a time while they are ASCII.
        while (i + 8 <= text.size()) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            // Masking with 0xFF80 leaves zero for a unit below 0x80. The comparison gives two mask
            // bits per unit, so 0xFFFF means that all eight are ASCII.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)),
                                                  _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data() + i),
                             _mm_packus_epi16(units, units));
            i += 8;
        }
        // The block loop may have used up the text, and the lookup below would then read past its
        // end.
        if (i >= text.size())
            break;
#endif
        const unsigned short v = t.toCode[src[i]];
        if (v == 0) {
            if (badIndex)
                *badIndex = i;
            return std::nullopt;
        }
        out[static_cast<size_t>(i)] = static_cast<char>(v - 1);
    }
    return out;
}

QString CodesToText(std::string_view codes) {
    // There is one character per code, so the length is known beforehand and CodesToChars fills
    // the whole buffer.
    QString out(static_cast<qsizetype>(codes.size()), Qt::Uninitialized);
    CodesToChars(codes, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

char16_t* CodesToChars(std::string_view codes, char16_t* out) {
    const auto& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(codes.data());
    const size_t n = codes.size();
    size_t i = 0;
#ifdef __SSE2__
    // Most codes are their own character: sixteen are widened at once, and only the few others
    // in the block are looked up.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        // The step high &= high - 1 drops the lowest set bit. With 0x80 as the fourth byte of a
        // block, high is 8, k is i + 3 and out[k] becomes U+20AC.
        for (unsigned high = CodesNotLatin1(bytes); high != 0; high &= high - 1) {
            const size_t k = i + size_t(__builtin_ctz(high));
            out[k] = t.toUnicode[p[k]];
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = t.toUnicode[p[i]];
    return out + n;
}

QString QuotedCharacter(QStringView text, qsizetype index) {
    qsizetype n = 1;
    char32_t code = text[index].unicode();
    // A surrogate without its partner is named by its own value.
    if (text[index].isHighSurrogate() && index + 1 < text.size() &&
        text[index + 1].isLowSurrogate()) {
        n = 2;
        code = QChar::surrogateToUcs4(text[index], text[index + 1]);
    }
    // The number is padded to four digits but not cut: U+00E9 for é, U+1F600 for the pair D83D
    // DE00.
    return u"\"%1\" (U+%2)"_s.arg(text.mid(index, n).toString(),
                                  QString::number(code, 16).toUpper().rightJustified(4, u'0'));
}

} // namespace Platform

/*
 * Enciphering XORs each code with a key digit's code and looks up the digits of the result in a
 * table; deciphering reads a unit back to its value and applies the same XOR. The functions that
 * return a string deal with the empty key and size the result, then the Into functions fill it.
 * KeyBlock hands those the text in runs no longer than its block, each starting at the block's
 * first digit. The tables are built on first use and only read afterwards, so calls share no
 * changing state.
 */
#include "cipher/KeyCipher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace KeyCipher {
namespace {

// These characters add nothing to a hex unit's value, but they still take up a place in it: units
// are cut by position, not by digits found.
constexpr bool isPassedOver(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Takes both cases, though enciphering writes only upper case. The -1 ends the reading of a unit.
constexpr int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The reading rule of a hex unit, for the characters that remain of it.
constexpr unsigned readHex(const unsigned char* p, std::size_t n) {
    // Examples: "7E" gives 126, " 7" and "7 " both give 7, "4G" gives 4 because reading stops at
    // the G, and "G4" gives 0.
    std::size_t i = 0;
    while (i < n && isPassedOver(p[i]))
        ++i;
    unsigned v = 0;
    for (; i < n; ++i) {
        if (isPassedOver(p[i]))
            continue; // passed over wherever it stands
        const int d = hexDigit(p[i]);
        if (d < 0)
            break;
        v = v * 16 + unsigned(d);
    }
    return v & 0xFF; // two digits at most
}

// The value of every possible two-character unit, so a pair costs one lookup.
const std::array<unsigned char, 65536>& pairValues() {
    // Filled once, on the first call; C++ makes the initialisation of a local static wait for
    // other threads. Each entry comes from readHex, so the table and the single-character case
    // follow one rule.
    static const auto table = [] {
        std::array<unsigned char, 65536> t{};
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b) {
                const unsigned char unit[2] = {static_cast<unsigned char>(a),
                                               static_cast<unsigned char>(b)};
                // The first character is the low byte of the index. DecryptHexInto must build its
                // index the same way round.
                t[a | (b << 8)] = static_cast<unsigned char>(readHex(unit, 2));
            }
        return t;
    }();
    return table;
}

// Two upper-case hex digits for every value.
const std::array<std::array<char, 2>, 256>& hexPairs() {
    static const auto table = [] {
        std::array<std::array<char, 2>, 256> t{};
        const char* digits = "0123456789ABCDEF";
        for (int v = 0; v < 256; ++v)
            t[v] = {digits[v >> 4], digits[v & 15]};
        return t;
    }();
    return table;
}

// Eight characters "0"/"1" for every value.
const std::array<std::array<char, 8>, 256>& bitGroups() {
    static const auto table = [] {
        std::array<std::array<char, 8>, 256> t{};
        // The mask 128 >> b starts at the highest bit, so 5 becomes "00000101".
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                t[v][b] = (v & (128 >> b)) ? '1' : '0';
        return t;
    }();
    return table;
}

// The byte whose bits are set where a full group of eight holds "1", first character highest.
inline unsigned char groupOfEight(const char* p) {
    // Copied rather than cast, since the text need not be aligned for a 64-bit read. All eight
    // characters must exist.
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const std::uint64_t t = v ^ 0x3131313131313131ull; // zero bytes where "1" stood
    const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    // Adding 0x7F sets a byte's top bit when any of its lower seven bits is set, and OR with t
    // covers the top bit itself. No sum exceeds 0xFE, so nothing carries into the next byte and
    // each flag is exact.
    const std::uint64_t zero = ~(((t & low7) + low7) | t | low7); // 0x80 in each zero byte
    // The multiplication below relies on the first character being the lowest byte, so big-endian
    // machines take the plain loop.
    if constexpr (std::endian::native != std::endian::little)
        return BitsToByte(std::string_view(p, 8));
    // Gather the eight flags into one byte, the first character's into bit 7.
    const std::uint64_t flags = zero >> 7; // 0x01 in each flagged byte
    // The multiplier moves the flag of character i to bit 63 - i. No two partial products meet on
    // one bit, so no carry spoils the top byte. "10000000" leaves flags at 1, and the top byte is
    // 0x80.
    return static_cast<unsigned char>((flags * 0x8040201008040201ull) >> 56);
}

} // namespace

// Each code gives one to three digits without padding: 7 gives "7", 65 gives "65" and 105 gives
// "105". Code 0 still gives "0", so only an empty key has an empty result.
std::string KeyDigits(std::string_view key) {
    std::string digits;
    digits.reserve(key.size() * 3);
    for (unsigned char c : key) {
        if (c >= 100)
            digits.push_back(char('0' + c / 100));
        if (c >= 10)
            digits.push_back(char('0' + c / 10 % 10));
        digits.push_back(char('0' + c % 10));
    }
    return digits;
}

std::string ByteToBits(unsigned char code) {
    const auto& g = bitGroups()[code];
    return std::string(g.data(), 8);
}

// Anything but "1" counts as 0, and characters after the eighth are ignored. "101" gives 128 + 32
// = 160. groupOfEight must agree with this for full groups.
unsigned char BitsToByte(std::string_view group) {
    unsigned v = 0;
    for (std::size_t i = 0; i < 8 && i < group.size(); ++i)
        if (group[i] == '1')
            v += 128u >> i;
    return static_cast<unsigned char>(v);
}

KeyBlock::KeyBlock(std::string_view key) {
    const std::string digits = KeyDigits(key);
    if (digits.empty())
        return;
    constexpr std::size_t Wanted = 4096;
    // Rounded up to whole cycles, so going back to the block's start continues the stream without
    // a break. Three digits give 1366 cycles, 4098 characters; a key with more than 4096 digits
    // gives one cycle.
    const std::size_t cycles = (Wanted + digits.size() - 1) / digits.size();
    m_block.reserve(cycles * digits.size());
    for (std::size_t i = 0; i < cycles; ++i)
        m_block += digits;
}

#ifdef __SSE2__
// Sixteen characters at a time: XOR, split into nibbles, nibbles to digits, interleave.
inline void encryptHex16(const unsigned char* text, const unsigned char* key, char* out) {
    // Reads 16 bytes from both inputs, at any alignment, and writes 32. The caller must make sure
    // that many remain.
    const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
    const __m128i mask = _mm_set1_epi8(0x0F);
    auto digits = [](__m128i v) {
        // Values above 9 get 7 more, the gap between "9" and "A" in ASCII: 10 + 48 + 7 = 65, "A".
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(9)), _mm_set1_epi8(7));
        return _mm_add_epi8(_mm_add_epi8(v, _mm_set1_epi8('0')), letter);
    };
    // There is no shift for single bytes, so bits of the neighbouring byte slide in; the mask
    // removes them.
    const __m128i hi = digits(_mm_and_si128(_mm_srli_epi16(x, 4), mask));
    const __m128i lo = digits(_mm_and_si128(x, mask));
    // Interleaving puts each high digit before its low one; the first eight characters fill the
    // first 16 bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(hi, lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(hi, lo));
}
#endif

template <class CharT> void EncryptHexInto(std::string_view text, const KeyBlock& key, CharT* out) {
    const auto& pairs = hexPairs();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Here u counts from the start of the text and j within the run, so k[j] belongs to character
    // u + j, whose two digits go to 2 * (u + j). "H" (0x48) with key digit "6" (0x36) gives 0x7E,
    // written "7E".
    key.forEachChunk(text.size(), [&](std::size_t u, std::size_t n, const unsigned char* k) {
        std::size_t j = 0;
#ifdef __SSE2__
        // The vector step writes single bytes, so it serves char output only. It stops when fewer
        // than 16 characters of the run remain, and the loop below does the rest, or the whole run
        // for char16_t.
        if constexpr (sizeof(CharT) == 1)
            for (; j + 16 <= n; j += 16)
                encryptHex16(p + u + j, k + j, reinterpret_cast<char*>(out) + 2 * (u + j));
#endif
        for (; j < n; ++j) {
            const auto& pair = pairs[p[u + j] ^ k[j]];
            out[2 * (u + j)] = CharT(pair[0]);
            out[2 * (u + j) + 1] = CharT(pair[1]);
        }
    });
}

template <class CharT>
void EncryptBinaryInto(std::string_view text, const KeyBlock& key, CharT* out) {
    const auto& groups = bitGroups();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    key.forEachUnit(text.size(), [&](std::size_t i, unsigned char k) {
        const auto& g = groups[p[i] ^ k];
        CharT* o = out + 8 * i;
        // For char the table's group is copied as it stands; for char16_t each digit has to be
        // widened.
        if constexpr (sizeof(CharT) == 1) {
            std::memcpy(o, g.data(), 8);
        } else {
            for (int b = 0; b < 8; ++b)
                o[b] = CharT(g[b]);
        }
    });
}

// The template bodies are only in this file, so these two character types are the ones other files
// can link against. A new type needs its own lines here.
template void EncryptHexInto<char>(std::string_view, const KeyBlock&, char*);
template void EncryptHexInto<char16_t>(std::string_view, const KeyBlock&, char16_t*);
template void EncryptBinaryInto<char>(std::string_view, const KeyBlock&, char*);
template void EncryptBinaryInto<char16_t>(std::string_view, const KeyBlock&, char16_t*);

std::string EncryptHex(std::string_view text, std::string_view key) {
    const KeyBlock kb(key);
    // With no key digits the text comes back as it is, at its own length instead of doubled.
    if (kb.empty())
        return std::string(text);
    std::string out(text.size() * 2, '\0');
    EncryptHexInto(text, kb, out.data());
    return out;
}

void DecryptHexInto(std::string_view text, std::string_view key, char* out) {
    const KeyBlock kb(key);
    // Must come before the loop: forEachChunk moves on by the block's size and would never finish
    // with an empty block.
    if (kb.empty())
        return;
    const std::size_t n = text.size();
    const auto& values = pairValues();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Handles whole pairs only. "7E" with key digit "6" gives 0x7E ^ 0x36 = 0x48, "H". With five
    // characters this covers units 0 and 1, and the last character becomes unit 2 below.
    kb.forEachUnit(n / 2, [&](std::size_t u, unsigned char k) {
        out[u] = static_cast<char>(values[p[2 * u] | (p[2 * u + 1] << 8)] ^ k);
    });
    if (n % 2) // a last single character is read alone: "7" counts as 7
        out[n / 2] = static_cast<char>(readHex(p + n - 1, 1) ^ Keystream(key).at(n / 2));
}

std::string DecryptHex(std::string_view text, std::string_view key) {
    // DecryptHexInto would write nothing here and leave a result of zero bytes.
    if (key.empty())
        return std::string(text);
    // Rounded up so that a last single character has a place: five characters give three codes.
    std::string out((text.size() + 1) / 2, '\0');
    DecryptHexInto(text, key, out.data());
    return out;
}

std::string EncryptBinary(std::string_view text, std::string_view key) {
    const KeyBlock kb(key);
    if (kb.empty())
        return std::string(text);
    std::string out(text.size() * 8, '\0');
    EncryptBinaryInto(text, kb, out.data());
    return out;
}

void DecryptBinaryInto(std::string_view text, std::string_view key, char* out) {
    const KeyBlock kb(key);
    if (kb.empty())
        return;
    const std::size_t n = text.size();
    // Eleven characters make one full group here. The three left over become unit 1 and are read
    // by BitsToByte, since groupOfEight would read past the end of the text.
    kb.forEachUnit(n / 8, [&](std::size_t u, unsigned char k) {
        out[u] = static_cast<char>(groupOfEight(text.data() + 8 * u) ^ k);
    });
    if (n % 8) // a short last group fills the high bits
        out[n / 8] =
            static_cast<char>(BitsToByte(text.substr(n - n % 8)) ^ Keystream(key).at(n / 8));
}

std::string DecryptBinary(std::string_view text, std::string_view key) {
    if (key.empty())
        return std::string(text);
    // Rounded up like the hex form: eleven characters give two codes.
    std::string out((text.size() + 7) / 8, '\0');
    DecryptBinaryInto(text, key, out.data());
    return out;
}

} // namespace KeyCipher

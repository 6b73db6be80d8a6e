#pragma once

// The key cipher: each character code of a text is combined by XOR with a keystream made of
// the decimal digit characters of the key's codes, and written as hexadecimal digit pairs or
// as groups of eight binary digits. Strings hold single-byte character codes. No Qt here: the
// core builds and runs without any window.

#include <cstddef>
#include <string>
#include <string_view>

namespace KeyCipher {

// The decimal codes of the key's characters, run together: "A1" gives "6549".
std::string KeyDigits(std::string_view key);

// The stream of codes that the units of a text are combined with: the codes of the characters
// of KeyDigits (48 to 57), starting over after the last.
class Keystream {
public:
    explicit Keystream(std::string_view key) : m_digits(KeyDigits(key)) {}
    bool empty() const { return m_digits.empty(); }
    unsigned char next() {
        const unsigned char k = static_cast<unsigned char>(m_digits[m_pos]);
        if (++m_pos == m_digits.size())
            m_pos = 0;
        return k;
    }
    // The code for unit `n` (0-based) of a run.
    unsigned char at(std::size_t n) const {
        return static_cast<unsigned char>(m_digits[n % m_digits.size()]);
    }

private:
    std::string m_digits;
    std::size_t m_pos = 0;
};

// Eight characters "0" and "1", most significant bit first.
std::string ByteToBits(unsigned char code);
// A group of up to eight characters: each exactly "1" adds its weight (128 for the first); a
// short group fills the high bits.
unsigned char BitsToByte(std::string_view group);

// The keystream laid out for a whole run of units: a block of whole cycles of the key's
// digits, at least a few thousand long, so the transforms combine without a per-unit branch.
class KeyBlock {
public:
    explicit KeyBlock(std::string_view key);
    bool empty() const { return m_block.empty(); }
    // Calls f(unit, k) for units 0 .. count-1 in order, k being each unit's keystream code.
    template <class F> void forEachUnit(std::size_t count, F&& f) const {
        forEachChunk(count, [&](std::size_t u, std::size_t n, const unsigned char* k) {
            for (std::size_t j = 0; j < n; ++j)
                f(u + j, k[j]);
        });
    }
    // Calls f(first, n, k) for consecutive runs of units, k[j] being the code of unit first+j.
    template <class F> void forEachChunk(std::size_t count, F&& f) const {
        const auto* k = reinterpret_cast<const unsigned char*>(m_block.data());
        for (std::size_t u = 0; u < count;) {
            const std::size_t n = count - u < m_block.size() ? count - u : m_block.size();
            f(u, n, k);
            u += n;
        }
    }

private:
    std::string m_block;
};

// Write the enciphered form of `text` to `out`, which has room for 2 (hex) or 8 (binary)
// characters per character of text. CharT is char or char16_t. An empty key writes nothing.
template <class CharT> void EncryptHexInto(std::string_view text, const KeyBlock& key, CharT* out);
template <class CharT>
void EncryptBinaryInto(std::string_view text, const KeyBlock& key, CharT* out);

// Write the deciphered codes of `text` to `out`, which has room for one code per unit (a
// short last unit included). An empty key writes nothing.
void DecryptHexInto(std::string_view text, std::string_view key, char* out);
void DecryptBinaryInto(std::string_view text, std::string_view key, char* out);

// Each gives the new text; an empty key leaves the text as it is.
std::string EncryptHex(std::string_view text, std::string_view key);
std::string DecryptHex(std::string_view text, std::string_view key);
std::string EncryptBinary(std::string_view text, std::string_view key);
std::string DecryptBinary(std::string_view text, std::string_view key);

} // namespace KeyCipher

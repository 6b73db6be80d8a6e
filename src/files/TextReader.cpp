#include "files/TextReader.h"

#include "platform/AnsiCodePage.h"
#include "textbox/LargeText.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextFile {
namespace {

constexpr char16_t CR = 13;
constexpr size_t PrefaultFrom = size_t(64) << 20;
constexpr char16_t LF = 10;

// The length of `p[0, n)` without an incomplete UTF-8 sequence at its end. Anything that is
// not the start of an incomplete sequence is left for the decoder to judge.
qsizetype completeUtf8(const unsigned char* p, qsizetype n) {
    for (qsizetype i = n - 1; i >= 0 && i >= n - 4; --i) {
        const unsigned char b = p[i];
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        if (b < 0xC0)
            return n;
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return n - i < need ? i : n;
    }
    return n;
}

} // namespace

TextReader::TextReader(qsizetype expectedBytes, qsizetype blockSize, int buffers)
    : m_blockSize(blockSize), m_buffers(std::max(buffers, 1)),
      m_buffer(m_buffers * (Lead + blockSize), Qt::Uninitialized) {
    // One character per byte at most, and a final CR LF; only lone CRs need more.
    reserve(expectedBytes + 2);
    // Lines of 64 characters on average; a file of shorter ones grows the index on the way.
    m_lines.reserve(expectedBytes / 64 + 16);
}

void TextReader::reserve(qsizetype characters) {
    if (characters <= m_text.size())
        return;
    // Room beyond the need, so that a file full of lone CRs grows the string only a few times.
    const qsizetype room = m_text.isEmpty() ? characters : characters + characters / 4;
    m_prefault.reset(); // the string may move
    m_text.resize(room);
    m_out = m_text.data();
    // Large pages for a large text: far fewer page faults while it is filled; and for a very
    // large one, its pages cleared ahead of the decoding.
    const size_t bytes = size_t(room) * sizeof(QChar);
    TextControl::AdviseLargePages(m_out, bytes);
    if (bytes >= PrefaultFrom)
        m_prefault = std::make_unique<TextControl::Prefault>(
            m_out + m_length, bytes - size_t(m_length) * sizeof(QChar));
}

bool TextReader::feed(QByteArrayView bytes, bool last) {
    do {
        const qsizetype n = std::min(bytes.size(), m_blockSize);
        // An empty view may have no data at all: copying from it is not defined even for 0.
        if (n > 0)
            std::memcpy(space(), bytes.data(), size_t(n));
        bytes = bytes.sliced(n);
        if (!take(n, last && bytes.isEmpty()))
            return false;
    } while (!bytes.isEmpty());
    return true;
}

bool TextReader::take(qsizetype n, bool last) {
    const qsizetype avail = m_carry + n;
    const char* p = space() - m_carry;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const qint64 at = m_taken - m_carry; // the offset of p in all the bytes
    m_taken += n;
    qsizetype start = 0;
    const int next = (m_slot + 1) % m_buffers;
    // The held-back bytes go just before the next block, never over a block still being read.
    const auto holdBack = [&](qsizetype from) {
        m_carry = avail - from;
        char* to = m_buffer.data() + next * stride() + Lead - m_carry;
        std::memmove(to, p + from, size_t(m_carry));
        m_slot = next;
    };
    if (!m_started) {
        if (m_encoding == Encoding::Windows1252) {
            m_started = true;
        } else if (avail < 3 && !last) {
            holdBack(0); // too few bytes yet to tell a mark
            return true;
        } else {
            m_started = true;
            if (avail >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
                m_encoding = Encoding::Utf8WithMark;
                start = 3;
            }
        }
    }
    qsizetype end = avail;
    if (!last) {
        if (m_encoding != Encoding::Windows1252)
            end = start + completeUtf8(u + start, end - start);
        if (end > start && u[end - 1] == CR)
            --end; // whether it is lone is told by the next byte
    }
    if (!decodeChunk(p + start, end - start)) {
        m_badOffset = at + start + m_stopped;
        m_badByte = u[start + m_stopped];
        return false;
    }
    holdBack(end);
    return true;
}

void TextReader::reserveLines(qsizetype bytes) {
    const qsizetype lines = m_lines.lines();
    if (m_length == 0)
        return;
    // The whole file at the rate seen so far, known from its first block on: an index of short
    // lines grows early, while it is small, and once or twice rather than at every doubling.
    const double perCharacter = double(lines) / double(m_length);
    const qsizetype projected = qsizetype(perCharacter * double(m_text.size())) + bytes + 16;
    if (projected > m_lines.room())
        m_lines.reserve(projected + projected / 4);
}

bool TextReader::decodeChunk(const char* p, qsizetype n) {
    // One character per byte, and the final CR LF; a lone CR's LF takes more, found on the way.
    reserve(m_length + n + 2);
    reserveLines(n);
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return m_encoding == Encoding::Windows1252 ? decode<true>(u, n) : decode<false>(u, n);
}

// Decodes `u[0, n)` after the text so far in one pass over the bytes, which also tells the kinds
// of line ends and puts an LF after every lone CR: as Windows-1252 codes (`Codes`) or as UTF-8,
// checked as strictly as QStringDecoder checks it. A CR at the chunk's end is lone: one that may
// pair is held back until the next block.
template <bool Codes> bool TextReader::decode(const unsigned char* u, qsizetype n) {
    char16_t* base = reinterpret_cast<char16_t*>(m_out);
    char16_t* o = base + m_length;
    char16_t* limit = base + m_text.size();
    bool crlf = false, lf = false, cr = false;
    // At most one line per byte: a lone CR's LF stands for the CR's own.
    TextControl::LineIndexBuilder::Writer lines = m_lines.writer(n + 2);
    [[maybe_unused]] const char16_t* const codes = Codes ? Platform::CodeChars() : nullptr;
    qsizetype i = 0;
    // Not UTF-8: where, for the message.
    const auto notUtf8 = [&] {
        m_stopped = i;
        return false;
    };
    // Keeps room for one character per byte still to come and a final CR LF.
    const auto keepRoom = [&] {
        if (limit - o >= n - i + 2)
            return;
        m_length = o - base;
        reserve(m_length + n - i + 2);
        base = reinterpret_cast<char16_t*>(m_out);
        o = base + m_length;
        limit = base + m_text.size();
    };
    while (i < n) {
#ifdef __SSE2__
        // Sixteen bytes at a time while they hold no lone CR (and, for UTF-8, are ASCII): each
        // widened to its character, its CRs compared with the LFs one byte on.
        const __m128i zero = _mm_setzero_si128();
        const __m128i crs = _mm_set1_epi8(char(CR)), lfs = _mm_set1_epi8(char(LF));
        for (; i + 17 <= n; i += 16, o += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            if (!Codes && _mm_movemask_epi8(here) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(here, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(here, zero));
            if constexpr (Codes)
                for (unsigned h = Platform::CodesNotLatin1(here); h != 0; h &= h - 1) {
                    const int k = __builtin_ctz(h);
                    o[k] = codes[u[i + k]];
                }
            const unsigned crAt = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, crs)));
            const unsigned lfAt = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lfs)));
            if ((crAt | lfAt) == 0)
                continue;
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + 1));
            const unsigned lfNext = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(after, lfs)));
            if ((crAt & ~lfNext) != 0)
                break; // a lone CR, whose LF shifts the rest
            crlf |= crAt != 0;
            const unsigned crBefore = (crAt << 1) | unsigned(i > 0 && u[i - 1] == CR);
            lf |= (lfAt & ~crBefore) != 0;
            // Every line here ends at an LF, each byte one character.
            for (unsigned h = lfAt; h != 0; h &= h - 1)
                lines.add((o - base) + __builtin_ctz(h) + 1);
        }
#endif
        // One character at a time, through at least the sixteen bytes the steps stopped at.
        const qsizetype stop = std::min(n, i + 16);
        while (i < stop) {
            const unsigned b = u[i];
            if (b < 0x80) {
                *o++ = char16_t(b);
                if (b == CR) {
                    if (i + 1 < n && u[i + 1] == LF) {
                        crlf = true;
                    } else {
                        cr = true;
                        *o++ = LF;
                        lines.add(o - base);
                        ++i;
                        keepRoom();
                        continue;
                    }
                } else if (b == LF) {
                    lf |= !(i > 0 && u[i - 1] == CR);
                    lines.add(o - base);
                }
                ++i;
                continue;
            }
            if constexpr (Codes) {
                *o++ = codes[b];
                ++i;
                continue;
            }
            // A sequence of two to four bytes: no overlong form, no surrogate, nothing past
            // U+10FFFF, and whole.
            const auto follows = [&](qsizetype k, unsigned lo = 0x80, unsigned hi = 0xBF) {
                return i + k < n && u[i + k] >= lo && u[i + k] <= hi;
            };
            if (b < 0xC2) {
                return notUtf8();
            } else if (b < 0xE0) {
                if (!follows(1))
                    return notUtf8();
                *o++ = char16_t((b & 0x1F) << 6 | (u[i + 1] & 0x3F));
                i += 2;
            } else if (b < 0xF0) {
                const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
                if (!follows(1, lo, hi) || !follows(2))
                    return notUtf8();
                *o++ = char16_t((b & 0x0F) << 12 | (u[i + 1] & 0x3F) << 6 | (u[i + 2] & 0x3F));
                i += 3;
            } else if (b < 0xF5) {
                const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
                if (!follows(1, lo, hi) || !follows(2) || !follows(3))
                    return notUtf8();
                const char32_t c = (b & 0x07) << 18 | (u[i + 1] & 0x3F) << 12 |
                                   (u[i + 2] & 0x3F) << 6 | (u[i + 3] & 0x3F);
                *o++ = QChar::highSurrogate(c);
                *o++ = QChar::lowSurrogate(c);
                i += 4;
            } else {
                return notUtf8();
            }
        }
    }
    m_lines.take(lines);
    m_length = o - base;
    m_crlf |= crlf;
    m_lf |= lf;
    m_cr |= cr;
    return true;
}

void TextReader::restartAsWindows1252() {
    m_encoding = Encoding::Windows1252;
    m_started = false;
    m_carry = 0;
    m_slot = 0;
    m_length = 0;
    m_crlf = m_lf = m_cr = false;
    m_taken = 0;
    m_badOffset = -1;
    m_lines.restart();
}

ReadResult TextReader::result() {
    ReadResult r;
    r.ok = true;
    r.encoding = m_encoding;
    const int kinds = int(m_crlf) + int(m_lf) + int(m_cr);
    r.lineEnds = kinds > 1 ? LineEnds::Mixed
                 : m_lf    ? LineEnds::Lf
                 : m_cr    ? LineEnds::Cr
                           : LineEnds::CrLf;
    // A text that ends with a line end (CR LF, or an LF of a file with LF line ends) keeps it;
    // a last line without any gets CR LF.
    if (m_length > 0 && m_out[m_length - 1] != QChar(LF)) {
        reserve(m_length + 2);
        m_out[m_length++] = QChar(CR);
        m_out[m_length++] = QChar(LF);
        m_lines.add(m_length);
    }
    m_prefault.reset();
    m_text.truncate(m_length);
    // Text that is mostly multibyte needs much less than the bytes' worth of room.
    if (m_text.capacity() - m_length > m_length / 8 + 4096)
        m_text.squeeze();
    r.text = std::move(m_text);
    r.lines = m_lines.finish(m_length);
    m_text = QString();
    m_out = nullptr;
    m_length = 0;
    return r;
}

} // namespace TextFile

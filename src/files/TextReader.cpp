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

TextReader::TextReader(qsizetype expectedBytes, qsizetype blockSize)
    : m_blockSize(blockSize), m_buffer(blockSize + 8, Qt::Uninitialized),
      // Stateless, since every chunk ends on a whole sequence; a mark inside the text is a
      // character like any other.
      m_utf8(QStringDecoder::Utf8,
             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {
    // One character per byte at most, and a final CR LF; only lone CRs need more.
    reserve(expectedBytes + 2);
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
    const char* p = m_buffer.constData();
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    qsizetype start = 0;
    if (!m_started) {
        if (m_encoding == Encoding::Windows1252) {
            m_started = true;
        } else if (avail < 3 && !last) {
            m_carry = avail; // too few bytes yet to tell a mark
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
    if (!decodeChunk(p + start, end - start))
        return false;
    m_carry = avail - end;
    std::memmove(m_buffer.data(), p + end, size_t(m_carry));
    return true;
}

void TextReader::noteBreaks(const unsigned char* p, qsizetype n, qsizetype& loneCr) {
    qsizetype cr = 0, lf = 0, pairs = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: each lane counts its CRs, its LFs, and its CRs followed by LF
    // (the next sixteen bytes, one further on), in bytes that are summed before they overflow.
    const __m128i crs = _mm_set1_epi8(char(CR)), lfs = _mm_set1_epi8(char(LF));
    const __m128i zero = _mm_setzero_si128();
    auto total = [&](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return qsizetype(_mm_cvtsi128_si32(sums)) + qsizetype(_mm_extract_epi16(sums, 4));
    };
    while (i + 17 <= n) {
        __m128i c = zero, l = zero, pr = zero;
        for (int round = 0; round < 255 && i + 17 <= n; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(here, crs);
            c = _mm_sub_epi8(c, isCr);
            l = _mm_sub_epi8(l, _mm_cmpeq_epi8(here, lfs));
            pr = _mm_sub_epi8(pr, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lfs)));
        }
        cr += total(c);
        lf += total(l);
        pairs += total(pr);
    }
#endif
    for (; i < n; ++i) {
        cr += p[i] == CR;
        lf += p[i] == LF;
        pairs += p[i] == CR && i + 1 < n && p[i + 1] == LF;
    }
    m_crlf |= pairs > 0;
    m_cr |= cr > pairs;
    m_lf |= lf > pairs;
    loneCr = cr - pairs;
}

bool TextReader::decodeChunk(const char* p, qsizetype n) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    qsizetype loneCr = 0;
    noteBreaks(u, n, loneCr);
    reserve(m_length + n + loneCr + 2);
    QChar* const begin = m_out + m_length;
    QChar* end = nullptr;
    if (m_encoding == Encoding::Windows1252) {
        end = reinterpret_cast<QChar*>(Platform::CodesToChars(std::string_view(p, size_t(n)),
                                                              reinterpret_cast<char16_t*>(begin)));
    } else {
        end = m_utf8.appendToBuffer(begin, QByteArrayView(p, n));
        if (m_utf8.hasError())
            return false;
    }
    if (loneCr > 0) {
        // Spread the chunk out from its end, putting an LF after every lone CR. A CR at the
        // chunk's end is lone: a CR that may pair is held back until the next block.
        QChar* src = end;
        QChar* dst = end + loneCr;
        char16_t after = 0;
        while (src > begin) {
            const char16_t c = (--src)->unicode();
            if (c == CR && after != LF)
                *--dst = QChar(LF);
            *--dst = QChar(c);
            after = c;
        }
        end += loneCr;
    }
    m_length = end - m_out;
    return true;
}

void TextReader::restartAsWindows1252() {
    m_encoding = Encoding::Windows1252;
    m_utf8.resetState();
    m_started = false;
    m_carry = 0;
    m_length = 0;
    m_crlf = m_lf = m_cr = false;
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
    }
    m_prefault.reset();
    m_text.truncate(m_length);
    // Text that is mostly multibyte needs much less than the bytes' worth of room.
    if (m_text.capacity() - m_length > m_length / 8 + 4096)
        m_text.squeeze();
    r.text = std::move(m_text);
    m_text = QString();
    m_out = nullptr;
    m_length = 0;
    return r;
}

} // namespace TextFile

#include "textbox/Columns.h"

#include "textbox/TextBuffer.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextControl {

namespace {

bool isSurrogatePair(char16_t a, char16_t b) {
    return QChar::isHighSurrogate(a) && QChar::isLowSurrogate(b);
}
bool isCharacterPair(char16_t a, char16_t b) {
    return isSurrogatePair(a, b) || (a == u'\r' && b == u'\n');
}

#ifdef __SSE2__
// For eight units at a time: all ones in the lanes where unit i is a high surrogate and unit
// i + 1 a low one.
__m128i surrogatePairLanes(__m128i a, __m128i b) {
    const __m128i kind = _mm_set1_epi16(short(0xFC00));
    return _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(a, kind), _mm_set1_epi16(short(0xD800))),
                         _mm_cmpeq_epi16(_mm_and_si128(b, kind), _mm_set1_epi16(short(0xDC00))));
}
// The same, or where unit i is CR and unit i + 1 LF.
__m128i characterPairLanes(__m128i a, __m128i b) {
    const __m128i crlf = _mm_and_si128(_mm_cmpeq_epi16(a, _mm_set1_epi16(0x0D)),
                                       _mm_cmpeq_epi16(b, _mm_set1_epi16(0x0A)));
    return _mm_or_si128(surrogatePairLanes(a, b), crlf);
}
#endif

// How many i have isPair(text[i], text[i + 1]); the pairs never overlap.
template <typename Lanes>
qsizetype countPairs(QStringView text, [[maybe_unused]] Lanes lanesOf,
                     bool (*isPair)(char16_t, char16_t)) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype pairs = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    // Each 16-bit lane counts its own pairs, so the lanes are summed before any could pass
    // 65535.
    while (i + 9 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int k = 0; k < 0xFFFF && i + 9 <= n; ++k, i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            lanes = _mm_sub_epi16(lanes, lanesOf(a, b)); // a match is -1
        }
        // Widen the lanes to 32 bits (unsigned) and add them up.
        const __m128i zero = _mm_setzero_si128();
        __m128i sums =
            _mm_add_epi32(_mm_unpacklo_epi16(lanes, zero), _mm_unpackhi_epi16(lanes, zero));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        pairs += qsizetype(quint32(_mm_cvtsi128_si32(sums)));
    }
#endif
    for (; i + 1 < n; ++i)
        pairs += isPair(p[i], p[i + 1]);
    return pairs;
}

} // namespace

qsizetype SurrogatePairs(QStringView text) {
#ifdef __SSE2__
    return countPairs(text, surrogatePairLanes, isSurrogatePair);
#else
    return countPairs(text, nullptr, isSurrogatePair);
#endif
}

qsizetype CharacterPairs(QStringView text) {
#ifdef __SSE2__
    return countPairs(text, characterPairLanes, isCharacterPair);
#else
    return countPairs(text, nullptr, isCharacterPair);
#endif
}

qsizetype ColumnCounter::column(const TextBuffer& text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, 0, text.length());
    const qsizetype line = text.lineOf(pos);
    const qsizetype start = text.lineStart(line);
    const qsizetype end = std::clamp(pos, start, text.lineContentEnd(line));
    if (m_text != &text || m_lineStart != start) {
        m_text = &text;
        m_lineStart = start;
        m_checkpoints.clear();
        m_end = start;
        m_pairs = 0;
    } else {
        // Counts hold while the characters before their end are the ones counted.
        const qsizetype unchanged = text.unchangedBefore(m_revision);
        while (!m_checkpoints.empty() &&
               start + qsizetype(m_checkpoints.size()) * m_step > unchanged)
            m_checkpoints.pop_back();
        if (m_end > unchanged) {
            m_end = start;
            m_pairs = 0;
        }
    }
    m_revision = text.revision();

    // Walk from the nearer of the kept position and the last checkpoint before `end`.
    const qsizetype k = std::min(qsizetype(m_checkpoints.size()), (end - start) / m_step);
    if (end - (start + k * m_step) < std::abs(end - m_end)) {
        m_end = start + k * m_step;
        m_pairs = k > 0 ? m_checkpoints[size_t(k - 1)] : 0;
    }
    // Pairs across the position walked from are counted from one unit before it.
    if (end < m_end) {
        m_pairs -= text.surrogatePairs(end > start ? end - 1 : end, m_end);
        m_end = end;
    }
    while (m_end < end) {
        const qsizetype next = start + qsizetype(m_checkpoints.size() + 1) * m_step;
        const qsizetype to = next > m_end && next <= end ? next : end;
        m_pairs += text.surrogatePairs(m_end > start ? m_end - 1 : m_end, to);
        m_end = to;
        if (to == next)
            m_checkpoints.push_back(m_pairs);
    }
    return end - start - m_pairs;
}

} // namespace TextControl

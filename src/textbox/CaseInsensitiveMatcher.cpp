/*
 * Finds a text within another, ignoring case, by looking for places where the first two characters
 * fit and comparing in full just there. The constructor works out the case forms of those two
 * characters, and indexIn() reads them without changing anything, so one matcher can serve many
 * searches. When the forms cannot be used, the search is left to Qt.
 */
#include "textbox/CaseInsensitiveMatcher.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextControl {
namespace {

bool isForm(char16_t c, const std::array<char16_t, 4>& forms) {
    return c == forms[0] || c == forms[1] || c == forms[2] || c == forms[3];
}

} // namespace

std::optional<CaseInsensitiveMatcher::Forms> CaseInsensitiveMatcher::caseForms(QChar c) {
    // Qt's own comparison decides; looking at every character costs about a millisecond.
    std::vector<char16_t> found;
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QChar other{char16_t(u)};
        if (QStringView(&other, 1).compare(QStringView(&c, 1), Qt::CaseInsensitive) == 0)
            found.push_back(char16_t(u));
        // More than four forms do not fit the fixed array, so the caller falls back to Qt's
        // search.
        if (found.size() > 4)
            return std::nullopt;
    }
    if (found.empty())
        return std::nullopt;
    Forms forms;
    for (size_t i = 0; i < forms.size(); ++i)
        forms[i] = found[std::min(i, found.size() - 1)];
    return forms;
}

CaseInsensitiveMatcher::CaseInsensitiveMatcher(QStringView what) : m_what(what.toString()) {
    std::optional<Forms> first, second;
    // Half of a surrogate pair has no case of its own, and a single character leaves no second one
    // to test.
    if (what.size() >= 2 && !what[0].isSurrogate() && !what[1].isSurrogate()) {
        first = caseForms(what[0]);
        if (first)
            second = caseForms(what[1]);
    }
    if (!first || !second) {
        m_fallback = true;
        return;
    }
    m_first = *first;
    m_second = *second;
}

qsizetype CaseInsensitiveMatcher::indexIn(QStringView text, qsizetype from) const {
    // Qt would count a negative start from the end of the text, hence the clamp.
    if (m_fallback)
        return text.indexOf(m_what, std::max<qsizetype>(from, 0), Qt::CaseInsensitive);
    const qsizetype m = m_what.size();
    // Negative when the text is shorter than what is sought, and then the loop does not run.
    const qsizetype lastStart = text.size() - m; // m >= 2: p[i + 1] exists for every start
    const char16_t* p = text.utf16();
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
    const auto splat = [](char16_t c) { return _mm_set1_epi16(short(c)); };
    const __m128i f0 = splat(m_first[0]), f1 = splat(m_first[1]), f2 = splat(m_first[2]),
                  f3 = splat(m_first[3]);
    const __m128i s0 = splat(m_second[0]), s1 = splat(m_second[1]), s2 = splat(m_second[2]),
                  s3 = splat(m_second[3]);
#endif
    while (i <= lastStart) {
#if defined(__SSE2__)
        // Eight starts at a time, while all eight can begin a match.
        while (i + 7 <= lastStart) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // The same eight starts, one character on. The last unit read is p[i + 8], which is
            // within the text because i + 7 is a valid start and a match has at least two
            // characters.
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i firstFits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, f0), _mm_cmpeq_epi16(a, f1)),
                             _mm_or_si128(_mm_cmpeq_epi16(a, f2), _mm_cmpeq_epi16(a, f3)));
            const __m128i secondFits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(b, s0), _mm_cmpeq_epi16(b, s1)),
                             _mm_or_si128(_mm_cmpeq_epi16(b, s2), _mm_cmpeq_epi16(b, s3)));
            const int mask = _mm_movemask_epi8(_mm_and_si128(firstFits, secondFits));
            if (mask) {
                // The mask has two bits for each 16-bit unit: a first fit at the fourth start sets
                // bits 6 and 7, and 6 / 2 moves i on by 3.
                i += __builtin_ctz(unsigned(mask)) / 2;
                break;
            }
            i += 8;
        }
        // A step of eight can pass the last start: with lastStart 7, i goes from 0 to 8, and the
        // test below could read beyond the text.
        if (i > lastStart)
            break;
#endif
        // Two fitting characters make just a candidate. If the full comparison fails, i moves on
        // by one and the blocks resume from there.
        if (isForm(p[i], m_first) && isForm(p[i + 1], m_second) &&
            QStringView(p + i, m).compare(m_what, Qt::CaseInsensitive) == 0)
            return i;
        ++i;
    }
    return -1;
}

} // namespace TextControl

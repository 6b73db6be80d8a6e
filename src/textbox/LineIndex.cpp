#include "textbox/LineIndex.h"

#include "textbox/LargeText.h"

#include <QtConcurrentMap>

#include <algorithm>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextControl {
namespace {

constexpr char16_t CR = 13;
constexpr char16_t LF = 10;

// Appends the line starts that the characters of `v` produce; `v` begins at text position
// `base` and `next` is the character after it (0 at the end of the text).
template <class Out> void scanView(QStringView v, qsizetype base, char16_t next, Out& out) {
    const char16_t* p = v.utf16();
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n; ++i) {
#ifdef __SSE2__
        // Thirty-two, then eight characters at a time past those above CR; most blocks hold
        // no break at all.
        if (i + 32 <= n) {
            const __m128i top = _mm_set1_epi16(13);
            auto low = [&](qsizetype k) {
                const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
                return _mm_cmpeq_epi16(_mm_min_epu8(u, top), u);
            };
            const __m128i any = _mm_or_si128(_mm_or_si128(low(i), low(i + 8)),
                                             _mm_or_si128(low(i + 16), low(i + 24)));
            if (_mm_movemask_epi8(any) == 0) {
                i += 31;
                continue;
            }
        }
        if (i + 8 <= n) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i low = _mm_cmpeq_epi16(_mm_min_epu8(units, _mm_set1_epi16(13)), units);
            // min_epu8 per byte: a unit is at most 13 only if its high byte is 0 and its low
            // byte at most 13; both bytes equal their minimum then.
            if (_mm_movemask_epi8(low) == 0) {
                i += 7;
                continue;
            }
        }
#endif
        const char16_t c = p[i];
        if (c > CR) // most characters: one comparison
            continue;
        if (c == LF) {
            out.push_back(quint32(base + i + 1));
        } else if (c == CR) {
            const char16_t after = i + 1 < n ? p[i + 1] : next;
            if (after != LF)
                out.push_back(quint32(base + i + 1));
        }
    }
}

// Counts the line starts a scan gives, or writes them out in order.
struct CountStarts {
    size_t n = 0;
    void push_back(quint32) { ++n; }
};
struct WriteStarts {
    quint32* at;
    void push_back(quint32 start) { *at++ = start; }
};

// A stretch of the text scanned on its own: its characters, where they start, and the
// character after them (0 at the end of the text).
struct Stretch {
    QStringView v;
    qsizetype base;
    char16_t next;
};

// The longest of the lines that end at starts[from, to): line j - 1 ends where line j starts.
struct Longest {
    qsizetype line = 0;
    qsizetype length = -1;
};
Longest longestEndingIn(std::span<const quint32> starts, size_t from, size_t to) {
    Longest best;
    for (size_t j = std::max<size_t>(from, 1); j < to; ++j) {
        const qsizetype length = qsizetype(starts[j]) - qsizetype(starts[j - 1]);
        if (length > best.length)
            best = {qsizetype(j) - 1, length};
    }
    return best;
}

// From this many characters on, the line index is built on several threads.
constexpr qsizetype ParallelFrom = qsizetype(8) << 20;
constexpr qsizetype StretchLength = qsizetype(2) << 20;

// The first character of the parts after part `i`, or 0 at the end of the text.
char16_t nextAfter(std::span<const QStringView> parts, size_t i) {
    for (size_t k = i + 1; k < parts.size(); ++k)
        if (!parts[k].isEmpty())
            return parts[k].front().unicode();
    return 0;
}

LineIndex indexInParallel(std::span<const QStringView> parts, qsizetype length) {
    // The text is cut into stretches that threads of the pool scan side by side: first to
    // count their line starts, so that the index is sized once and exactly, then to write them
    // into their own places in it. A CR at the end of a stretch is told by the next character.
    std::vector<Stretch> stretches;
    qsizetype base = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        const char16_t after = nextAfter(parts, i);
        for (qsizetype at = 0; at < part.size(); at += StretchLength) {
            const qsizetype n = std::min(StretchLength, part.size() - at);
            const char16_t next = at + n < part.size() ? part[at + n].unicode() : after;
            stretches.push_back({part.sliced(at, n), base + at, next});
        }
        base += part.size();
    }
    std::vector<size_t> counts(stretches.size());
    std::vector<size_t> index(stretches.size());
    std::iota(index.begin(), index.end(), size_t(0));
    QtConcurrent::blockingMap(index, [&](size_t k) {
        CountStarts c;
        scanView(stretches[k].v, stretches[k].base, stretches[k].next, c);
        counts[k] = c.n;
    });
    std::vector<size_t> firsts(stretches.size());
    size_t total = 1;
    for (size_t k = 0; k < stretches.size(); ++k) {
        firsts[k] = total;
        total += counts[k];
    }
    LineIndex r;
    r.length = length;
    r.starts.resize(total);
    r.starts[0] = 0;
    QtConcurrent::blockingMap(index, [&](size_t k) {
        WriteStarts w{r.starts.data() + firsts[k]};
        scanView(stretches[k].v, stretches[k].base, stretches[k].next, w);
    });
    // The longest line of each stretch's starts, once all are written, then the earliest of
    // the longest; the last line ends at the end of the text.
    std::vector<Longest> longest(stretches.size());
    QtConcurrent::blockingMap(index, [&](size_t k) {
        longest[k] = longestEndingIn(r.starts, firsts[k], firsts[k] + counts[k]);
    });
    Longest best;
    for (const Longest& l : longest)
        if (l.length > best.length)
            best = l;
    if (length - qsizetype(r.starts.back()) > best.length)
        best.line = qsizetype(total) - 1;
    r.longest = best.line;
    return r;
}

} // namespace

void LineIndexBuilder::reserve(qsizetype lines) {
    if (lines <= room())
        return;
    m_starts.reserve(size_t(lines));
    AdviseLargePages(m_starts.data(), m_starts.capacity() * sizeof(quint32));
}

LineIndex LineIndexBuilder::finish(qsizetype length) {
    LineIndex r;
    r.longest = length - m_last > m_longestLength ? qsizetype(m_starts.size()) - 1 : m_longest;
    r.length = length;
    r.starts = std::move(m_starts);
    *this = LineIndexBuilder();
    return r;
}

LineIndex IndexLines(std::span<const QStringView> parts) {
    qsizetype length = 0;
    for (QStringView part : parts)
        length += part.size();
    if (length >= ParallelFrom)
        return indexInParallel(parts, length);
    LineIndex r;
    r.length = length;
    // Room for lines of 64 characters on average, so that indexing rarely has to grow it.
    r.starts.reserve(size_t(length / 64 + 16));
    r.starts.push_back(0);
    qsizetype base = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        scanView(parts[i], base, nextAfter(parts, i), r.starts);
        base += parts[i].size();
    }
    r.longest = LongestLine(r.starts, length);
    return r;
}

LineIndex IndexLines(QStringView text) {
    return IndexLines(std::span<const QStringView>(&text, 1));
}

void AppendLineStarts(QStringView v, qsizetype base, char16_t next, std::vector<quint32>& out) {
    scanView(v, base, next, out);
}

qsizetype LongestLine(std::span<const quint32> starts, qsizetype length) {
    if (starts.empty())
        return 0;
    Longest best = longestEndingIn(starts, 1, starts.size());
    if (length - qsizetype(starts.back()) > best.length)
        best.line = qsizetype(starts.size()) - 1;
    return best.line;
}

} // namespace TextControl

#include "textbox/WrapRows.h"
#include "textbox/Graphemes.h"

#include "textbox/TextBuffer.h"
#include "textbox/TextMetrics.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextControl {

namespace {

constexpr size_t MaxLines = 64;             // more than a screenful of lines
constexpr qsizetype LargestBlock = 1 << 16; // characters fetched at once from a long line

// Adds the advances of the printable ASCII characters other than the space from p[j] on to `x`
// while they fit within `width`; gives where it stopped. Eight at a time where it can: the
// rows of a long line are cut at the speed of a sum.
qsizetype fitAscii(const char16_t* p, qsizetype j, qsizetype stop, const float* advances,
                   double width, double& x) {
#ifdef __SSE2__
    // 0x21 to 0x7E: less than 0x5E after subtracting 0x21, compared as signed after flipping
    // the sign bit.
    const __m128i base = _mm_set1_epi16(0x21), flip = _mm_set1_epi16(short(0x8000));
    const __m128i bound = _mm_set1_epi16(short(0x5E ^ 0x8000));
    for (; j + 8 <= stop; j += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i off = _mm_xor_si128(_mm_sub_epi16(units, base), flip);
        if (_mm_movemask_epi8(_mm_cmplt_epi16(off, bound)) != 0xFFFF)
            break;
        const float s =
            ((advances[p[j]] + advances[p[j + 1]]) + (advances[p[j + 2]] + advances[p[j + 3]])) +
            ((advances[p[j + 4]] + advances[p[j + 5]]) + (advances[p[j + 6]] + advances[p[j + 7]]));
        if (x + s > width)
            break;
        x += s;
    }
#endif
    for (; j < stop; ++j) {
        const char16_t c = p[j];
        if (c <= 0x20 || c >= 0x7F || x + advances[c] > width)
            break;
        x += advances[c];
    }
    return j;
}

} // namespace

qsizetype Wrap::CharacterEnds::after(qsizetype i) {
    if (!m_real && i < Graphemes::Reach)
        return Graphemes::next(m_text, i);
    if (!m_finder)
        m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.data(), m_text.size());
    m_finder->setPosition(i);
    const qsizetype end = m_finder->toNextBoundary();
    // A run of more marks than a character holds stops at each: the look around decides.
    if (end <= i || end - i > 2 * Graphemes::MaxCodePoints)
        return Graphemes::next(m_text, i);
    return end;
}

double Wrap::advanceAt(const TextMetrics& m, QStringView text, qsizetype i, double x,
                       qsizetype& units, CharacterEnds& ends) {
    units = 1;
    const char16_t c = text[i].unicode();
    if (c == u'\t')
        return m.nextTabStop(x) - x;
    if (TextMetrics::isControl(c))
        return m.controlWidth(c);
    if (QChar::isHighSurrogate(c) || c == 0x200D || c == 0xFE0F || c == 0x20E3) {
        // An emoji sequence is one glyph, as wide as it is drawn.
        units = std::max<qsizetype>(1, ends.after(i) - i);
        return m.textWidth(text.mid(i, units), true);
    }
    return m.advance(c);
}

bool Wrap::canStartRow(QStringView text, qsizetype i) {
    return Graphemes::isStop(text, i);
}

std::vector<double> Wrap::placesOf(const TextMetrics& m, QStringView text) {
    std::vector<double> xs(size_t(text.size()) + 1);
    double x = 0;
    CharacterEnds ends(text, true); // a row starts where a character does
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        const double a = advanceAt(m, text, i, x, units, ends);
        for (qsizetype k = 0; k < units; ++k)
            xs[size_t(i + k)] = x;
        x += a;
        i += units;
    }
    xs.back() = x;
    return xs;
}

RowBreaker::RowBreaker(const TextBuffer& buffer, const TextMetrics& metrics, qsizetype lineStart,
                       qsizetype length, double width)
    : m_buffer(buffer), m_metrics(metrics), m_start(lineStart), m_length(length), m_width(width) {}

void RowBreaker::fetch(qsizetype rel) {
    const qsizetype end = m_blockRel + m_block.size();
    if (rel >= m_blockRel && std::min(rel + Graphemes::Reach, m_length) <= end)
        return;
    // A little before `rel` too, so that a break can look back at what precedes it, and the
    // characters from `rel` on are seen whole.
    const qsizetype from = std::max<qsizetype>(0, rel - Graphemes::Reach);
    m_block = m_buffer.mid(m_start + from, std::min(m_blockSize, m_length - from));
    m_blockRel = from;
    m_ends.emplace(QStringView(m_block), from == 0);
    m_blockSize = std::min(m_blockSize * 2, LargestBlock);
}

qsizetype RowBreaker::rowEnd(qsizetype from) {
    using namespace Wrap;
    const qsizetype cap = std::min(m_length, from + MaxRowLength);
    const float* ascii = m_metrics.asciiAdvances();
    double x = 0;
    qsizetype lastBreak = -1;
    qsizetype j = from;
    while (j < cap) {
        fetch(j);
        const QStringView block(m_block);
        const char16_t* p = reinterpret_cast<const char16_t*>(m_block.constData()) - m_blockRel;
        const qsizetype blockEnd = m_blockRel + m_block.size();
        const qsizetype stop = std::min(cap, blockEnd);
        while (j < stop) {
            j = fitAscii(p, j, stop, ascii, m_width, x);
            if (j >= stop)
                break;
            const char16_t c = p[j];
            double a;
            qsizetype units = 1;
            if (c >= 0x20 && c < 0x7F) {
                a = ascii[c];
            } else {
                if (j + Graphemes::Reach > blockEnd && blockEnd < m_length)
                    break; // the character may go on in the next block
                a = advanceAt(m_metrics, block, j - m_blockRel, x, units, *m_ends);
            }
            if (x + a > m_width && j > from) {
                // Spaces hang past the edge, so that the next row starts with the text; a tab
                // is too wide to.
                if (isBreakAfter(c) && c != u'\t' && startsCharacter(j + 1))
                    return j + 1;
                if (lastBreak > from)
                    return lastBreak;
                qsizetype k = j;
                while (k > from + 1 && !startsCharacter(k))
                    --k;
                if (!startsCharacter(k))
                    for (k = j; k < m_length && !startsCharacter(k);)
                        ++k;
                return k;
            }
            x += a;
            j += units;
            if (isBreakAfter(c) && startsCharacter(j))
                lastBreak = j; // not where a mark combines with the space
        }
    }
    return std::min(j, m_length);
}

bool RowBreaker::startsCharacter(qsizetype rel) {
    if (rel <= 0 || rel >= m_length)
        return true;
    if (rel > m_blockRel && rel < m_blockRel + m_block.size()) {
        const char16_t a = m_block[rel - 1 - m_blockRel].unicode();
        const char16_t b = m_block[rel - m_blockRel].unicode();
        if (a < 0x300 && b < 0x300) // nothing joins there: decided without a look around
            return true;
    }
    return Graphemes::isStop(m_buffer, m_start, m_start + m_length, m_start + rel);
}

void LineRows::extendToRow(RowBreaker& breaker, qsizetype row) {
    while (known() <= row && !complete())
        ends.push_back(breaker.rowEnd(ends.empty() ? 0 : ends.back()));
}

void LineRows::extendToPosition(RowBreaker& breaker, qsizetype rel) {
    while (!complete() && (ends.empty() || ends.back() <= rel))
        ends.push_back(breaker.rowEnd(ends.empty() ? 0 : ends.back()));
}

qsizetype LineRows::rowOf(qsizetype rel) const {
    const auto it = std::upper_bound(ends.begin(), ends.end(), rel);
    return std::min<qsizetype>(it - ends.begin(), known() - 1);
}

LineRows& WrappedLines::find(qsizetype start, qsizetype length, double width) {
    for (LineRows& l : m_lines)
        if (l.start == start && l.length == length && l.width == width)
            return l;
    std::erase_if(m_lines, [&](const LineRows& l) { return l.start == start; });
    if (m_lines.size() >= MaxLines)
        m_lines.erase(m_lines.begin());
    m_lines.push_back({start, length, width, {}});
    return m_lines.back();
}

void WrappedLines::edited(qsizetype pos, qsizetype removed, qsizetype inserted, qsizetype lineStart,
                          bool withinLine) {
    if (!withinLine) {
        clear(); // line boundaries moved
        return;
    }
    const qsizetype delta = inserted - removed;
    for (LineRows& l : m_lines) {
        if (l.start > pos) {
            l.start += delta;
        } else if (l.start == lineStart) {
            // The row before the edit may take more or less of the edited text: it is cut again.
            const auto row = std::lower_bound(l.ends.begin(), l.ends.end(), pos - l.start);
            l.ends.resize(size_t(std::max<qsizetype>(0, (row - l.ends.begin()) - 1)));
            l.length += delta;
        }
    }
}

} // namespace TextControl

// Measuring: the width of runs and lines, positions to pixels and back, and the checkpoints
// kept along long lines so that their far end is not measured from the start again.
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QTextBoundaryFinder>
#include <QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextControl {

using namespace TextBoxLayout;

namespace {

constexpr size_t MaxLongLines = 32;

// The width of `v` when it is all printable ASCII; NaN when it holds anything else.
double plainWidth(const float* asciiAdvances, QStringView v) {
    double w = 0;
    if (v.isEmpty() || sumAscii(v.utf16(), 0, v.size(), asciiAdvances, w) != v.size())
        return std::numeric_limits<double>::quiet_NaN();
    return w;
}

// From this many characters on, a line's plain start is measured on several threads.
constexpr qsizetype ParallelFrom = qsizetype(1) << 20;
// The steps one thread measures in a row: parts this long cost nothing to hand out beside the
// measuring, where a step each would have the threads wait on each other for the next.
constexpr size_t StepsPerPart = 128;

// What the first measuring of a line tells of right-to-left text on its way: some was seen, or
// none lies before `from`.
struct RightToLeftSeen {
    bool found = false;
    qsizetype from = 0;
};

// Measures the printable ASCII at the start of a long line, the bulk of most of them, straight
// from the buffer in checkpoint steps: nothing is copied and no runs are cut, so the line's
// first measuring costs little more than reading it (a very long line's steps are measured by
// the pool's threads side by side). Adds a checkpoint after each step (where a walk from the
// start, cutting plain text every RunLength, would put one too) and stops at the first step
// that holds anything else; true when at least one step was measured. Given `seen`, also tells
// whether the steps measured hold right-to-left text: a step of printable ASCII holds none, so
// only the others are looked at again.
template <class Checkpoints>
bool measurePlainStart(const TextMetrics& m, const TextBuffer& b, qsizetype lineStart,
                       qsizetype len, Checkpoints& checkpoints, RightToLeftSeen* seen = nullptr) {
    static_assert(CheckpointEvery % RunLength == 0);
    const qsizetype first = checkpoints.back().rel;
    const size_t steps = size_t((len - first) / CheckpointEvery);
    std::vector<double> widths(steps);
    std::vector<char> rightToLeft(seen ? steps : 0); // not vector<bool>: written side by side
    // Measured here, on the event thread: a font used on another thread loads itself there
    // again, and the table is not to be filled by several threads at once.
    const float* advances = m.asciiAdvances();
    auto measure = [&](size_t k) {
        const qsizetype rel = first + qsizetype(k) * CheckpointEvery;
        widths[k] = plainWidth(advances, b.contiguous(lineStart + rel, CheckpointEvery));
        // From the character before the step on, so that a surrogate pair across the step's
        // start is seen whole.
        if (seen && std::isnan(widths[k])) {
            const qsizetype from = std::max<qsizetype>(rel - 1, 0);
            rightToLeft[k] =
                mayHoldRightToLeft(b, lineStart + from, rel + CheckpointEvery - from);
        }
    };
    size_t measured = steps;
    if (len - first >= ParallelFrom) {
        std::vector<size_t> parts((steps + StepsPerPart - 1) / StepsPerPart);
        std::iota(parts.begin(), parts.end(), size_t(0));
        QtConcurrent::blockingMap(parts, [&](size_t part) {
            const size_t end = std::min(steps, (part + 1) * StepsPerPart);
            for (size_t k = part * StepsPerPart; k < end; ++k)
                measure(k);
        });
        if (seen)
            seen->found = std::find(rightToLeft.begin(), rightToLeft.end(), 1) != rightToLeft.end();
    } else {
        for (size_t k = 0; k < steps; ++k) {
            measure(k);
            if (std::isnan(widths[k])) {
                measured = k; // the rest is looked at from this step on
                break;
            }
        }
        if (seen)
            seen->found = measured < steps && rightToLeft[measured];
    }
    if (seen)
        seen->from = first + qsizetype(std::min(measured + 1, steps)) * CheckpointEvery;
    double x = checkpoints.back().x;
    size_t k = 0;
    while (k < steps && !std::isnan(widths[k]))
        ++k;
    checkpoints.reserve(checkpoints.size() + k);
    for (size_t i = 0; i < k; ++i) {
        x += widths[i];
        checkpoints.push_back({first + qsizetype(i + 1) * CheckpointEvery, x});
    }
    return k > 0;
}

} // namespace

// ---- measuring ---------------------------------------------------------------------------

qsizetype TextBoxLayout::sumAscii(const char16_t* p, qsizetype j, qsizetype limit,
                                  const float* advances, double& w) {
    // Four sums side by side, four characters at a time, so that no addition waits for the
    // one before it.
    auto plain = [](char16_t c) { return c >= 0x20 && c < 0x7F; };
    double s0 = w, s1 = 0, s2 = 0, s3 = 0;
#ifdef __SSE2__
    // Eight at a time while all eight are printable ASCII (0x20 to 0x7E: less than 0x5F
    // after subtracting 0x20, compared as signed after flipping the sign bit).
    const __m128i base = _mm_set1_epi16(0x20), flip = _mm_set1_epi16(short(0x8000));
    const __m128i bound = _mm_set1_epi16(short(0x5F ^ 0x8000));
    for (; j + 8 <= limit; j += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
        const __m128i off = _mm_xor_si128(_mm_sub_epi16(units, base), flip);
        if (_mm_movemask_epi8(_mm_cmplt_epi16(off, bound)) != 0xFFFF)
            break;
        s0 += advances[p[j]];
        s1 += advances[p[j + 1]];
        s2 += advances[p[j + 2]];
        s3 += advances[p[j + 3]];
        s0 += advances[p[j + 4]];
        s1 += advances[p[j + 5]];
        s2 += advances[p[j + 6]];
        s3 += advances[p[j + 7]];
    }
#endif
    for (; j + 4 <= limit && plain(p[j]) && plain(p[j + 1]) && plain(p[j + 2]) && plain(p[j + 3]);
         j += 4) {
        s0 += advances[p[j]];
        s1 += advances[p[j + 1]];
        s2 += advances[p[j + 2]];
        s3 += advances[p[j + 3]];
    }
    double sum = (s0 + s1) + (s2 + s3);
    for (; j < limit && plain(p[j]); ++j)
        sum += advances[p[j]];
    w = sum;
    return j;
}

TextBox::LongLine* TextBox::longLine(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    for (LongLine& ll : m_longLines)
        if (ll.start == start && ll.length == len)
            return &ll;
    std::erase_if(m_longLines, [&](const LongLine& ll) { return ll.start == start; });
    if (m_longLines.size() >= MaxLongLines)
        m_longLines.erase(m_longLines.begin());
    m_longLines.push_back({start, len, {{0, 0}}, -1, false});
    return &m_longLines.back();
}

TextBox::Checkpoint TextBox::startFor(qsizetype line, qsizetype rel, double x) const {
    if (m_buffer.lineContentEnd(line) - m_buffer.lineStart(line) < LongLineLength)
        return {0, 0};
    const auto& cps = longLine(line)->checkpoints;
    // Last checkpoint at or before `rel` (by position) or `x` (by pixels).
    auto it = rel >= 0
                  ? std::upper_bound(cps.begin(), cps.end(), rel,
                                     [](qsizetype r, const Checkpoint& c) { return r < c.rel; })
                  : std::upper_bound(cps.begin(), cps.end(), x,
                                     [](double v, const Checkpoint& c) { return v < c.x; });
    return it == cps.begin() ? Checkpoint{0, 0} : *(it - 1);
}

double TextBox::lineWidth(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    if (const BidiLine* bidi = bidiLine(line))
        return bidi->width();
    Checkpoint from{0, 0};
    LongLine* ll = nullptr;
    bool plainStart = false;
    if (len >= LongLineLength) {
        ll = longLine(line);
        bool measured = false;
        if (!ll->holdsRightToLeft && ll->checkpoints.size() == 1) {
            // The first measuring tells which steps are plain ASCII: only the rest is looked at
            // for right-to-left text, not the whole line once more.
            RightToLeftSeen seen;
            plainStart =
                measurePlainStart(*m_metrics, m_buffer, start, len, ll->checkpoints, &seen);
            measured = true;
            classifyFrom(*ll, seen.from, seen.found);
            if (*ll->holdsRightToLeft) { // measured in visual order instead
                ll->checkpoints.resize(1);
                plainStart = false;
            }
        }
        if (const VisualRuns* v = visualRuns(line))
            return v->width();
        if (ll->width >= 0)
            return ll->width;
        if (!measured && ll->checkpoints.size() == 1)
            plainStart = measurePlainStart(*m_metrics, m_buffer, start, len, ll->checkpoints);
        from = ll->checkpoints.back();
    }
    double end = from.x;
    bool restSimple = true;
    walk(line, from, [&](const Run& r) {
        end = r.x + r.width;
        restSimple = restSimple && r.simple;
        return true;
    });
    if (plainStart) // the walk knows only its own part
        ll->simpleNoTab = restSimple;
    return end;
}

double TextBox::prefixWidth(const Run& r, qsizetype k) const {
    if (k <= 0 || r.kind != Run::Text)
        return k >= r.len ? r.width : 0.0;
    if (k >= r.len)
        return r.width;
    if (!r.simple)
        return m_metrics->textWidth(r.text.left(k), TextMetrics::needsShaping(r.text));
    double w = 0;
    for (qsizetype i = 0; i < k; ++i)
        w += m_metrics->advance(r.text[i].unicode());
    return w;
}

double TextBox::xOf(qsizetype pos) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype rel = std::min(pos, m_buffer.lineContentEnd(line)) - start;
    if (const BidiLine* bidi = bidiLine(line))
        return bidi->x(rel);
    if (const VisualRuns* v = visualRuns(line))
        return visualX(line, *v, rel);
    // From before `rel`, so that the run ending there is seen: it may be the one to draw it.
    const Checkpoint from = startFor(line, std::max<qsizetype>(rel - 1, 0), 0);
    double x = from.x;
    walk(line, from, [&](const Run& r) {
        const qsizetype k = rel - r.rel;
        if (k > r.len || (k == r.len && !r.endsAtRight())) {
            // The next run draws it; at the line's end there is none, and this one does.
            x = r.x + (r.bidi ? r.bidi->x(r.len) : r.width);
            return true;
        }
        x = r.x + (r.bidi ? r.bidi->x(k) : prefixWidth(r, k));
        return false;
    });
    return x;
}

qsizetype TextBox::positionInLine(qsizetype line, double x) const {
    const qsizetype start = m_buffer.lineStart(line);
    if (const BidiLine* bidi = bidiLine(line))
        return start + bidi->positionAt(x);
    if (const VisualRuns* v = visualRuns(line))
        return visualPosition(line, *v, x);
    const qsizetype len = m_buffer.lineContentEnd(line) - start;
    Checkpoint from = startFor(line, -1, x);
    // One checkpoint earlier, so that the run before the one clicked is seen: where that one
    // is laid out right to left, it may draw the position between them.
    if (from.rel > 0)
        from = startFor(line, from.rel - 1, 0);
    qsizetype rel = from.rel;
    bool lastEndsAtRight = false; // the line's start is drawn by its first run
    // Set when the nearest place so far is in a run whose end the next run draws.
    std::optional<double> pending;
    walk(line, from, [&](const Run& r) {
        if (pending) {
            const double drawn = r.x + (r.bidi ? r.bidi->x(0) : 0.0);
            if (std::abs(drawn - x) < *pending - 0.01)
                rel = r.rel;
            return false;
        }
        const bool startDrawnAtLeft = lastEndsAtRight;
        lastEndsAtRight = r.endsAtRight();
        const bool lastRun = r.rel + r.len >= len;
        rel = r.rel + r.len;
        if (x >= r.x + r.width && !(r.bidi && lastRun))
            return true;
        if (r.bidi) {
            // The nearest of the run's caret places, each where it is drawn.
            const bool endDrawnHere = lastEndsAtRight || lastRun;
            double best = std::numeric_limits<double>::infinity();
            for (const auto& [cx, k] : r.bidi->carets()) {
                if (k == r.len && !endDrawnHere)
                    continue;
                const double drawn = r.x + (k == 0 && startDrawnAtLeft ? 0.0 : cx);
                if (std::abs(drawn - x) < best - 0.01) {
                    best = std::abs(drawn - x);
                    rel = r.rel + k;
                }
            }
            if (!endDrawnHere) {
                pending = best;
                return true;
            }
            return false;
        }
        if (r.kind != Run::Text) {
            rel = x < r.x + r.width / 2 ? r.rel : r.rel + 1;
        } else if (r.simple) {
            double cur = r.x;
            rel = r.rel + r.len;
            for (qsizetype i = 0; i < r.len; ++i) {
                const double a = m_metrics->advance(r.text[i].unicode());
                if (x < cur + a / 2) {
                    rel = r.rel + i;
                    break;
                }
                cur += a;
            }
        } else {
            // Between grapheme clusters only, whichever boundary is nearest.
            const QString s = r.text.toString();
            QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
            const bool shaped = TextMetrics::needsShaping(s);
            double bestDist = std::abs(x - r.x);
            qsizetype best = 0;
            for (qsizetype b = f.toNextBoundary(); b > 0; b = f.toNextBoundary()) {
                const double bx = r.x + m_metrics->textWidth(QStringView(s).left(b), shaped);
                if (std::abs(x - bx) < bestDist) {
                    bestDist = std::abs(x - bx);
                    best = b;
                }
            }
            rel = r.rel + best;
        }
        return false;
    });
    return start + rel;
}

void TextBox::noteWidth(double w) {
    if (w > m_widest) {
        m_widest = w;
        updateScrollBars();
    }
}

void TextBox::noteEditedLinesWidth(qsizetype firstLine, qsizetype lastLine) {
    // Measuring every line of a large paste would cost more than the paste: as for a whole new
    // text, the line with the most characters stands for the widest.
    constexpr qsizetype MeasureAllUpTo = 256;
    if (lastLine - firstLine < MeasureAllUpTo) {
        for (qsizetype l = firstLine; l <= lastLine; ++l)
            noteWidth(lineWidth(l));
        return;
    }
    qsizetype longest = firstLine;
    for (qsizetype l = firstLine; l <= lastLine; ++l)
        if (m_buffer.lineEnd(l) - m_buffer.lineStart(l) >
            m_buffer.lineEnd(longest) - m_buffer.lineStart(longest))
            longest = l;
    noteWidth(lineWidth(longest));
}

void TextBox::updateLongLinesForEdit(qsizetype pos, qsizetype removed, qsizetype inserted,
                                     qsizetype lineStart, std::optional<double> widthChange,
                                     bool insertsRightToLeft) {
    // An edit across lines moves line boundaries: what was measured is dropped.
    if (!widthChange) {
        m_longLines.clear();
        return;
    }
    const qsizetype delta = inserted - removed;
    for (LongLine& ll : m_longLines) {
        if (ll.start > pos) {
            ll.start += delta;
            continue;
        }
        if (ll.start != lineStart)
            continue;
        const qsizetype rel = pos - ll.start;
        auto& cps = ll.checkpoints;
        ll.length += delta;
        if (ll.simpleNoTab && !std::isnan(*widthChange)) {
            // Plain text without tabs: what follows the edit moves by its width.
            std::erase_if(
                cps, [&](const Checkpoint& c) { return c.rel > rel && c.rel < rel + removed; });
            for (Checkpoint& c : cps)
                if (c.rel > rel) {
                    c.rel += delta;
                    c.x += *widthChange;
                }
            if (ll.width >= 0)
                ll.width += *widthChange;
        } else {
            std::erase_if(cps, [&](const Checkpoint& c) { return c.rel > rel; });
            ll.width = -1;
            ll.simpleNoTab = false;
        }
        if (ll.visual)
            visualAfterEdit(ll, rel, removed, inserted);
        else if (insertsRightToLeft || ll.holdsRightToLeft.value_or(false))
            ll.holdsRightToLeft.reset(); // looked at again when next shown
    }
}

} // namespace TextControl

// Long lines holding right-to-left text: their runs placed in the order they are drawn
// (VisualRuns), kept across edits, and the positions, carets and characters of such lines; with
// word wrap, each row of such a line laid out by itself.
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace TextControl {

using namespace TextBoxLayout;

namespace {

// How far a cut between runs looks past itself (RunWalker::nextStrong, and the character after
// the cut): an edit this close after a run's end may move that end.
constexpr qsizetype LookAhead = 64 + 1;
constexpr qsizetype ScanBlock = qsizetype(1) << 16;

// mayHoldRightToLeft for characters in one piece: eight at a time below Hebrew, so that a long
// plain line costs little.
bool blockMayHoldRightToLeft(QStringView v) {
    const char16_t* p = v.utf16();
    qsizetype i = 0;
    const qsizetype n = v.size();
#ifdef __SSE2__
    // Above 0x058F, compared as signed after flipping the sign bit.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i bound = _mm_set1_epi16(short(0x058F ^ 0x8000));
    for (; i + 8 <= n; i += 8) {
        const __m128i units =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), flip);
        if (_mm_movemask_epi8(_mm_cmpgt_epi16(units, bound)) != 0)
            break;
    }
#endif
    return i < n && BidiLine::holdsRightToLeft(v.mid(std::max<qsizetype>(0, i - 1)));
}

// Gives `visit` the buffer's characters [pos, pos + n) block by block, without a copy where a
// block lies in one piece, until it returns true; true when it did. No block ends between the
// halves of a surrogate pair, which apart read as neither direction's.
template <class Visit>
bool forEachBlock(const TextBuffer& b, qsizetype pos, qsizetype n, Visit&& visit) {
    QString copy;
    const qsizetype end = pos + n;
    for (qsizetype at = pos; at < end;) {
        qsizetype to = std::min(at + ScanBlock, end);
        if (to < end && QChar::isHighSurrogate(b.at(to - 1).unicode()))
            ++to;
        QStringView v = b.contiguous(at, to - at);
        if (v.isEmpty()) {
            copy = b.mid(at, to - at);
            v = copy;
        }
        if (visit(v))
            return true;
        at = to;
    }
    return false;
}

VisualRuns::Run entryOf(qsizetype rel, qsizetype len, double x, double width, bool endsAtRight,
                        bool tab, QStringView text, bool isText) {
    bool left = false, right = false;
    for (qsizetype i = 0; isText && i < text.size() && !(left && right); ++i) {
        char32_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            u = QChar::surrogateToUcs4(char16_t(u), text[++i].unicode());
        const Strong s = strongDirection(u);
        left = left || s == Strong::LeftToRight;
        right = right || s == Strong::RightToLeft;
    }
    const Strong only = left == right ? Strong::None
                        : left        ? Strong::LeftToRight
                                      : Strong::RightToLeft;
    return {rel, len, x, width, endsAtRight, tab, only};
}

} // namespace

bool TextBoxLayout::mayHoldRightToLeft(const TextBuffer& b, qsizetype pos, qsizetype n) {
    return forEachBlock(b, pos, n, blockMayHoldRightToLeft);
}

bool TextBox::classify(LongLine& ll) const {
    if (!ll.holdsRightToLeft)
        classifyFrom(ll, 0, false);
    return *ll.holdsRightToLeft;
}

void TextBox::classifyFrom(LongLine& ll, qsizetype from, bool found) const {
    // From the character before `from`: a pair across it is whole only there.
    const qsizetype at = std::max<qsizetype>(from - 1, 0);
    ll.holdsRightToLeft =
        found || (at < ll.length && mayHoldRightToLeft(m_buffer, ll.start + at, ll.length - at));
    ll.rightToLeft = false;
    // The direction matters only then, and is told by the first strong character.
    if (*ll.holdsRightToLeft)
        forEachBlock(m_buffer, ll.start, ll.length, [&](QStringView v) {
            const Strong s = firstStrong(v);
            ll.rightToLeft = s == Strong::RightToLeft;
            return s != Strong::None;
        });
}

template <class More>
std::vector<VisualRuns::Run> TextBox::visualRunsFrom(const LongLine& ll, Checkpoint from,
                                                     More&& more) const {
    std::vector<VisualRuns::Run> runs;
    RunWalker w(m_buffer, *m_metrics, ll.start, ll.length, from, &m_bidiRuns, ll.rightToLeft);
    Run r;
    while (more(w) && w.next(r))
        runs.push_back(entryOf(r.rel, r.len, r.x, r.width, r.endsAtRight(), r.kind == Run::Tab,
                               r.text, r.kind == Run::Text));
    return runs;
}

const VisualRuns* TextBox::visualRuns(qsizetype line) const {
    const qsizetype start = m_buffer.lineStart(line);
    if (m_buffer.lineContentEnd(line) - start < LongLineLength)
        return nullptr;
    LongLine* ll = longLine(line);
    if (!classify(*ll))
        return nullptr;
    if (!ll->visual) {
        auto all = [](const RunWalker&) { return true; };
        ll->visual.emplace(visualRunsFrom(*ll, {0, 0}, all), ll->rightToLeft);
        ll->width = ll->visual->width();
    }
    return &*ll->visual;
}

void TextBox::visualAfterEdit(LongLine& ll, qsizetype rel, qsizetype removed,
                              qsizetype inserted) const {
    // A new first strong character may turn the line's direction: every run then changes.
    const bool wasRightToLeft = ll.rightToLeft;
    ll.holdsRightToLeft.reset();
    classify(ll);
    if (!*ll.holdsRightToLeft || ll.rightToLeft != wasRightToLeft) {
        ll.visual.reset();
        return;
    }
    VisualRuns& v = *ll.visual;
    const qsizetype delta = inserted - removed;
    // From the first run whose end may see the edit.
    size_t first = v.indexOf(rel);
    while (first > 0 && v[first - 1].rel + v[first - 1].len + LookAhead > rel)
        --first;
    // Cut again until a cut falls where an old one did, past the edit: from there on the runs
    // are those of before, moved. Tabs after it would change their widths with the x.
    size_t old = first;
    size_t last = v.size();
    double dx = 0;
    auto more = [&](const RunWalker& w) {
        if (w.rel() < rel + inserted)
            return true;
        const qsizetype oldAt = w.rel() - delta;
        while (old < v.size() && v[old].rel < oldAt)
            ++old;
        if (old >= v.size() || v[old].rel != oldAt)
            return true;
        dx = w.x() - v[old].logicalX;
        if (dx != 0 && std::any_of(v.runs().begin() + qsizetype(old), v.runs().end(),
                                   [](const VisualRuns::Run& r) { return r.tab; }))
            return true;
        last = old;
        return false;
    };
    std::vector<VisualRuns::Run> fresh = visualRunsFrom(ll, {v[first].rel, v[first].logicalX}, more);
    if (last == v.size())
        dx = 0;
    v.replace(first, last, std::move(fresh), delta, dx);
    ll.width = v.width();
}

template <class Place> void TextBox::forEachPlace(const Run& r, Place&& place) const {
    if (r.bidi) {
        for (const auto& [cx, k] : r.bidi->carets())
            place(k, cx);
        return;
    }
    if (r.kind != Run::Text) {
        place(0, 0.0);
        place(r.len, r.width);
        return;
    }
    if (r.simple) {
        double x = 0;
        for (qsizetype k = 0; k < r.len; ++k) {
            place(k, x);
            x += m_metrics->advance(r.text[k].unicode());
        }
        place(r.len, x);
        return;
    }
    // Between grapheme clusters only.
    const QString s = r.text.toString();
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    const bool shaped = TextMetrics::needsShaping(s);
    place(0, 0.0);
    for (qsizetype b = f.toNextBoundary(); b > 0; b = f.toNextBoundary())
        place(b, m_metrics->textWidth(QStringView(s).left(b), shaped));
}

double TextBox::visualX(qsizetype line, const VisualRuns& v, qsizetype rel) const {
    size_t i = v.indexOf(rel);
    // A position between two runs is drawn at the first's end when that is its right edge, else
    // where the second draws its start.
    if (i > 0 && rel == v[i].rel && v[i - 1].endsAtRight)
        --i;
    double x = 0;
    visitRun(line, v, i, [&](const Run& r) {
        const qsizetype k = std::min(rel - r.rel, r.len);
        x = r.x + (r.bidi ? r.bidi->x(k) : prefixWidth(r, k));
    });
    return x;
}

qsizetype TextBox::visualPosition(qsizetype line, const VisualRuns& v, double x) const {
    if (v.size() == 0)
        return m_buffer.lineStart(line);
    // The nearest place where a caret is drawn, in the run drawn at x or beside it.
    const size_t slot = v.slotAt(x);
    double best = std::numeric_limits<double>::infinity();
    qsizetype found = 0;
    for (size_t s = slot == 0 ? 0 : slot - 1; s <= std::min(slot + 1, v.size() - 1); ++s) {
        const size_t i = v.runInSlot(s);
        const bool startHere = i == 0 || !v[i - 1].endsAtRight;
        const bool endHere = v[i].endsAtRight || i + 1 == v.size();
        visitRun(line, v, i, [&](const Run& r) {
            forEachPlace(r, [&](qsizetype k, double px) {
                if ((k == 0 && !startHere) || (k == r.len && !endHere))
                    return;
                const double d = std::abs(r.x + px - x);
                if (d < best - 0.01) {
                    best = d;
                    found = r.rel + k;
                }
            });
        });
    }
    return m_buffer.lineStart(line) + found;
}

qsizetype TextBox::visualCharacter(qsizetype line, const VisualRuns& v, double x) const {
    if (x < 0 || x >= v.width())
        return -1;
    qsizetype found = -1;
    visitRun(line, v, v.runInSlot(v.slotAt(x)), [&](const Run& r) {
        if (r.bidi) {
            const qsizetype k = r.bidi->characterAt(x - r.x);
            found = r.rel + std::max<qsizetype>(k, 0);
            return;
        }
        // Left to right: the character that starts at the last place at or left of x.
        qsizetype at = 0;
        forEachPlace(r, [&](qsizetype k, double px) {
            if (k < r.len && r.x + px <= x)
                at = k;
        });
        found = r.rel + at;
    });
    return found;
}

std::shared_ptr<const BidiLine> TextBox::rowLayout(qsizetype line, qsizetype rowStart,
                                                   qsizetype rowEnd) const {
    const qsizetype start = m_buffer.lineStart(line);
    if (m_buffer.lineContentEnd(line) - start < LongLineLength || rowEnd <= rowStart)
        return {};
    LongLine* ll = longLine(line);
    if (!classify(*ll))
        return {};
    const QString text = m_buffer.mid(start + rowStart, rowEnd - rowStart);
    // In a line that reads right to left every row is laid out, a row of only left-to-right
    // words too, so that each reads from the right edge, as the rows of a short line do.
    if (!ll->rightToLeft && !BidiLine::holdsRightToLeft(text))
        return {};
    return m_bidiRuns.find(text, *m_metrics, ll->rightToLeft, wrapWidth());
}

} // namespace TextControl

#include "textbox/Graphemes.h"

#include "textbox/TextBuffer.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextControl::Graphemes {

namespace {

// Below U+0300 no character joins its neighbour, except LF after CR: most text is decided here.
bool plainPair(char16_t a, char16_t b) {
    return a < 0x300 && b < 0x300;
}

// A regional indicator (half of a flag) starts at s[i].
bool regionalAt(QStringView s, qsizetype i) {
    return i >= 0 && i + 1 < s.size() && s[i].unicode() == 0xD83C && s[i + 1].unicode() >= 0xDDE6 &&
           s[i + 1].unicode() <= 0xDDFF;
}

// Where a window for `pos` starts in `s`: Reach before it, on a code point, and further back
// over a run of regional indicators so that their pairing is seen from the run's start.
qsizetype windowStart(QStringView s, qsizetype pos) {
    qsizetype from = std::max<qsizetype>(0, pos - Reach);
    if (from > 0 && s[from].isLowSurrogate() && s[from - 1].isHighSurrogate())
        --from;
    while (from >= 2 && regionalAt(s, from) && regionalAt(s, from - 2) &&
           pos - from < RegionalReach)
        from -= 2;
    return from;
}

bool insidePair(QStringView s, qsizetype pos) {
    return pos > 0 && pos < s.size() && s[pos].isLowSurrogate() && s[pos - 1].isHighSurrogate();
}

qsizetype codePoints(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!(s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()))
            ++n;
    return n;
}

// The cluster around `pos` as the boundary finder sees it in a window of Reach either side:
// [start, end) in `line`'s positions, and whether `pos` is a boundary. A window edge that is
// not the line's edge is no real boundary: a cluster reaching it counts as too long.
struct Around {
    qsizetype start = 0, end = 0;
    bool atBoundary = true;
    bool longCluster = false;
};

// The same in a window of `reach` either side; false when that window cannot tell (its start
// may fall inside a cluster, a run of flags, or the cluster reaches its end).
bool aroundWithin(QStringView line, qsizetype pos, qsizetype reach, Around& a) {
    qsizetype from = std::max<qsizetype>(0, pos - reach);
    if (from > 0 && line[from].isLowSurrogate())
        --from;
    if (from > 0 && (regionalAt(line, from) || regionalAt(line, from + 1)))
        return false;
    const qsizetype to = std::min(line.size(), pos + reach);
    const QStringView w = line.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w.data(), int(w.size()));
    f.setPosition(int(pos - from));
    a.atBoundary = f.isAtBoundary();
    const qsizetype before = f.toPreviousBoundary();
    // The first boundary after a window's start may be wrong (it cannot see what the start
    // joins); the ones after it are right.
    if (from > 0 && (before <= 0 || f.toPreviousBoundary() <= 0))
        return false;
    f.setPosition(int(pos - from));
    const qsizetype after = a.atBoundary ? pos - from : f.toNextBoundary();
    if (!a.atBoundary && (after < 0 || (after >= w.size() && to < line.size())))
        return false;
    a.start = from + before;
    a.end = from + (after < 0 ? w.size() : after);
    a.longCluster =
        codePoints(line.mid(a.start, (a.atBoundary ? pos : a.end) - a.start)) > MaxCodePoints;
    return true;
}

Around around(QStringView line, qsizetype pos) {
    // Most clusters are short: a small window first.
    constexpr qsizetype Near = 16;
    if (Around a; aroundWithin(line, pos, Near, a))
        return a;
    const qsizetype from = windowStart(line, pos);
    const qsizetype to = std::min(line.size(), pos + Reach);
    const QStringView w = line.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, w.data(), int(w.size()));
    f.setPosition(int(pos - from));
    Around a;
    a.atBoundary = f.isAtBoundary();
    // The cluster that ends at `pos` when it is a boundary, else the one holding it.
    const qsizetype before = f.toPreviousBoundary();
    f.setPosition(int(pos - from));
    const qsizetype after = a.atBoundary ? pos - from : f.toNextBoundary();
    a.start = from + std::max<qsizetype>(before, 0);
    a.end = from + (after < 0 ? w.size() : after);
    const bool cutStart = before <= 0 && from > 0;
    const bool cutEnd = !a.atBoundary && a.end - from >= w.size() && to < line.size();
    a.longCluster =
        cutStart || cutEnd ||
        codePoints(line.mid(a.start, (a.atBoundary ? pos : a.end) - a.start)) > MaxCodePoints;
    return a;
}

qsizetype codePointAfter(QStringView s, qsizetype pos) {
    return pos +
           (pos + 1 < s.size() && s[pos].isHighSurrogate() && s[pos + 1].isLowSurrogate() ? 2 : 1);
}

qsizetype codePointBefore(QStringView s, qsizetype pos) {
    return pos - (pos >= 2 && s[pos - 1].isLowSurrogate() && s[pos - 2].isHighSurrogate() ? 2 : 1);
}

} // namespace

bool isStop(QStringView line, qsizetype pos) {
    if (pos <= 0 || pos >= line.size())
        return true;
    if (plainPair(line[pos - 1].unicode(), line[pos].unicode()))
        return !(line[pos - 1] == u'\r' && line[pos] == u'\n');
    if (insidePair(line, pos))
        return false;
    const Around a = around(line, pos);
    return a.atBoundary || a.longCluster;
}

qsizetype next(QStringView line, qsizetype pos) {
    if (pos >= line.size())
        return line.size();
    if (pos + 1 < line.size() && plainPair(line[pos].unicode(), line[pos + 1].unicode()) &&
        !(line[pos] == u'\r' && line[pos + 1] == u'\n'))
        return pos + 1;
    // The cluster that starts at or holds `pos`.
    const qsizetype step = codePointAfter(line, pos);
    const Around a = around(line, step < line.size() ? step : pos);
    if (step >= line.size())
        return line.size();
    if (a.atBoundary)
        return step;
    return a.longCluster ? step : a.end;
}

qsizetype previous(QStringView line, qsizetype pos) {
    if (pos <= 0)
        return 0;
    if (pos >= 2 && plainPair(line[pos - 2].unicode(), line[pos - 1].unicode()) &&
        !(line[pos - 2] == u'\r' && line[pos - 1] == u'\n'))
        return pos - 1;
    const qsizetype step = codePointBefore(line, pos);
    if (step <= 0)
        return 0;
    const Around a = around(line, step);
    if (a.atBoundary)
        return step;
    return a.longCluster ? step : a.start;
}

qsizetype backspaceLength(QStringView cluster) {
    bool emoji = false;
    for (qsizetype i = 0; i < cluster.size() && !emoji; i = codePointAfter(cluster, i)) {
        char32_t c = cluster[i].unicode();
        if (cluster[i].isHighSurrogate() && i + 1 < cluster.size())
            c = QChar::surrogateToUcs4(cluster[i], cluster[i + 1]);
        emoji = c == 0x200D                        // zero-width joiner
                || c == 0xFE0F || c == 0x20E3      // emoji presentation, keycap
                || (c >= 0x1F1E6 && c <= 0x1F1FF)  // regional indicators: flags
                || (c >= 0x1F3FB && c <= 0x1F3FF)  // skin tones
                || (c >= 0xE0020 && c <= 0xE007F); // tags: subdivision flags
    }
    if (emoji || cluster.isEmpty())
        return cluster.size();
    return cluster.size() - codePointBefore(cluster, cluster.size());
}

namespace {

// The text around `pos` in [lo, hi), as the view-level functions want it, and where it starts.
struct Fetched {
    qsizetype from;
    QString text;
};

Fetched fetch(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    qsizetype from = std::max(lo, pos - Reach);
    const qsizetype to = std::min(hi, pos + Reach);
    QString text = b.mid(from, to - from);
    // Inside a run of flags: look back as far as the run's start may be.
    if (from > lo && (regionalAt(text, 0) || regionalAt(text, 1))) {
        const qsizetype back = std::max(lo, pos - RegionalReach);
        text.prepend(b.mid(back, from - back));
        from = back;
    }
    return {from, std::move(text)};
}

} // namespace

bool isStop(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    if (pos <= lo || pos >= hi)
        return true;
    const Fetched f = fetch(b, lo, hi, pos);
    return isStop(f.text, pos - f.from);
}

qsizetype next(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    if (pos >= hi)
        return hi;
    const Fetched f = fetch(b, lo, hi, pos);
    return f.from + next(f.text, pos - f.from);
}

qsizetype previous(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    if (pos <= lo)
        return lo;
    const Fetched f = fetch(b, lo, hi, pos);
    return f.from + previous(f.text, pos - f.from);
}

qsizetype stopAtOrBefore(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    return isStop(b, lo, hi, pos) ? pos : previous(b, lo, hi, pos);
}

qsizetype stopAtOrAfter(const TextBuffer& b, qsizetype lo, qsizetype hi, qsizetype pos) {
    return isStop(b, lo, hi, pos) ? pos : next(b, lo, hi, pos);
}

} // namespace TextControl::Graphemes

#include "textbox/TextSegments.h"

#include "textbox/Graphemes.h"
#include "textbox/TextBuffer.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <optional>

namespace TextControl {
namespace {

// Characters read beyond a position so that the rules deciding a boundary there see its
// neighbours.
constexpr qsizetype Context = 64;
// How far a boundary is looked for before the whole window is read.
constexpr qsizetype NearFirst = 256;

// The boundaries of one kind of segment, found near a position only.
class Boundaries {
public:
    Boundaries(const TextBuffer& b, QAccessible::TextBoundaryType type) : m_b(b), m_type(type) {
        switch (type) {
        case QAccessible::CharBoundary:
            m_finder = QTextBoundaryFinder::Grapheme;
            break;
        case QAccessible::WordBoundary:
            m_finder = QTextBoundaryFinder::Word;
            break;
        case QAccessible::SentenceBoundary:
            m_finder = QTextBoundaryFinder::Sentence;
            break;
        default:
            break;
        }
    }

    bool lines() const {
        return m_type == QAccessible::LineBoundary || m_type == QAccessible::ParagraphBoundary;
    }
    bool whole() const { return !lines() && !m_finder; }

    // The boundary at or before `q`, looked for no further back than `limit`; -1 if none. Most
    // boundaries are near: a short look comes first.
    qsizetype atOrBefore(qsizetype q, qsizetype limit) const {
        if (!lines() && !whole() && q - limit > NearFirst)
            if (const qsizetype near = atOrBeforeWithin(q, q - NearFirst); near >= 0)
                return near;
        return atOrBeforeWithin(q, limit);
    }
    qsizetype atOrBeforeWithin(qsizetype q, qsizetype limit) const {
        if (lines())
            return m_b.lineStart(m_b.lineOf(q));
        if (whole() || q <= 0)
            return q <= 0 ? 0 : (limit <= 0 ? 0 : -1);
        const qsizetype a = cutBefore(limit - Context), e = cutAfter(q + Context);
        QTextBoundaryFinder f(*m_finder, m_b.mid(a, e - a));
        f.setPosition(q - a);
        if (f.isAtBoundary() && counts(f.boundaryReasons()))
            return q;
        for (qsizetype p = f.toPreviousBoundary(); p >= 0 && a + p >= limit;
             p = f.toPreviousBoundary())
            if (a + p <= 0 || counts(f.boundaryReasons()))
                return a + p;
        return limit <= 0 ? 0 : -1;
    }

    // The first boundary after `q`, looked for no further on than `limit`; -1 if none.
    qsizetype after(qsizetype q, qsizetype limit) const {
        if (!lines() && !whole() && limit - q > NearFirst)
            if (const qsizetype near = afterWithin(q, q + NearFirst); near >= 0)
                return near;
        return afterWithin(q, limit);
    }
    qsizetype afterWithin(qsizetype q, qsizetype limit) const {
        const qsizetype len = m_b.length();
        if (lines())
            return m_b.lineEnd(m_b.lineOf(q));
        if (whole())
            return limit >= len ? len : -1;
        const qsizetype a = cutBefore(q - Context), e = cutAfter(limit + Context);
        QTextBoundaryFinder f(*m_finder, m_b.mid(a, e - a));
        f.setPosition(q - a);
        for (qsizetype p = f.toNextBoundary(); p >= 0 && a + p <= limit; p = f.toNextBoundary())
            if (a + p >= len || counts(f.boundaryReasons()))
                return a + p;
        return limit >= len ? len : -1;
    }

    // The piece holding the character at `pos` (0 <= pos < length). A unit (a word, a line ...)
    // of fewer than 2 * SegmentWindow characters is one piece. A longer one is also cut at the
    // multiples of SegmentWindow that lie at least SegmentWindow inside it: the cuts are the
    // same whatever position is asked for, so the pieces tile the text exactly in both
    // directions. Only a window of about 3 * SegmentWindow either side is read.
    TextSegment piece(qsizetype pos) const {
        constexpr qsizetype W = SegmentWindow;
        const qsizetype len = m_b.length();
        const qsizetype base = pos / W * W;
        // The unit's ends where they lie in the window; beyond it, as far as need be.
        constexpr qsizetype Far = std::numeric_limits<qsizetype>::max() / 4;
        qsizetype s = atOrBefore(pos, std::max<qsizetype>(0, base - 2 * W));
        qsizetype e = after(pos, std::min(len, base + 3 * W));
        const qsizetype unitStart = s < 0 ? -Far : s, unitEnd = e < 0 ? Far : e;
        qsizetype from = unitStart, to = unitEnd;
        for (qsizetype k = -1; k <= 2; ++k) {
            const qsizetype g = cutAtCharacter(base + k * W);
            if (g <= unitStart || g >= unitEnd || g - unitStart < W || unitEnd - g < W)
                continue;
            if (g <= pos)
                from = std::max(from, g);
            else
                to = std::min(to, g);
        }
        return {from, to};
    }

    TextSegment at(qsizetype pos) const {
        const qsizetype len = m_b.length();
        if (pos < len)
            return piece(pos);
        // At the end: an empty segment there, or the last piece of the last line or text.
        if (len == 0 || (!lines() && !whole()) ||
            (lines() && m_b.lineStart(m_b.lineOf(len)) == len))
            return {len, len};
        return {piece(len - 1).start, len};
    }

    // The segment that ends where the one at `pos` starts, or null.
    TextSegment before(qsizetype pos) const {
        const qsizetype end = at(pos).start;
        return end <= 0 ? TextSegment{} : piece(end - 1);
    }

    // The segment that starts where the one at `pos` ends, or null.
    TextSegment following(qsizetype pos) const {
        const qsizetype start = at(pos).end;
        return start >= m_b.length() ? TextSegment{} : piece(start);
    }

private:
    static bool counts(QTextBoundaryFinder::BoundaryReasons r) {
        return r & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }
    // Window edges never split a CR LF pair or a surrogate pair.
    bool splitsPair(qsizetype q) const {
        if (q <= 0 || q >= m_b.length())
            return false;
        const QChar a = m_b.at(q - 1), b = m_b.at(q);
        return (a == u'\r' && b == u'\n') || (a.isHighSurrogate() && b.isLowSurrogate());
    }
    // A cut at `q` inside a character as the user sees it (a CR LF pair, a letter with its
    // accents, an emoji sequence) moves after it; it depends on the text near `q` alone, so
    // pieces stay the same whatever position is asked for.
    qsizetype cutAtCharacter(qsizetype q) const {
        return Graphemes::stopAtOrAfter(m_b, 0, m_b.length(), q);
    }
    qsizetype cutBefore(qsizetype q) const {
        q = std::max<qsizetype>(q, 0);
        return splitsPair(q) ? q + 1 : q;
    }
    qsizetype cutAfter(qsizetype q) const {
        q = std::min(q, m_b.length());
        return splitsPair(q) ? q - 1 : q;
    }

    const TextBuffer& m_b;
    QAccessible::TextBoundaryType m_type;
    std::optional<QTextBoundaryFinder::BoundaryType> m_finder;
};

bool inText(const TextBuffer& b, qsizetype& pos) {
    if (pos == -1)
        pos = b.length();
    return pos >= 0 && pos <= b.length();
}

} // namespace

TextSegment segmentAt(const TextBuffer& text, QAccessible::TextBoundaryType type, qsizetype pos) {
    if (!inText(text, pos))
        return {};
    return Boundaries(text, type).at(pos);
}

TextSegment segmentBefore(const TextBuffer& text, QAccessible::TextBoundaryType type,
                          qsizetype pos) {
    if (!inText(text, pos))
        return {};
    return Boundaries(text, type).before(pos);
}

TextSegment segmentAfter(const TextBuffer& text, QAccessible::TextBoundaryType type,
                         qsizetype pos) {
    if (!inText(text, pos) || pos >= text.length())
        return {};
    return Boundaries(text, type).following(pos);
}

} // namespace TextControl

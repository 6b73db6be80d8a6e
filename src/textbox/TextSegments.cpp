#include "textbox/TextSegments.h"

#include "textbox/TextBuffer.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace TextControl {
namespace {

// Characters read beyond a position so that the rules deciding a boundary there see its
// neighbours.
constexpr qsizetype Context = 64;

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

    bool isBoundary(qsizetype q) const {
        if (q <= 0 || q >= m_b.length())
            return true;
        if (lines())
            return m_b.lineStart(m_b.lineOf(q)) == q;
        if (whole())
            return false;
        const qsizetype a = cutBefore(q - Context), e = cutAfter(q + Context);
        QTextBoundaryFinder f(*m_finder, m_b.mid(a, e - a));
        f.setPosition(q - a);
        return f.isAtBoundary() && counts(f.boundaryReasons());
    }

    // The last boundary before `q` (> 0), no further back than SegmentWindow.
    qsizetype previous(qsizetype q) const {
        const qsizetype limit = cutBefore(q - SegmentWindow);
        if (lines())
            return std::max(limit, m_b.lineStart(m_b.lineOf(q - 1)));
        if (whole())
            return limit;
        const qsizetype e = cutAfter(q + Context);
        QTextBoundaryFinder f(*m_finder, m_b.mid(limit, e - limit));
        f.setPosition(q - limit);
        for (qsizetype p = f.toPreviousBoundary(); p > 0; p = f.toPreviousBoundary())
            if (counts(f.boundaryReasons()))
                return limit + p;
        return limit;
    }

    // The first boundary after `q` (< length), no further on than SegmentWindow.
    qsizetype next(qsizetype q) const {
        const qsizetype limit = cutAfter(q + SegmentWindow);
        if (lines())
            return std::min(limit, m_b.lineEnd(m_b.lineOf(q)));
        if (whole())
            return limit;
        const qsizetype a = cutBefore(q - Context);
        QTextBoundaryFinder f(*m_finder, m_b.mid(a, limit - a));
        f.setPosition(q - a);
        for (qsizetype p = f.toNextBoundary(); p >= 0 && a + p < limit; p = f.toNextBoundary())
            if (counts(f.boundaryReasons()))
                return a + p;
        return limit;
    }

    TextSegment at(qsizetype pos) const {
        const qsizetype len = m_b.length();
        if (pos == len) {
            if (whole())
                return {cutBefore(len - SegmentWindow), len};
            if (!lines() || len == 0)
                return {len, len};
            return {std::max(cutBefore(len - SegmentWindow), m_b.lineStart(m_b.lineOf(len))), len};
        }
        return {isBoundary(pos) ? pos : previous(pos), next(pos)};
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
    const Boundaries b(text, type);
    const qsizetype end = b.at(pos).start;
    if (end <= 0)
        return {};
    return {b.previous(end), end};
}

TextSegment segmentAfter(const TextBuffer& text, QAccessible::TextBoundaryType type,
                         qsizetype pos) {
    if (!inText(text, pos) || pos >= text.length())
        return {};
    const Boundaries b(text, type);
    const qsizetype start = b.next(pos);
    if (start >= text.length())
        return {};
    return {start, b.next(start)};
}

} // namespace TextControl

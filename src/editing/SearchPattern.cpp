#include "editing/SearchPattern.h"

#include "editing/LineBoundPattern.h"

#include "textbox/CaseInsensitiveMatcher.h"
#include "textbox/Graphemes.h"
#include "textbox/LargeText.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace Search {
namespace {

// The snapshot's pieces with where each begins, read where they lie.
class Pieces {
public:
    explicit Pieces(const TextControl::TextSnapshot& text) {
        qsizetype off = 0;
        for (QStringView chunk : text) {
            m_pieces.push_back({chunk, off});
            off += chunk.size();
        }
        m_size = off;
    }

    qsizetype size() const { return m_size; }
    qsizetype count() const { return qsizetype(m_pieces.size()); }
    QStringView view(qsizetype i) const { return m_pieces[size_t(i)].view; }
    qsizetype offset(qsizetype i) const { return m_pieces[size_t(i)].offset; }
    // The piece holding `pos` (0 <= pos < size()).
    qsizetype pieceAt(qsizetype pos) const {
        const auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), pos,
                                         [](qsizetype p, const Piece& e) { return p < e.offset; });
        return qsizetype(it - m_pieces.begin()) - 1;
    }
    QChar at(qsizetype pos) const {
        const qsizetype i = pieceAt(pos);
        return view(i)[pos - offset(i)];
    }
    QString mid(qsizetype pos, qsizetype n) const {
        QString out;
        out.reserve(n);
        appendTo(out, pos, n);
        return out;
    }
    void appendTo(QString& out, qsizetype pos, qsizetype n) const {
        if (n <= 0)
            return;
        for (qsizetype i = pieceAt(pos); n > 0; ++i) {
            const QStringView part = view(i).sliced(pos - offset(i));
            const qsizetype take = std::min(n, part.size());
            out.append(part.first(take));
            pos += take;
            n -= take;
        }
    }
    // The code point that ends just before `pos`, and the one that begins at `pos`.
    char32_t before(qsizetype pos) const {
        const QChar c = at(pos - 1);
        if (c.isLowSurrogate() && pos >= 2 && at(pos - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(at(pos - 2), c);
        return c.unicode();
    }
    char32_t after(qsizetype pos) const {
        const QChar c = at(pos);
        if (c.isHighSurrogate() && pos + 1 < m_size && at(pos + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, at(pos + 1));
        return c.unicode();
    }

private:
    struct Piece {
        QStringView view;
        qsizetype offset;
    };
    std::vector<Piece> m_pieces;
    qsizetype m_size = 0;
};

// Unicode's word characters: a combining mark is part of the word it is in.
bool isWordCharacter(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Whether `pos` of `text` (within [lo, hi), whose ends are the text's ends) is between two
// characters as the user sees them: a word does not end before the accent that follows it.
bool isClusterEdge(QStringView text, qsizetype lo, qsizetype hi, qsizetype pos) {
    using namespace TextControl;
    const qsizetype a = std::max(lo, pos - Graphemes::Reach);
    const qsizetype b = std::min(hi, pos + Graphemes::Reach);
    return Graphemes::isStop(text.sliced(a, b - a), pos - a);
}

bool isClusterEdge(const Pieces& p, qsizetype lo, qsizetype hi, qsizetype pos) {
    using namespace TextControl;
    const qsizetype a = std::max(lo, pos - Graphemes::Reach);
    const qsizetype b = std::min(hi, pos + Graphemes::Reach);
    return Graphemes::isStop(p.mid(a, b - a), pos - a);
}

// Whether a regular expression asks for a word boundary (`\b` or `\B`), told from its text on
// the safe side: one inside a class (a backspace there) counts too.
bool hasWordBoundary(const QString& pattern) {
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'\\')
            continue;
        ++i;
        if (pattern[i] == u'b' || pattern[i] == u'B')
            return true;
    }
    return false;
}

// Whether any of `n` characters is a surrogate. Most texts hold none, told eight characters at
// a time.
bool anySurrogate(const char16_t* p, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate)))
            return true;
    }
#endif
    for (; i < n; ++i)
        if (QChar::isSurrogate(p[i]))
            return true;
    return false;
}

// A surrogate is in a pair when a high one has a low one right after it, or a low one a high one
// right before it: a rule of each position alone, so that parts of a text can be told apart.
bool isLone(char16_t c, char16_t before, char16_t after) {
    if (QChar::isHighSurrogate(c))
        return !QChar::isLowSurrogate(after);
    return QChar::isLowSurrogate(c) && !QChar::isHighSurrogate(before);
}

QString withoutLoneSurrogates(QString s) {
    char16_t* p = reinterpret_cast<char16_t*>(s.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A replaced high surrogate had no low one after it, so it decides nothing here.
        if (isLone(p[i], i > 0 ? p[i - 1] : 0, i + 1 < n ? p[i + 1] : 0))
            p[i] = QChar::ReplacementCharacter;
    }
    return s;
}

// The subject for the engine: [from, to) of the text as one string, built in parts on several
// threads when it is long, each part copied and checked for lone surrogates a block at a time
// while the block is in the cache. A lone surrogate, which PCRE2 refuses in UTF mode, becomes
// U+FFFD.
class SubjectBuilder {
public:
    SubjectBuilder(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to)
        : m_pieces(text), m_from(from), m_n(to - from) {}

    QString build(const TextControl::TextSnapshot& text) {
        if (m_n <= 0)
            return QString();
        QString s;
        const bool whole = m_from == 0 && m_n == text.size();
        if (whole && m_pieces.count() == 1) {
            // Shared with the snapshot: only read, and copied only if a lone surrogate is there.
            s = text.toString();
            m_in = reinterpret_cast<const char16_t*>(s.constData());
            if (inParts())
                return withoutLoneSurrogates(std::move(s));
            return s;
        }
        s = QString(m_n, Qt::Uninitialized);
        TextControl::AdviseLargePages(s.data(), size_t(m_n) * sizeof(QChar));
        m_out = reinterpret_cast<char16_t*>(s.data());
        inParts();
        return s;
    }

private:
    // Parts shorter than this are not worth a thread; more threads than this add nothing once
    // the memory's bandwidth is used.
    static constexpr qsizetype MinPart = qsizetype(4) << 20;
    static constexpr qsizetype MaxThreads = 4;
    // Characters copied and checked together: well inside the first-level cache.
    static constexpr qsizetype Block = 8 * 1024;

    // Runs every part, one on this thread; tells whether a lone surrogate was seen.
    bool inParts() {
        const qsizetype hardware = std::max(1u, std::thread::hardware_concurrency());
        const qsizetype parts =
            std::clamp<qsizetype>(m_n / MinPart, 1, std::min(MaxThreads, hardware));
        std::vector<char> lone(size_t(parts), 0);
        std::vector<std::thread> threads;
        const auto run = [&](qsizetype i) {
            lone[size_t(i)] = part(m_n * i / parts, m_n * (i + 1) / parts);
        };
        for (qsizetype i = 1; i < parts; ++i)
            threads.emplace_back(run, i);
        run(0);
        for (std::thread& t : threads)
            t.join();
        return std::find(lone.begin(), lone.end(), 1) != lone.end();
    }

    // The subject's character at `i` as the text holds it; 0 outside the subject.
    char16_t original(qsizetype i) const {
        if (i < 0 || i >= m_n)
            return 0;
        return m_in ? m_in[i] : m_pieces.at(m_from + i).unicode();
    }

    // Subject positions [a, b), a block at a time; when copying, lone surrogates are replaced.
    bool part(qsizetype a, qsizetype b) {
        bool lone = false;
        char16_t* const out = m_out;
        const char16_t* const read = m_in ? m_in : m_out;
        qsizetype piece = m_in ? 0 : m_pieces.pieceAt(m_from + a);
        for (qsizetype at = a; at < b;) {
            const qsizetype end = std::min(b, at + Block);
            if (out) {
                for (qsizetype pos = at; pos < end;) {
                    const QStringView v = m_pieces.view(piece);
                    const qsizetype local = m_from + pos - m_pieces.offset(piece);
                    const qsizetype take = std::min(end - pos, v.size() - local);
                    std::copy_n(v.utf16() + local, take, out + pos);
                    pos += take;
                    if (local + take == v.size())
                        ++piece;
                }
            }
            if (anySurrogate(read + at, end - at)) {
                for (qsizetype i = at; i < end; ++i) {
                    // The neighbours outside this block are read from the text: another part
                    // may be writing them.
                    const char16_t before = i > at ? read[i - 1] : original(i - 1);
                    const char16_t after = i + 1 < end ? read[i + 1] : original(i + 1);
                    if (isLone(read[i], before, after)) {
                        lone = true;
                        if (!out)
                            return true;
                        out[i] = QChar::ReplacementCharacter;
                    }
                }
            }
            at = end;
        }
        return lone;
    }

    const Pieces m_pieces;
    const qsizetype m_from;
    const qsizetype m_n;
    const char16_t* m_in = nullptr; // the text itself, when it is one piece and the whole
    char16_t* m_out = nullptr;      // else the copy
};

} // namespace

QString Subject(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to) {
    return SubjectBuilder(text, from, to).build(text);
}

Pattern::Pattern(const QString& what, Options options) : m_what(what), m_options(options) {
    if (!options.regularExpression) {
        if (!options.matchCase && !what.isEmpty())
            m_matcher = std::make_shared<const TextControl::CaseInsensitiveMatcher>(what);
        return;
    }
    const QRegularExpression alone(what);
    if (!alone.isValid()) {
        m_error = u"Invalid regular expression \"%1\": %2 (at character %3)"_s.arg(
            what, alone.errorString(), QString::number(alone.patternErrorOffset() + 1));
        return;
    }
    // Whole Word is told of each match afterwards, so that the pattern is compiled as typed:
    // a wrapper around it would change what `\Q`, `(?x)` comments and verbs mean.
    // Every line break the window shows ends a line for `^`, `$` and `.`.
    const QString pattern = u"(*ANYCRLF)"_s + what;
    m_lineBound = IsLineBound(what);
    m_wordBoundary = hasWordBoundary(what);
    auto reOptions =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        reOptions |= QRegularExpression::CaseInsensitiveOption;
    m_re = QRegularExpression(pattern, reOptions);
    if (!m_re.isValid())
        m_error = u"Invalid regular expression \"%1\": %2"_s.arg(what, m_re.errorString());
    else
        m_re.optimize();
}

namespace {

constexpr auto NoCheck = QRegularExpression::DontCheckSubjectStringMatchOption;

// Plain text: where a search text of `m` characters begins, found piece by piece.
class PlainSearch {
public:
    PlainSearch(const Pieces& pieces, const QString& what, Options options,
                const TextControl::CaseInsensitiveMatcher* matcher)
        : m_p(pieces), m_what(what), m_m(what.size()),
          m_cs(options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
          m_wholeWord(options.wholeWord), m_matcher(matcher) {}

    // The first whole-word-checked match that begins in [from, before), within [lo, hi).
    qsizetype next(qsizetype from, qsizetype before, qsizetype lo, qsizetype hi) const {
        for (;;) {
            const qsizetype at = forward(from, std::min(before, hi - m_m + 1));
            if (at < 0 || fits(at, lo, hi))
                return at;
            from = at + 1;
        }
    }
    qsizetype previous(qsizetype before, qsizetype from) const {
        for (;;) {
            const qsizetype at = backward(before, from);
            if (at < 0 || fits(at, 0, m_p.size()))
                return at;
            before = at;
        }
    }
    bool isAt(qsizetype start) const {
        if (start < 0 || start + m_m > m_p.size())
            return false;
        return QStringView(m_p.mid(start, m_m)).compare(m_what, m_cs) == 0 &&
               fits(start, 0, m_p.size());
    }
    qsizetype length() const { return m_m; }

private:
    bool fits(qsizetype at, qsizetype lo, qsizetype hi) const {
        if (!m_wholeWord)
            return true;
        return (at == lo || !isWordCharacter(m_p.before(at))) &&
               (at + m_m == hi || !isWordCharacter(m_p.after(at + m_m))) &&
               isClusterEdge(m_p, lo, hi, at) && isClusterEdge(m_p, lo, hi, at + m_m);
    }
    qsizetype find(QStringView v, qsizetype from) const {
        return m_matcher ? m_matcher->indexIn(v, from) : v.indexOf(m_what, from, m_cs);
    }
    // The last match in `v` that begins at or before `last`.
    qsizetype findLast(QStringView v, qsizetype last) const {
        return v.lastIndexOf(m_what, last, m_cs);
    }

    // The first occurrence that begins in [from, before): first inside each piece, then across
    // its end into the next.
    qsizetype forward(qsizetype from, qsizetype before) const {
        before = std::min(before, m_p.size() - m_m + 1);
        if (from >= before)
            return -1;
        for (qsizetype i = m_p.pieceAt(from); i < m_p.count(); ++i) {
            const qsizetype off = m_p.offset(i);
            const qsizetype len = m_p.view(i).size();
            if (off >= before)
                break;
            const qsizetype localFrom = std::max<qsizetype>(0, from - off);
            const qsizetype end = std::min(len, before - off + m_m - 1);
            if (end - localFrom >= m_m) {
                const qsizetype inside = find(m_p.view(i).first(end), localFrom);
                if (inside >= 0)
                    return off + inside;
            }
            const qsizetype crossFrom = std::max(from, off + len - m_m + 1);
            const qsizetype crossEnd = std::min(off + len, before);
            if (i + 1 < m_p.count() && crossFrom < crossEnd) {
                const QString w = m_p.mid(crossFrom, crossEnd - crossFrom + m_m - 1);
                const qsizetype cross = find(w, 0);
                if (cross >= 0 && cross < crossEnd - crossFrom)
                    return crossFrom + cross;
            }
        }
        return -1;
    }
    // The last occurrence that begins in [from, before): across each piece's end first, then
    // inside it.
    qsizetype backward(qsizetype before, qsizetype from) const {
        const qsizetype last = std::min(before - 1, m_p.size() - m_m);
        from = std::max<qsizetype>(from, 0);
        if (last < from)
            return -1;
        for (qsizetype i = m_p.pieceAt(last); i >= 0; --i) {
            const qsizetype off = m_p.offset(i);
            const qsizetype len = m_p.view(i).size();
            const qsizetype crossFrom = std::max({off, off + len - m_m + 1, from});
            const qsizetype crossEnd = std::min(off + len - 1, last);
            if (i + 1 < m_p.count() && crossFrom <= crossEnd) {
                const QString w = m_p.mid(crossFrom, crossEnd - crossFrom + m_m);
                const qsizetype cross = findLast(w, crossEnd - crossFrom);
                if (cross >= 0)
                    return crossFrom + cross;
            }
            // Only the part from `from` on is searched.
            const qsizetype skip = std::max<qsizetype>(0, from - off);
            const qsizetype insideLast = std::min(last - off, len - m_m) - skip;
            if (insideLast >= 0) {
                const qsizetype inside = findLast(m_p.view(i).sliced(skip), insideLast);
                if (inside >= 0)
                    return off + skip + inside;
            }
            if (off <= from)
                break;
        }
        return -1;
    }

    const Pieces& m_p;
    const QString& m_what;
    qsizetype m_m;
    Qt::CaseSensitivity m_cs;
    bool m_wholeWord;
    const TextControl::CaseInsensitiveMatcher* m_matcher; // null for Match Case
};

Result found(qsizetype start, qsizetype length) {
    return {Outcome::Found, {start, length}};
}

Result found(const QRegularExpressionMatch& m, qsizetype offset = 0) {
    return found(offset + m.capturedStart(), m.capturedLength());
}

bool isBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// A regular expression over one string, by the rule every search with one follows:
// - a search never begins inside a surrogate pair, nor between the CR and the LF of a line
//   break: it begins after them;
// - no empty match lies between CR and LF, nor after a line break that ends the string;
// - with Whole Word, a match with a letter, digit or underscore beside it is passed over and
//   the search goes on one character after its start;
// - with Whole Word or a word boundary in the pattern, so is a match that begins or ends inside
//   a character as the user sees it (before a combining accent), where PCRE2 sees a boundary.
// A match that is not empty may begin at the LF of a CR LF (`\n` does): a search from before
// the break reaches it.
class RegexSearch {
public:
    RegexSearch(const QRegularExpression& re, const QString& subject, bool wholeWord,
                bool wordBoundary)
        : m_re(re), m_s(subject), m_wholeWord(wholeWord),
          m_clusterEdges(wholeWord || wordBoundary) {}

    // The first match that begins at `from` or later; invalid when the engine gave up.
    QRegularExpressionMatch first(qsizetype from) const {
        while (from <= m_s.size()) {
            const QRegularExpressionMatch m =
                m_re.match(m_s, startAt(from), QRegularExpression::NormalMatch, NoCheck);
            if (!m.isValid() || !m.hasMatch() || fits(m))
                return m;
            from = m.capturedStart() + 1;
        }
        return {};
    }

    // The match a search makes that begins exactly at `start`, if one does.
    QRegularExpressionMatch at(qsizetype start) const {
        if (start < 0 || start > m_s.size())
            return {};
        if (insideBreak(start)) {
            // Only a search from before the CR reaches the LF, and only when nothing matches at
            // the CR: after any match there (even one passed over) it goes on past the LF.
            const QRegularExpressionMatch cr = anchored(start - 1);
            if (!cr.isValid())
                return cr;
            if (cr.hasMatch())
                return {};
        } else if (startAt(start) != start) {
            return {}; // inside a surrogate pair
        }
        const QRegularExpressionMatch m = anchored(start);
        if (!m.isValid() || !m.hasMatch() || fits(m))
            return m;
        return {};
    }

    // Every match from `from` on, left to right, each search going on at the end of the match
    // before it (one character further after an empty one), as Replace All replaces them.
    // `visit` returns false to stop, which gives Cancelled.
    template <class Visit>
    Outcome each(qsizetype from, Visit&& visit) const {
        bool any = false;
        while (from <= m_s.size()) {
            const QRegularExpressionMatch m = first(from);
            if (!m.isValid())
                return Outcome::TooComplex;
            if (!m.hasMatch())
                break;
            any = true;
            if (!visit(m))
                return Outcome::Cancelled;
            from = m.capturedEnd() + (m.capturedLength() == 0 ? 1 : 0);
        }
        return any ? Outcome::Found : Outcome::NotFound;
    }

    // The last match of that sequence (from the string's start) that begins in [from, before).
    // When the pattern cannot match a line break, no match runs over a line's start, so the
    // sequence from there makes the same matches: it is run from the start of a line a little
    // before `before`, then from earlier lines while nothing is found.
    // `progress` hears how far the sequence has come now and then, and returns false to stop.
    Result last(qsizetype before, qsizetype from, bool lineBound,
                const std::function<bool(qint64, qint64)>& progress) const {
        qsizetype limit = before;
        qsizetype window = 256;
        qsizetype seen = 0;
        for (qsizetype lo = lineBound ? lineStart(std::max(from, before - window)) : 0;;) {
            Result last;
            bool stopped = false;
            const Outcome o = each(lo, [&](const QRegularExpressionMatch& m) {
                if (m.capturedStart() >= limit)
                    return false;
                if (m.capturedStart() >= from)
                    last = found(m);
                if (progress && ++seen % 4096 == 0 && !progress(m.capturedStart(), before)) {
                    stopped = true;
                    return false;
                }
                return true;
            });
            if (stopped)
                return {Outcome::Cancelled, {}};
            if (o == Outcome::TooComplex)
                return {Outcome::TooComplex, {}};
            if (last.outcome == Outcome::Found || lo <= from)
                return last;
            limit = lo;
            window *= 2;
            lo = lineStart(std::max(from, lo - window));
        }
    }

private:
    bool insideBreak(qsizetype pos) const {
        return pos > 0 && pos < m_s.size() && m_s[pos] == u'\n' && m_s[pos - 1] == u'\r';
    }
    qsizetype startAt(qsizetype pos) const {
        if (insideBreak(pos) ||
            (pos > 0 && pos < m_s.size() && m_s[pos].isLowSurrogate() &&
             m_s[pos - 1].isHighSurrogate()))
            return pos + 1;
        return pos;
    }
    // The start of the line that holds `pos`; a position inside a CR LF belongs to its line.
    qsizetype lineStart(qsizetype pos) const {
        if (insideBreak(pos))
            --pos;
        while (pos > 0 && !isBreak(m_s[pos - 1]))
            --pos;
        return pos;
    }
    QRegularExpressionMatch anchored(qsizetype start) const {
        return m_re.match(m_s, start, QRegularExpression::NormalMatch,
                          NoCheck | QRegularExpression::AnchorAtOffsetMatchOption);
    }
    bool fits(const QRegularExpressionMatch& m) const {
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        if (start == end &&
            (insideBreak(start) || (start == m_s.size() && start > 0 && isBreak(m_s[start - 1]))))
            return false;
        if (m_wholeWord && (isWordCharacter(before(start)) || isWordCharacter(after(end))))
            return false;
        return !m_clusterEdges ||
               (isClusterEdge(m_s, 0, m_s.size(), start) && isClusterEdge(m_s, 0, m_s.size(), end));
    }
    char32_t before(qsizetype pos) const {
        if (pos <= 0)
            return 0;
        const QChar c = m_s[pos - 1];
        if (c.isLowSurrogate() && pos >= 2 && m_s[pos - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(m_s[pos - 2], c);
        return c.unicode();
    }
    char32_t after(qsizetype pos) const {
        if (pos >= m_s.size())
            return 0;
        const QChar c = m_s[pos];
        if (c.isHighSurrogate() && pos + 1 < m_s.size() && m_s[pos + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_s[pos + 1]);
        return c.unicode();
    }

    const QRegularExpression& m_re;
    const QString& m_s;
    bool m_wholeWord;
    bool m_clusterEdges;
};

} // namespace


Result Pattern::next(const TextControl::TextSnapshot& text, qsizetype from,
                     qsizetype before) const {
    if (before < 0 || before > text.size())
        before = text.size() + 1;
    if (!isUsable() || from < 0 || from >= before)
        return {};
    if (!m_options.regularExpression) {
        const Pieces pieces(text);
        const PlainSearch plain(pieces, m_what, m_options, m_matcher.get());
        const qsizetype at = plain.next(from, before, 0, pieces.size());
        return at < 0 ? Result{} : found(at, plain.length());
    }
    if (from > text.size())
        return {};
    const QString subject = Subject(text, 0, text.size());
    const QRegularExpressionMatch m =
        RegexSearch(m_re, subject, m_options.wholeWord, m_wordBoundary).first(from);
    if (!m.isValid())
        return {Outcome::TooComplex, {}};
    if (!m.hasMatch() || m.capturedStart() >= before)
        return {};
    return found(m);
}

Result Pattern::previous(const TextControl::TextSnapshot& text, qsizetype before,
                         qsizetype from,
                         const std::function<bool(qint64, qint64)>& progress) const {
    before = std::min(before, text.size() + 1);
    from = std::max<qsizetype>(from, 0);
    if (!isUsable() || before <= from)
        return {};
    if (!m_options.regularExpression) {
        const Pieces pieces(text);
        const PlainSearch plain(pieces, m_what, m_options, m_matcher.get());
        const qsizetype at = plain.previous(before, from);
        return at < 0 ? Result{} : found(at, plain.length());
    }
    const QString subject = Subject(text, 0, text.size());
    return RegexSearch(m_re, subject, m_options.wholeWord, m_wordBoundary)
        .last(before, from, m_lineBound, progress);
}

qsizetype Pattern::goOnFrom(const TextControl::TextSnapshot& text, qsizetype start,
                           qsizetype length) const {
    const Result r = at(text, start);
    const bool isMatch = r.outcome == Outcome::Found && r.match.length == length;
    return isMatch ? start + 1 : start + length;
}

Result Pattern::nextAfterSelection(const TextControl::TextSnapshot& text, qsizetype start,
                                   qsizetype length) const {
    if (!isUsable())
        return {};
    if (!m_options.regularExpression)
        return next(text, goOnFrom(text, start, length));
    // The text as one string once, for both.
    const QString subject = Subject(text, 0, text.size());
    const RegexSearch search(m_re, subject, m_options.wholeWord, m_wordBoundary);
    const QRegularExpressionMatch here = search.at(start);
    if (!here.isValid())
        return {Outcome::TooComplex, {}};
    const bool isMatch = here.hasMatch() && here.capturedLength() == length;
    const QRegularExpressionMatch m = search.first(isMatch ? start + 1 : start + length);
    if (!m.isValid())
        return {Outcome::TooComplex, {}};
    return m.hasMatch() ? found(m) : Result{};
}

Result Pattern::at(const TextControl::TextSnapshot& text, qsizetype start) const {
    if (!isUsable() || start < 0 || start > text.size())
        return {};
    if (!m_options.regularExpression) {
        const Pieces pieces(text);
        const PlainSearch plain(pieces, m_what, m_options, m_matcher.get());
        return plain.isAt(start) ? found(start, plain.length()) : Result{};
    }
    const QString subject = Subject(text, 0, text.size());
    const QRegularExpressionMatch m =
        RegexSearch(m_re, subject, m_options.wholeWord, m_wordBoundary).at(start);
    if (!m.isValid())
        return {Outcome::TooComplex, {}};
    return m.hasMatch() ? found(m) : Result{};
}

std::optional<QString> Pattern::replacementAt(const TextControl::TextSnapshot& text,
                                              qsizetype start, qsizetype length,
                                              const QString& with) const {
    if (!isUsable() || start < 0 || start > text.size())
        return std::nullopt;
    if (!m_options.regularExpression) {
        if (length != m_what.size() || at(text, start).outcome != Outcome::Found)
            return std::nullopt;
        return with;
    }
    const QString subject = Subject(text, 0, text.size());
    const QRegularExpressionMatch m =
        RegexSearch(m_re, subject, m_options.wholeWord, m_wordBoundary).at(start);
    if (!m.hasMatch() || m.capturedLength() != length)
        return std::nullopt;
    return replacement(with, &m);
}

Outcome Pattern::every(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to,
                       const Visit& visit) const {
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    if (!isUsable())
        return Outcome::NotFound;
    bool any = false;
    if (!m_options.regularExpression) {
        const Pieces pieces(text);
        const PlainSearch plain(pieces, m_what, m_options, m_matcher.get());
        for (qsizetype pos = from;;) {
            const qsizetype at = plain.next(pos, to, from, to);
            if (at < 0)
                return any ? Outcome::Found : Outcome::NotFound;
            any = true;
            if (!visit({at, plain.length()}, nullptr))
                return Outcome::Cancelled;
            pos = at + plain.length();
        }
    }
    return everyIn(Subject(text, from, to), from, visit);
}

Outcome Pattern::everyIn(const QString& subject, qsizetype offset, const Visit& visit) const {
    return RegexSearch(m_re, subject, m_options.wholeWord, m_wordBoundary)
        .each(0, [&](const QRegularExpressionMatch& m) {
            return visit({offset + m.capturedStart(), m.capturedLength()}, &m);
        });
}

Outcome Pattern::startingIn(const TextControl::TextSnapshot& text, qsizetype from, qsizetype to,
                            const Visit& visit) const {
    if (!isUsable() || m_options.regularExpression)
        return Outcome::NotFound;
    const Pieces pieces(text);
    const PlainSearch plain(pieces, m_what, m_options, m_matcher.get());
    bool any = false;
    for (qsizetype pos = std::max<qsizetype>(from, 0);;) {
        const qsizetype at = plain.next(pos, to, 0, pieces.size());
        if (at < 0)
            return any ? Outcome::Found : Outcome::NotFound;
        any = true;
        if (!visit({at, plain.length()}, nullptr))
            return Outcome::Cancelled;
        pos = at + plain.length();
    }
}

Pattern::Replaced Pattern::replaceEvery(const TextControl::TextSnapshot& text, qsizetype from,
                                        qsizetype to, const QString& with, qsizetype maxLength,
                                        const std::function<bool(qint64, qint64)>& progress) const {
    Replaced r;
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    const Pieces pieces(text);
    // A regular expression sees the range as one string; the replaced text is read from there.
    const QString subject = m_options.regularExpression ? Subject(text, from, to) : QString();
    const auto appendRange = [&](QString& out, qsizetype pos, qsizetype n) {
        if (m_options.regularExpression)
            out.append(QStringView(subject).sliced(pos - from, n));
        else
            pieces.appendTo(out, pos, n);
    };
    QString out;
    out.reserve(text.size());
    pieces.appendTo(out, 0, from);
    qsizetype copied = from; // the text before it is in `out`
    const Visit visit = [&](const Match& m, const QRegularExpressionMatch* g) {
        appendRange(out, copied, m.start - copied);
        if (g)
            appendReplacement(out, with, *g);
        else
            out.append(with);
        copied = m.start + m.length;
        ++r.count;
        if (out.size() + (text.size() - copied) > maxLength) {
            r.tooLong = true;
            return false;
        }
        return !progress || (r.count % 1024 != 0) || progress(m.start - from, to - from);
    };
    const Outcome outcome = m_options.regularExpression && isUsable()
                                ? everyIn(subject, from, visit)
                                : every(text, from, to, visit);
    if (r.tooLong) {
        r.outcome = Outcome::Found;
        return r;
    }
    r.outcome = outcome;
    if (outcome != Outcome::Found)
        return r;
    appendRange(out, copied, to - copied);
    r.rangeLength = out.size() - from;
    pieces.appendTo(out, to, text.size() - to);
    r.text = std::move(out);
    return r;
}

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads a replacement left to right: its literal parts go to `literal`, each group reference
// (`$` or `\` and digits, all of them naming one group; `${N}`) to `group` with its number and
// how it was written. `\\` and `$$` are a literal `\` and `$`.
template <class Literal, class Group>
void readReplacement(QStringView with, Literal&& literal, Group&& group) {
    const qsizetype n = with.size();
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = with[i];
        if ((c != u'\\' && c != u'$') || i + 1 == n) {
            ++i;
            continue;
        }
        if (with[i + 1] == c) {
            literal(with.sliced(plainFrom, i + 1 - plainFrom));
            i += 2;
            plainFrom = i;
            continue;
        }
        const bool braced = c == u'$' && with[i + 1] == u'{';
        const qsizetype digits = i + (braced ? 2 : 1);
        qsizetype end = digits;
        while (end < n && isAsciiDigit(with[end]))
            ++end;
        if (end == digits || (braced && (end == n || with[end] != u'}'))) {
            ++i;
            continue;
        }
        literal(with.sliced(plainFrom, i - plainFrom));
        bool small = false;
        const int number = with.sliced(digits, end - digits).toInt(&small);
        const qsizetype next = braced ? end + 1 : end;
        group(small ? number : std::numeric_limits<int>::max(), with.sliced(i, next - i));
        i = next;
        plainFrom = i;
    }
    literal(with.sliced(plainFrom));
}

QString groupsWord(int n) {
    if (n == 0)
        return u"no groups"_s;
    return n == 1 ? u"1 group"_s : u"%1 groups"_s.arg(n);
}

} // namespace

void Pattern::appendReplacement(QString& out, const QString& with,
                                const QRegularExpressionMatch& groups) const {
    readReplacement(
        with, [&](QStringView part) { out.append(part); },
        [&](int group, QStringView) { out.append(groups.capturedView(group)); });
}

QString Pattern::replacement(const QString& with, const QRegularExpressionMatch* groups) const {
    if (!groups)
        return with;
    QString out;
    out.reserve(with.size());
    appendReplacement(out, with, *groups);
    return out;
}

QString Pattern::replacementError(const QString& with) const {
    if (!m_options.regularExpression || !m_error.isEmpty())
        return {};
    const int groups = m_re.captureCount();
    QString error;
    readReplacement(with, [](QStringView) {}, [&](int group, QStringView written) {
        if (group <= groups || !error.isEmpty())
            return;
        const bool braced = written.startsWith(u"${");
        const QStringView digits = braced ? written.sliced(2).chopped(1) : written.sliced(1);
        error = u"The replacement's \"%1\" refers to group %2, but the regular expression has "
                u"%3."_s.arg(written.toString(), digits.toString(), groupsWord(groups));
        // `$10` with one group: a group with a digit after it is written with braces.
        for (qsizetype k = braced ? 0 : digits.size() - 1; k >= 1; --k) {
            const int prefix = digits.first(k).toInt();
            if (prefix <= groups) {
                error += u" For group %1 followed by \"%2\", write ${%1}%2."_s.arg(prefix).arg(
                    digits.sliced(k).toString());
                break;
            }
        }
    });
    return error;
}

} // namespace Search

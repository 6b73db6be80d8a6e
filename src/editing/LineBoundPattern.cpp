#include "editing/LineBoundPattern.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace Search {
namespace {

bool isBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

bool isAsciiLetterOrDigit(QChar c) {
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// After a backslash outside a class: the escapes that match neither CR nor LF (classes that
// exclude them, assertions, and characters other than those two).
bool escapeIsLineBound(QChar e, QChar next) {
    if (!isAsciiLetterOrDigit(e))
        return !isBreak(e); // an escaped sign is that sign
    if (e >= u'1' && e <= u'9')
        return !next.isDigit(); // a back reference; `\12` may be an octal code
    if (e == u'N')
        return next != u'{'; // `\N{U+...}` names a character
    return u"wdSbBAzZGKhVtfaeEgk"_s.contains(e);
}

// A class from its `[` at `i`; `i` is left on its `]`.
bool classIsLineBound(const QString& p, qsizetype& i) {
    const qsizetype n = p.size();
    qsizetype j = i + 1;
    if (j < n && p[j] == u'^')
        return false; // everything but a few: CR and LF among them
    int previous = -1; // the last single character, while it can begin a range
    bool rangeOpen = false;
    for (bool first = true; j < n; ++j, first = false) {
        const QChar c = p[j];
        int single = -1;
        if (c == u']' && !first) {
            if (rangeOpen)
                return false; // `a-]`: the `-` is literal, but leave such to the full search
            i = j;
            return true;
        }
        if (c == u'[' && j + 1 < n && p[j + 1] == u':') {
            const qsizetype end = p.indexOf(u":]"_s, j + 2);
            if (end < 0)
                return false;
            static const QStringList lineBound{u"alpha"_s, u"alnum"_s, u"digit"_s, u"lower"_s,
                                               u"upper"_s, u"word"_s,  u"xdigit"_s, u"punct"_s,
                                               u"graph"_s, u"print"_s, u"blank"_s};
            if (!lineBound.contains(p.mid(j + 2, end - j - 2)))
                return false;
            j = end + 1;
        } else if (c == u'\\') {
            if (j + 1 >= n)
                return false;
            const QChar e = p[++j];
            if (!isAsciiLetterOrDigit(e)) {
                if (isBreak(e))
                    return false;
                single = e.unicode();
            } else if (const qsizetype k = u"tfaeb"_s.indexOf(e); k >= 0) {
                static constexpr int codes[] = {0x09, 0x0C, 0x07, 0x1B, 0x08};
                single = codes[k];
            } else if (!u"wdShV"_s.contains(e)) {
                return false;
            }
        } else if (c == u'-' && previous >= 0 && !rangeOpen && j + 1 < n && p[j + 1] != u']') {
            rangeOpen = true;
            continue;
        } else {
            if (isBreak(c))
                return false;
            single = c.unicode();
        }
        if (rangeOpen) {
            if (single < 0 || (previous <= u'\r' && single >= u'\n'))
                return false;
            rangeOpen = false;
            previous = -1;
        } else {
            previous = single;
        }
    }
    return false; // unterminated: not a valid pattern anyway
}

} // namespace

bool IsLineBound(const QString& p) {
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (isBreak(c))
            return false;
        if (c == u'\\') {
            if (i + 1 >= n)
                return false;
            const QChar e = p[++i];
            if (e == u'Q') { // literal up to `\E`
                const qsizetype end = p.indexOf(u"\\E"_s, i + 1);
                const QStringView quoted = QStringView(p).sliced(i + 1, (end < 0 ? n : end) - i - 1);
                if (quoted.contains(u'\r') || quoted.contains(u'\n'))
                    return false;
                i = end < 0 ? n : end + 1;
                continue;
            }
            if (!escapeIsLineBound(e, i + 1 < n ? p[i + 1] : QChar()))
                return false;
        } else if (c == u'[') {
            if (!classIsLineBound(p, i))
                return false;
        } else if (c == u'(' && i + 1 < n && p[i + 1] == u'*') {
            return false; // a verb may change what a line break is
        } else if (c == u'(' && i + 1 < n && p[i + 1] == u'?') {
            if (i + 2 < n && p[i + 2] == u'#')
                return false; // a comment: its text is not read here
            // Options: `(?s)` lets `.` match a line break.
            qsizetype j = i + 2;
            bool dotAll = false;
            while (j < n && (isAsciiLetterOrDigit(p[j]) || p[j] == u'-' || p[j] == u'^')) {
                dotAll = dotAll || p[j] == u's';
                ++j;
            }
            if (dotAll && j < n && (p[j] == u')' || p[j] == u':'))
                return false;
        }
    }
    return true;
}

} // namespace Search

#include "editing/LineBoundPattern.h"
#include "editing/SearchPattern.h"
#include "textbox/TextBuffer.h"
#include "support/TestMain.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Search::Options;
using Search::Outcome;
using Search::Pattern;

namespace {

// The text held in one piece, or in one piece per character, so that every match runs across
// the pieces' ends.
TextControl::TextSnapshot snapshot(const QString& text, bool inPieces) {
    if (!inPieces)
        return TextControl::TextSnapshot(text);
    TextControl::TextBuffer b;
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        b.replace(0, 0, QString(text[i])); // each before the last: a piece of its own
    return b.snapshot();
}

Options opts(const QString& flags) {
    return {flags.contains(u'c'), flags.contains(u'w'), flags.contains(u'r')};
}

// The matches as "start+length" words.
QString every(const Pattern& p, const TextControl::TextSnapshot& t, qsizetype from, qsizetype to,
              Outcome* outcome = nullptr) {
    QStringList found;
    const Outcome o = p.every(t, from, to, [&](const Search::Match& m, auto) {
        found << u"%1+%2"_s.arg(m.start).arg(m.length);
        return true;
    });
    if (outcome)
        *outcome = o;
    return found.join(u' ');
}

void addPieceRows(const char* name, const std::function<void(QTestData&)>& row) {
    for (bool inPieces : {false, true}) {
        QTestData& d = QTest::newRow(
            (QByteArray(name) + (inPieces ? " (in pieces)" : "")).constData());
        d << inPieces;
        row(d);
    }
}

} // namespace

class TestSearchPattern : public QObject {
    Q_OBJECT

private slots:
    // Flags: c Match Case, w Whole Word, r Regular Expression.
    void nextAndPrevious_data() {
        QTest::addColumn<bool>("inPieces");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("all"); // every match start and length, left to right
        const auto row = [](const char* name, QString text, QString what, QString flags,
                            QString all) {
            addPieceRows(name, [&](QTestData& d) { d << text << what << flags << all; });
        };
        row("case ignored", u"Fox fox FOX"_s, u"fox"_s, u""_s, u"0+3 4+3 8+3"_s);
        row("Match Case", u"Fox fox FOX"_s, u"fox"_s, u"c"_s, u"4+3"_s);
        row("whole word: text edges", u"foo foobar foo"_s, u"foo"_s, u"w"_s, u"0+3 11+3"_s);
        row("whole word: line edges of every kind", u"foo\r\nfoo\rfoo\nfoo"_s, u"foo"_s, u"w"_s,
            u"0+3 5+3 9+3 13+3"_s);
        row("whole word: digit, underscore and a letter beyond ASCII are word characters",
            u"1foo foo_ \u00e9foo (foo)"_s, u"foo"_s, u"w"_s, u"16+3"_s);
        row("whole word: a letter beyond the BMP", u"\U0001D400foo foo"_s, u"foo"_s, u"w"_s,
            u"6+3"_s);
        row("whole word skips a part and finds the word after it", u"foofoo foo"_s, u"foo"_s,
            u"w"_s, u"7+3"_s);
        // A combining accent belongs to the letter before it: the word goes on through it.
        row("whole word: not the letters of an accented word", u"cafe\u0301 cafe"_s, u"cafe"_s,
            u"w"_s, u"6+4"_s);
        row("whole word: the accented word whole", u"cafe\u0301 cafe"_s, u"cafe\u0301"_s, u"w"_s,
            u"0+5"_s);
        row("whole word: not a word before a skin tone", u"x\U0001F44D\U0001F3FD x\U0001F44D"_s,
            u"x\U0001F44D"_s, u"w"_s, u"6+3"_s);
        row("regex whole word: not the letters of an accented word", u"cafe\u0301 cafe"_s,
            u"caf\\w"_s, u"rw"_s, u"6+4"_s);
        row("regex \\b never ends a word inside a cluster", u"cafe\u0301 cafe"_s, u"\\w+\\b"_s,
            u"r"_s, u"6+4"_s);
        row("whole word: an accent is part of the word it follows", u"e\u0301x x"_s, u"x"_s, u"w"_s,
            u"4+1"_s);
        row("without Whole Word the letters are found as typed", u"cafe\u0301"_s, u"cafe"_s, u""_s,
            u"0+4"_s);
        row("a regex without \\b too", u"cafe\u0301"_s, u"cafe"_s, u"r"_s, u"0+4"_s);
        row("a search text holding a line break", u"a\r\nb a\nb"_s, u"a\r\nb"_s, u""_s, u"0+4"_s);
        row("regex across a line end", u"xa\r\nb"_s, u"a\\r\\nb"_s, u"r"_s, u"1+4"_s);
        row("regex \\b and \\w", u"a fox foxes outfox"_s, u"\\bfox\\w*"_s, u"r"_s,
            u"2+3 6+5"_s);
        row("regex case ignored by default", u"Fox"_s, u"f.x"_s, u"r"_s, u"0+3"_s);
        row("regex Match Case", u"Fox fox"_s, u"f.x"_s, u"rc"_s, u"4+3"_s);
        row("regex whole word", u"cat cats scat cat"_s, u"cats?"_s, u"rw"_s, u"0+3 4+4 14+3"_s);
        row("^ after CR LF, CR and LF, never between CR and LF", u"a\r\nb\rc\nd"_s, u"^"_s,
            u"r"_s, u"0+0 3+0 5+0 7+0"_s);
        row("$ before CR LF, CR and LF", u"a\r\nb\rc\nd"_s, u"$"_s, u"r"_s,
            u"1+0 4+0 6+0 8+0"_s);
        row("a whole line", u"one\r\ntwo\rthree"_s, u"^t.*$"_s, u"r"_s, u"5+3 9+5"_s);
        row(". matches neither CR nor LF", u"a\rb a\nb a-b"_s, u"a.b"_s, u"r"_s, u"8+3"_s);
        row("empty matches do not loop", u"axxb"_s, u"x*"_s, u"r"_s, u"0+0 1+2 3+0 4+0"_s);
        // PCRE2's rule: `^` does not match after a break that ends the text.
        row("empty lines, the empty last line not among them", u"\r\n\r\n"_s, u"^$"_s, u"r"_s,
            u"0+0 2+0"_s);
        row("empty matches between surrogate pairs", u"\U0001F600\U0001F600"_s, u"x*"_s,
            u"r"_s, u"0+0 2+0 4+0"_s);
        row("lone surrogates in the text", QStringView(u"\xD800x\xDC00x").toString(), u"x"_s, u"r"_s,
            u"1+1 3+1"_s);
        row("no match", u"abc"_s, u"d"_s, u"r"_s, QString());
        // Line breaks: no search begins inside a CR LF, no empty match lies there or after the
        // break that ends the text; a match that is not empty lies where the pattern says.
        row("$ in CR LF text: none after the final break", u"ab\r\nab\r\n"_s, u"$"_s, u"r"_s,
            u"2+0 6+0"_s);
        row("$ after a lone CR and a lone LF", u"a\rb\nc\r"_s, u"$"_s, u"r"_s,
            u"1+0 3+0 5+0"_s);
        row("x*: none inside CR LF nor after the final break", u"aaa\r\n"_s, u"x*"_s, u"r"_s,
            u"0+0 1+0 2+0 3+0"_s);
        row(".* and the empty matches at line ends", u"ab\r\ncd\r\n"_s, u".*"_s, u"r"_s,
            u"0+2 2+0 4+2 6+0"_s);
        row("lookbehind: no empty match between CR and LF", u"a\r\nb\rc"_s, u"(?<=\\r)"_s,
            u"r"_s, u"5+0"_s);
        row("\\n is the LF of a CR LF and a lone LF", u"a\r\nb\nc\rd"_s, u"\\n"_s, u"r"_s,
            u"2+1 4+1"_s);
        row("\\r is the CR of a CR LF and a lone CR", u"a\r\nb\rc\nd"_s, u"\\r"_s, u"r"_s,
            u"1+1 4+1"_s);
        row("\\R is each break whole", u"a\r\nb\rc\nd"_s, u"\\R"_s, u"r"_s,
            u"1+2 4+1 6+1"_s);
        row("[\\r\\n]: a CR LF once, at its CR", u"a\r\nb\nc"_s, u"[\\r\\n]"_s, u"r"_s,
            u"1+1 4+1"_s);
        // Whole Word compiles the pattern as typed and passes over a match with a word
        // character beside it.
        row("regex whole word: \\Q as typed", u"a.b xa.b a.bc a.b"_s, u"\\Qa.b"_s, u"rw"_s,
            u"0+3 14+3"_s);
        row("regex whole word: an (?x) comment", u"a ab ba a"_s, u"(?x)a#c"_s, u"rw"_s,
            u"0+1 8+1"_s);
        row("regex whole word: verbs", u"b ab a b"_s, u"a(*SKIP)(*FAIL)|b"_s, u"rw"_s,
            u"0+1 7+1"_s);
        row("regex whole word: a match passed over is not made longer", u"ab a"_s, u"a|ab"_s,
            u"rw"_s, u"3+1"_s);
        row("regex: the forward matches, also backwards", u"foo1 foo2 foo3"_s, u"o+\\d"_s,
            u"r"_s, u"1+3 6+3 11+3"_s);
    }
    void nextAndPrevious() {
        QFETCH(bool, inPieces);
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QFETCH(QString, all);
        const Pattern p(what, opts(flags));
        QVERIFY2(p.isUsable(), qPrintable(p.error()));
        const TextControl::TextSnapshot t = snapshot(text, inPieces);
        QCOMPARE(every(p, t, 0, t.size()), all);

        // Forwards from one after each match's start, backwards from each match's start: the
        // searches step through the same matches (overlapping ones between them are skipped
        // neither way in the plain rows, which have none).
        const QStringList matches = all.split(u' ', Qt::SkipEmptyParts);
        QStringList forwards, backwards;
        for (qsizetype from = 0;;) {
            const Search::Result r = p.next(t, from);
            if (r.outcome != Outcome::Found)
                break;
            forwards << u"%1+%2"_s.arg(r.match.start).arg(r.match.length);
            from = r.match.start + std::max<qsizetype>(r.match.length, 1);
        }
        for (qsizetype before = t.size() + 1;;) {
            const Search::Result r = p.previous(t, before);
            if (r.outcome != Outcome::Found)
                break;
            backwards.prepend(u"%1+%2"_s.arg(r.match.start).arg(r.match.length));
            before = r.match.start;
        }
        if (!all.contains(u"+0"_s)) { // empty matches step one character at a time instead
            QCOMPARE(forwards, matches);
            QCOMPARE(backwards, matches);
        }
        for (const QString& m : matches) {
            const qsizetype start = m.section(u'+', 0, 0).toLongLong();
            QCOMPARE(p.at(t, start).outcome, Outcome::Found);
            QCOMPARE(p.at(t, start).match.length, m.section(u'+', 1, 1).toLongLong());
        }
    }

    // Find Previous takes the last of the matches a forward search from the text's start makes
    // before it; a pattern that cannot match a line break is searched from a line's start
    // instead, which must give the same.
    void previousIsTheLastForwardMatch_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("lineBound");
        QTest::newRow("o+\\d") << u"o+\\d"_s << true;
        QTest::newRow("\\w+") << u"\\w+"_s << true;
        QTest::newRow("$") << u"$"_s << true;
        QTest::newRow("x*") << u"x*"_s << true;
        QTest::newRow("\\b\\w{2}") << u"\\b\\w{2}"_s << true;
        QTest::newRow("\\s+") << u"\\s+"_s << false;
        QTest::newRow("[^o]{3}") << u"[^o]{3}"_s << false;
        QTest::newRow("o\\d|\\R") << u"o\\d|\\R"_s << false;
    }
    void previousIsTheLastForwardMatch() {
        QFETCH(QString, what);
        QFETCH(bool, lineBound);
        QCOMPARE(Search::IsLineBound(what), lineBound);
        QString text;
        const QStringList breaks{u"\r\n"_s, u"\r"_s, u"\n"_s, u"\r\n\r\n"_s};
        // Short lines, and now and then a match longer than the first window searched.
        for (int i = 0; text.size() < 2500; ++i)
            text += QString(i % 7 + (i % 40 == 39 ? 400 : 0), u'o') + QString::number(i % 10) +
                    u" foo"_s + breaks[i % breaks.size()];
        const TextControl::TextSnapshot t(text);
        const Pattern p(what, opts(u"r"_s));
        std::vector<Search::Match> all;
        p.every(t, 0, t.size(), [&](const Search::Match& m, auto) {
            all.push_back(m);
            return true;
        });
        auto last = all.cbegin();
        for (qsizetype before = 0; before <= t.size() + 1; ++before) {
            while (last != all.cend() && last->start < before)
                ++last;
            const Search::Result r = p.previous(t, before);
            if (last == all.cbegin()) {
                QCOMPARE(r.outcome, Outcome::NotFound);
                continue;
            }
            QCOMPARE(r.outcome, Outcome::Found);
            QCOMPARE(u"%1+%2"_s.arg(r.match.start).arg(r.match.length),
                     u"%1+%2"_s.arg(std::prev(last)->start).arg(std::prev(last)->length));
        }
    }

    // Told from the pattern alone, erring towards "may match a line break".
    void lineBound_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("lineBound");
        QTest::newRow("letters, classes, assertions")
            << u"^\\bfo+\\w*\\d\\S.\\N[a-z[:alpha:]\\t]\\h\\V$"_s << true;
        QTest::newRow("escaped signs, groups, back references, options")
            << u"(?i)(?<w>\\.)\\1\\k<w>(?:\\(x\\))+"_s << true;
        QTest::newRow("a quoted part") << u"\\Qa\\n.b\\E"_s << true;
        QTest::newRow("a range short of the breaks") << u"[ -~]"_s << true;
        for (const char16_t* what : {u"\\n", u"\\r", u"\\R", u"\\s", u"\\v", u"\\W", u"\\D",
                                     u"\\H", u"\\X", u"\\C", u"\\x0a", u"\\x{d}", u"\\012",
                                     u"\\cJ", u"\\o{12}", u"\\N{U+0A}", u"\\p{Cc}", u"\\P{L}",
                                     u"[^a]", u"[\\s]", u"[\\t-z]", u"[\\x00-z]", u"[\\n]",
                                     u"[[:space:]]", u"[[:cntrl:]]", u"(?s).", u"(?s:.)",
                                     u"(*CR).", u"(?#c)a", u"a\nb", u"\\Qa\nb\\E", u"\\12"})
            QTest::newRow(qPrintable(QStringView(what).toString()))
                << QStringView(what).toString() << false;
    }
    void lineBound() {
        QFETCH(QString, what);
        QFETCH(bool, lineBound);
        QVERIFY(QRegularExpression(what).isValid());
        QCOMPARE(Search::IsLineBound(what), lineBound);
    }

    void overlappingMatchesOneStepApart() {
        // Find Next goes on one character after a match's start, Find Previous before it: each
        // finds every overlapping match in turn, which the count does not.
        const Pattern p(u"aa"_s, {});
        const TextControl::TextSnapshot t(u"aaaa"_s);
        QCOMPARE(p.next(t, 1).match.start, 1);
        QCOMPARE(p.next(t, 3).outcome, Outcome::NotFound);
        QCOMPARE(p.previous(t, 2).match.start, 1);
        QCOMPARE(p.previous(t, 5).match.start, 2);
        QCOMPARE(p.previous(t, 0).outcome, Outcome::NotFound);
        QCOMPARE(p.next(t, 0, 0).outcome, Outcome::NotFound); // nothing begins before 0
    }

    // In Selection: a regular expression sees only the range, and so does Whole Word.
    void rangeBounds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("all");
        QTest::newRow("a match must lie inside")
            << u"ab ab ab"_s << u"ab"_s << u""_s << 1 << 7 << u"3+2"_s;
        QTest::newRow("\\b at the range's start though a letter is before it")
            << u"xfoo"_s << u"\\bfoo"_s << u"r"_s << 1 << 4 << u"1+3"_s;
        QTest::newRow("lookbehind sees nothing before the range")
            << u"xfoo"_s << u"(?<=x)foo"_s << u"r"_s << 1 << 4 << QString();
        QTest::newRow("^ and $ at the range's edges")
            << u"abcd"_s << u"^.|.$"_s << u"r"_s << 1 << 3 << u"1+1 2+1"_s;
        QTest::newRow("whole word at the range's edges")
            << u"xfoox"_s << u"foo"_s << u"w"_s << 1 << 4 << u"1+3"_s;
        QTest::newRow("an empty range") << u"abc"_s << u"b*"_s << u"r"_s << 1 << 1 << u"1+0"_s;
    }
    void rangeBounds() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, flags);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, all);
        const Pattern p(what, opts(flags));
        QCOMPARE(every(p, TextControl::TextSnapshot(text), from, to), all);
    }

    void overlappingMatchesCountLeftToRight() {
        QCOMPARE(every(Pattern(u"aa"_s, {}), snapshot(u"aaaaa"_s, true), 0, 5), u"0+2 2+2"_s);
    }

    void invalidAndTooComplex_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("error");
        QTest::newRow("unclosed group")
            << u"(ab"_s
            << u"Invalid regular expression \"(ab\": missing closing parenthesis (at character 4)"_s;
        QTest::newRow("nothing to repeat")
            << u"*a"_s
            << u"Invalid regular expression \"*a\": quantifier does not follow a repeatable item "
               u"(at character 1)"_s;
        QTest::newRow("a bad escape")
            << u"a\\"_s << u"Invalid regular expression \"a\\\": \\ at end of pattern (at character 3)"_s;
    }
    void invalidAndTooComplex() {
        QFETCH(QString, what);
        QFETCH(QString, error);
        const Pattern bad(what, opts(u"r"_s));
        QVERIFY(!bad.isUsable());
        QCOMPARE(bad.error(), error);
        const TextControl::TextSnapshot t(u"ab (ab *a a\\"_s);
        QCOMPARE(bad.next(t, 0).outcome, Outcome::NotFound);
        QCOMPARE(every(bad, t, 0, t.size()), QString());
        QVERIFY(Pattern(what, {}).isUsable()); // a plain search text is never invalid
    }

    void matchLimitIsTooComplexNeverNotFound_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("a long run") << QString(40000, u'a') + u'b';
        QTest::newRow("a long run after a match") << u"aaaa\r\n"_s + QString(40000, u'a') + u'b';
    }
    void matchLimitIsTooComplexNeverNotFound() {
        QFETCH(QString, text);
        const Pattern p(u"(a+)+$"_s, opts(u"r"_s));
        const TextControl::TextSnapshot t(text);
        QCOMPARE(p.next(t, 6).outcome, Outcome::TooComplex);
        QCOMPARE(p.previous(t, t.size()).outcome, Outcome::TooComplex);
        Outcome o = Outcome::Found;
        every(p, t, 0, t.size(), &o);
        QCOMPARE(o, Outcome::TooComplex);
        QCOMPARE(p.replaceEvery(t, 0, t.size(), u"x"_s, 1 << 30, {}).outcome, Outcome::TooComplex);
    }

    void replacement_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("result");
        QTest::newRow("\\1 and $1") << u"ab cd"_s << u"(\\w)(\\w)"_s << u"\\2$1"_s << u"ba dc"_s;
        QTest::newRow("\\0 and $0: the whole match")
            << u"ab"_s << u"a"_s << u"[\\0$0]"_s << u"[aa]b"_s;
        QTest::newRow("\\\\ and $$ are literal") << u"a"_s << u"(a)"_s << u"\\\\1$$1"_s
                                                 << u"\\1$1"_s;
        QTest::newRow("all the digits name one group")
            << u"abcdefghijk"_s << u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"_s << u"$11-\\10"_s
            << u"k-j"_s;
        QTest::newRow("${N} names group N, digits may follow")
            << u"ab"_s << u"(a)(b)"_s << u"${2}0${1}"_s << u"b0a"_s;
        QTest::newRow("${ without a number is literal") << u"a"_s << u"(a)"_s << u"${x}${}"_s
                                                       << u"${x}${}"_s;
        QTest::newRow("a group that took no part is empty")
            << u"b"_s << u"(a)?b"_s << u"<$1>"_s << u"<>"_s;
        QTest::newRow("a lone \\ or $ is kept") << u"a"_s << u"a"_s << u"\\x$"_s << u"\\x$"_s;
        QTest::newRow("line breaks kept, matches across them")
            << u"a\r\nb\nc"_s << u"\\r?\\n"_s << u" "_s << u"a b c"_s;
        QTest::newRow("empty matches: inserted everywhere, no loop")
            << u"ab"_s << u"x*"_s << u"-"_s << u"-a-b-"_s;
    }
    void replacement() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(QString, result);
        const Pattern p(what, opts(u"r"_s));
        for (bool inPieces : {false, true}) {
            const TextControl::TextSnapshot t = snapshot(text, inPieces);
            const Pattern::Replaced r = p.replaceEvery(t, 0, t.size(), with, 1 << 30, {});
            QCOMPARE(r.outcome, Outcome::Found);
            QCOMPARE(r.text, result);
        }
        // A plain replacement is taken as it is.
        QCOMPARE(Pattern(u"a"_s, {}).replacement(u"\\1$$"_s, nullptr), u"\\1$$"_s);
    }

    // Replace All with Whole Word leaves an accented word whole, plain or as a pattern.
    void wholeWordReplaceAllKeepsClusters_data() {
        QTest::addColumn<QString>("flags");
        QTest::newRow("plain") << u"w"_s;
        QTest::newRow("regular expression") << u"rw"_s;
    }
    void wholeWordReplaceAllKeepsClusters() {
        QFETCH(QString, flags);
        const Pattern p(u"cafe"_s, opts(flags));
        for (bool inPieces : {false, true}) {
            const TextControl::TextSnapshot t = snapshot(u"cafe\u0301 cafe"_s, inPieces);
            const Pattern::Replaced r = p.replaceEvery(t, 0, t.size(), u"#"_s, 1 << 30, {});
            QCOMPARE(r.outcome, Outcome::Found);
            QCOMPARE(r.count, 1);
            QCOMPARE(r.text, u"cafe\u0301 #"_s);
        }
    }

    // A group the pattern lacks is refused, named, before anything is replaced.
    void replacementNamingAMissingGroup_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("$10 with one group")
            << u"(a)"_s << u"$10"_s
            << u"The replacement's \"$10\" refers to group 10, but the regular expression has "
               u"1 group. For group 1 followed by \"0\", write ${1}0."_s;
        QTest::newRow("\\9 with two groups")
            << u"(a)(b)"_s << u"x\\9"_s
            << u"The replacement's \"\\9\" refers to group 9, but the regular expression has "
               u"2 groups."_s;
        QTest::newRow("${3} with none")
            << u"a"_s << u"${3}"_s
            << u"The replacement's \"${3}\" refers to group 3, but the regular expression has "
               u"no groups."_s;
        QTest::newRow("the first missing one is named")
            << u"(a)"_s << u"$1$0$2$3"_s
            << u"The replacement's \"$2\" refers to group 2, but the regular expression has "
               u"1 group."_s;
        QTest::newRow("$0, ${1}0, $$9 and \\\\9 are fine") << u"(a)"_s << u"$0${1}0$$9\\\\9"_s
                                                          << QString();
    }
    void replacementNamingAMissingGroup() {
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(QString, error);
        QCOMPARE(Pattern(what, opts(u"r"_s)).replacementError(with), error);
        QCOMPARE(Pattern(what, {}).replacementError(with), QString()); // plain: taken as it is
    }

    void replaceInARangeKeepsTheRest() {
        const Pattern p(u"o"_s, opts(u"w"_s));
        const TextControl::TextSnapshot t = snapshot(u"o o|o o|o o"_s, true);
        const Pattern::Replaced r = p.replaceEvery(t, 4, 7, u"<>"_s, 1 << 30, {});
        QCOMPARE(r.text, u"o o|<> <>|o o"_s);
        QCOMPARE(r.count, 2);
        QCOMPARE(r.rangeLength, 5);
        // Past the most the control holds: nothing is built.
        const Pattern::Replaced big = p.replaceEvery(t, 0, t.size(), u"<>"_s, t.size() + 2, {});
        QVERIFY(big.tooLong);
        QVERIFY(big.text.isEmpty());
    }

    // A long text is joined for the engine in parts on several threads, each copied and checked
    // a block at a time: a surrogate on any of their edges, or on a piece's edge, is told lone or
    // paired as in a short text, and only a lone one becomes U+FFFD.
    void longSubjectKeepsPairsReplacesLoneSurrogates_data() {
        QTest::addColumn<bool>("inPieces");
        QTest::addColumn<QString>("around"); // put on every edge, its second character on it
        const auto row = [](const char* name, const char16_t* around) {
            addPieceRows(name, [&](QTestData& d) { d << QStringView(around).toString(); });
        };
        row("a pair across the edge", u"\xD83D\xDE00");
        row("a high surrogate alone before the edge", u"\xD83Dx");
        row("a low surrogate alone on the edge", u"x\xDE00");
        row("two high surrogates, then a low one", u"\xD83D\xD83D\xDE00");
        row("a high surrogate, then two low ones", u"\xD83D\xDE00\xDE00");
    }
    void longSubjectKeepsPairsReplacesLoneSurrogates() {
        QFETCH(bool, inPieces);
        QFETCH(QString, around);
        // Where parts of two to four threads begin, and blocks of 8192 characters after them.
        const qsizetype n = 9'000'000;
        std::vector<qsizetype> edges;
        for (qsizetype parts = 2; parts <= 4; ++parts)
            for (qsizetype i = 0; i < parts; ++i)
                for (qsizetype block = 0; block < 3; ++block)
                    if (const qsizetype edge = n * i / parts + block * 8192; edge > 0)
                        edges.push_back(edge);
        QString text(n, u'a');
        for (qsizetype edge : edges)
            text.replace(edge - 1, around.size(), around);
        // The old way, one character after another.
        const auto expected = [](QString s) {
            for (qsizetype i = 0; i < s.size(); ++i) {
                if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
                    ++i;
                else if (s[i].isSurrogate())
                    s[i] = QChar::ReplacementCharacter;
            }
            return s;
        };
        TextControl::TextSnapshot t(text);
        TextControl::TextBuffer b;
        if (inPieces) { // the pieces meet on every edge and one after it
            b.setText(text);
            for (qsizetype edge : edges)
                b.replace(edge, 1, text.mid(edge, 1));
            t = b.snapshot();
            QCOMPARE(t.toString(), text);
        }
        const QString whole = Search::Subject(t, 0, n);
        QVERIFY(whole == expected(text)); // not QCOMPARE: 9 million characters
        // A range sees nothing before it: a low surrogate at its start is alone.
        const qsizetype from = edges.front();
        QVERIFY(Search::Subject(t, from, n - 1) == expected(text.mid(from, n - 1 - from)));
        if (!inPieces && whole == text) // nothing to replace: the text's own characters
            QCOMPARE(whole.constData(), text.constData());
    }

    void partsSearchedApartCountAsTheWhole() {
        // startingIn on consecutive parts gives the matches of every() once the part after a
        // match that runs over its end goes on from that match's end.
        const Pattern p(u"aa"_s, {});
        const TextControl::TextSnapshot t(u"aaaaaaa"_s);
        QStringList first, second;
        p.startingIn(t, 0, 3, [&](const Search::Match& m, auto) {
            first << QString::number(m.start);
            return true;
        });
        p.startingIn(t, 3, t.size(), [&](const Search::Match& m, auto) {
            second << QString::number(m.start);
            return true;
        });
        QCOMPARE(first, (QStringList{u"0"_s, u"2"_s}));
        QCOMPARE(second, (QStringList{u"3"_s, u"5"_s})); // from 4 it would be 4
    }
};

QUILLET_TEST_GUILESS_MAIN(TestSearchPattern)
#include "tst_searchpattern.moc"

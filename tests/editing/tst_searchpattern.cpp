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
        QTest::newRow("two digits only where such a group is")
            << u"abcdefghijk"_s << u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"_s << u"$11-$12"_s
            << u"k-a2"_s;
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

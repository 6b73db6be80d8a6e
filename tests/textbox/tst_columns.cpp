#include "textbox/Columns.h"
#include "textbox/TextBuffer.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using TextControl::ColumnCounter;
using TextControl::TextBuffer;

namespace {

const QString Face = u"\U0001F600"_s;        // one character, two code units
const QString High = QString(QChar(0xD83D)); // halves of it, alone
const QString Low = QString(QChar(0xDE00));

// A buffer holding `pieces` one after the other, each its own piece.
void fill(TextBuffer& b, const QStringList& pieces) {
    b.setText(pieces.value(0));
    for (qsizetype i = 1; i < pieces.size(); ++i)
        b.replace(b.length(), 0, QStringView(pieces[i]));
}

// The characters of `s` counted one by one: a high surrogate followed by a low one is one.
qsizetype slowCount(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
    return n;
}

// The column by its definition: characters from the line's start to the position, the line's
// break left out.
qsizetype slowColumn(const TextBuffer& b, qsizetype pos) {
    const qsizetype line = b.lineOf(pos);
    const qsizetype start = b.lineStart(line);
    const qsizetype end = std::min(pos, b.lineContentEnd(line));
    return slowCount(b.mid(start, end - start));
}

} // namespace

class TestColumns : public QObject {
    Q_OBJECT

private slots:
    void characters_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: the end
        QTest::addColumn<int>("characters");
        QTest::newRow("ASCII") << QStringList{u"abc"_s} << 0 << -1 << 3;
        QTest::newRow("a pair is one") << QStringList{u"a"_s + Face + u"b"_s} << 0 << -1 << 3;
        QTest::newRow("pairs side by side") << QStringList{Face + Face + Face} << 0 << -1 << 3;
        QTest::newRow("lone high") << QStringList{u"a"_s + High + u"b"_s} << 0 << -1 << 3;
        QTest::newRow("lone low") << QStringList{Low + u"b"_s} << 0 << -1 << 2;
        QTest::newRow("low then high is two") << QStringList{Low + High} << 0 << -1 << 2;
        QTest::newRow("high, high, low") << QStringList{High + High + Low} << 0 << -1 << 2;
        QTest::newRow("range starts inside a pair") << QStringList{Face + u"b"_s} << 1 << -1 << 2;
        QTest::newRow("range ends inside a pair") << QStringList{u"a"_s + Face} << 0 << 2 << 2;
        QTest::newRow("pair split across pieces")
            << QStringList{u"a"_s + High, Low + u"b"_s} << 0 << -1 << 3;
        QTest::newRow("pair split, range from its low half")
            << QStringList{u"a"_s + High, Low + u"b"_s} << 2 << -1 << 2;
        QTest::newRow("pieces of one half each")
            << QStringList{High, Low, High, Low} << 0 << -1 << 2;
        QTest::newRow("a piece's end high, the next starts high")
            << QStringList{u"x"_s + High, High + Low} << 0 << -1 << 3;

        // Long lines: pairs on every side of the eight-unit steps, and at the very end.
        QString spread(100'003, u'a');
        int pairs = 0;
        for (int at : {0, 6, 8, 15, 23, 31, 4'096, 65'535, 99'999, 100'001}) {
            spread[at] = QChar(0xD83D);
            spread[at + 1] = QChar(0xDE00);
            ++pairs;
        }
        QTest::newRow("long line, pairs spread")
            << QStringList{spread} << 0 << -1 << int(spread.size()) - pairs;
        QTest::newRow("long line, its last pair cut off")
            << QStringList{spread} << 0 << int(spread.size()) - 1 << int(spread.size()) - pairs;
        // More pairs than a 16-bit count holds, for every lane that has them.
        QString faces;
        for (int i = 0; i < 600'000; ++i)
            faces += Face;
        QTest::newRow("long line of pairs only") << QStringList{faces} << 0 << -1 << 600'000;
        QTest::newRow("long line of pairs, in pieces")
            << QStringList{faces.left(300'001), faces.mid(300'001)} << 0 << -1 << 600'000;
        QTest::newRow("long line of lone highs")
            << QStringList{QString(200'000, QChar(0xD83D))} << 0 << -1 << 200'000;
    }
    void characters() {
        QFETCH(QStringList, pieces);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, characters);
        TextBuffer b;
        fill(b, pieces);
        const qsizetype end = to < 0 ? b.length() : to;
        QCOMPARE(end - from - b.surrogatePairs(from, end), characters);
        const QString whole = pieces.join(QString());
        const QStringView range = QStringView(whole).mid(from, end - from);
        QCOMPARE(range.size() - TextControl::SurrogatePairs(range), characters);
    }

    // Characters as a selection counts them: a pair of surrogates is one, and so is CR LF.
    void charactersWithLineBreaks_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: the end
        QTest::addColumn<int>("characters");
        QTest::newRow("CR LF is one") << QStringList{u"a\r\nb"_s} << 0 << -1 << 3;
        QTest::newRow("lone CR, lone LF, LF CR") << QStringList{u"\r.\n\n\r"_s} << 0 << -1 << 5;
        QTest::newRow("CR CR LF") << QStringList{u"\r\r\n"_s} << 0 << -1 << 2;
        QTest::newRow("range from between CR and LF") << QStringList{u"a\r\nb"_s} << 2 << -1 << 2;
        QTest::newRow("range to between CR and LF") << QStringList{u"a\r\nb"_s} << 0 << 2 << 2;
        QTest::newRow("CR LF split across pieces")
            << QStringList{u"a\r"_s, u"\nb"_s} << 0 << -1 << 3;
        QTest::newRow("CR LF and a pair side by side")
            << QStringList{u"\r\n"_s + Face + u"\r\n"_s} << 0 << -1 << 3;
        QString spread(100'003, u'a');
        int pairs = 0;
        for (int at : {0, 7, 10, 15, 24, 4'095, 65'535, 100'001}) {
            spread[at] = u'\r';
            spread[at + 1] = u'\n';
            ++pairs;
        }
        spread[50'000] = QChar(0xD83D);
        spread[50'001] = QChar(0xDE00);
        ++pairs;
        QTest::newRow("long line, line breaks spread")
            << QStringList{spread} << 0 << -1 << int(spread.size()) - pairs;
        QString lines;
        for (int i = 0; i < 70'000; ++i)
            lines += u"\r\n"_s;
        QTest::newRow("more line breaks than a 16-bit count holds")
            << QStringList{lines} << 0 << -1 << 70'000;
    }
    void charactersWithLineBreaks() {
        QFETCH(QStringList, pieces);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, characters);
        TextBuffer b;
        fill(b, pieces);
        const qsizetype end = to < 0 ? b.length() : to;
        QCOMPARE(end - from - b.characterPairs(from, end), characters);
        const QString whole = pieces.join(QString());
        const QStringView range = QStringView(whole).mid(from, end - from);
        QCOMPARE(range.size() - TextControl::CharacterPairs(range), characters);
    }

    // Columns on screen lines: CR LF, a lone CR and a lone LF each end one and never count.
    void column_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("column");
        QTest::newRow("after a pair") << u"a"_s + Face + u"b"_s << 3 << 2;
        QTest::newRow("at the end") << u"a"_s + Face + u"b"_s << 4 << 3;
        QTest::newRow("second line") << Face + u"\r\n"_s + Face + u"x"_s << 7 << 2;
        QTest::newRow("lone CR ends the line") << Face + u"\r"_s + Face << 5 << 1;
        QTest::newRow("between CR and LF: the column of the CR") << u"ab\r\ncd"_s << 3 << 2;
        QTest::newRow("empty last line") << u"a\n"_s << 2 << 0;
    }
    void column() {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QFETCH(int, column);
        TextBuffer b;
        b.setText(text);
        ColumnCounter c;
        QCOMPARE(c.column(b, pos), column);
    }

    // The kept counts against a count from the line's start, through moves along long lines,
    // typing at the caret (surrogate halves typed one at a time), deletions before the kept
    // position, new line breaks and runs of edits longer than the buffer remembers; with
    // checkpoints far apart and close together.
    void keptCountFollowsEdits_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("checkpoints past the line's end") << 65'536;
        QTest::newRow("a checkpoint every 16 characters") << 16;
        QTest::newRow("a checkpoint every character") << 1;
    }
    void keptCountFollowsEdits() {
        QFETCH(int, step);
        QRandomGenerator rng(16);
        const QStringList bits{u"a"_s, Face, High, Low, u"\r"_s, u"\n"_s, u"\r\n"_s, u"xyz"_s};
        TextBuffer b;
        QString start;
        for (int i = 0; i < 3'000; ++i)
            start += bits[i % 4];
        b.setText(start);
        ColumnCounter c(step);
        qsizetype caret = b.length() / 2;
        for (int step = 0; step < 3'000; ++step) {
            const int edits = rng.bounded(4) == 0 ? rng.bounded(14) : rng.bounded(2);
            for (int e = 0; e < edits; ++e) {
                const QString& bit = bits[rng.bounded(int(bits.size()))];
                switch (rng.bounded(4)) {
                case 0: // type at the caret
                    b.replace(caret, 0, QStringView(bit));
                    caret += bit.size();
                    break;
                case 1: // delete before the caret
                    if (caret > 0) {
                        b.replace(caret - 1, 1, QStringView());
                        --caret;
                    }
                    break;
                case 2: // insert anywhere
                    b.replace(rng.bounded(int(b.length()) + 1), 0, QStringView(bit));
                    break;
                default: // delete after the caret
                    b.replace(caret, 1, QStringView());
                    break;
                }
                caret = std::min(caret, b.length());
            }
            const int move = rng.bounded(3);
            if (move == 0)
                caret = rng.bounded(int(b.length()) + 1);
            else if (move == 1)
                caret = std::clamp<qsizetype>(caret + rng.bounded(-40, 41), 0, b.length());
            const qsizetype expected = slowColumn(b, caret);
            const qsizetype got = c.column(b, caret);
            if (got != expected)
                QFAIL(qPrintable(u"step %1, position %2: column %3, expected %4"_s.arg(step)
                                     .arg(caret)
                                     .arg(got)
                                     .arg(expected)));
        }
    }

    // An edit before the kept position, followed by more edits after it than the buffer
    // remembers: the count is not kept.
    void editBeforeKeptPositionLongAgo() {
        TextBuffer b;
        b.setText(u"a"_s + High + u"x"_s + Low + u"yyyyzzzzzzzz"_s);
        ColumnCounter c;
        QCOMPARE(c.column(b, 8), 8);
        b.replace(2, 1, QStringView()); // the halves now make a pair
        for (int i = 0; i < 8; ++i)
            b.replace(10, 0, u"q");
        QCOMPARE(c.column(b, 9), 8);
    }

    // Another buffer at the kept one's place, or an assignment, is counted afresh.
    void newTextIsCountedAfresh() {
        ColumnCounter c;
        TextBuffer b;
        b.setText(u"aaaa"_s);
        QCOMPARE(c.column(b, 4), 4);
        b.setText(Face + Face);
        QCOMPARE(c.column(b, 4), 2);
        TextBuffer other;
        other.setText(Face + u"a"_s);
        QCOMPARE(c.column(other, 3), 2);
    }
};

QUILLET_TEST_GUILESS_MAIN(TestColumns)
#include "tst_columns.moc"

/*
 * Checks number parsing, text search, trimming of leading spaces, and conversion between
 * characters and one-byte codes. The first three are table driven: Qt calls the function ending in
 * _data to build the rows, then runs the function of the same name once for each row. The
 * conversion cases use the single-character CodeChar and CharCode as the measure for CodesToText
 * and TextToCodes, so a mistake shared by both levels shows up just in the cases with fixed
 * values.
 */
#include "platform/AnsiCodePage.h"
#include "platform/TextPrimitives.h"
#include "support/TestMain.h"

#include <QTest>

using namespace Platform;
using namespace Qt::StringLiterals;

class TestTextPrimitives : public QObject {
    Q_OBJECT

private slots:
    void numberFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("no number") << u"abc"_s << 0.0;
        QTest::newRow("leading blank of a size entry") << u" 12"_s << 12.0;
        // Blanks are dropped between digits too, so the three digits join into one number instead
        // of ending at 1.
        QTest::newRow("blanks inside") << u"1 2 3"_s << 123.0;
        QTest::newRow("tabs and line feeds") << u"\t\n4\n2"_s << 42.0;
        // Unlike tab and line feed, a carriage return ends the number, here before its first
        // digit, which leaves 0.
        QTest::newRow("CR is not passed over") << u"\r5"_s << 0.0;
        QTest::newRow("stops at a letter") << u"12abc"_s << 12.0;
        QTest::newRow("fraction") << u"12.5"_s << 12.5;
        QTest::newRow("second point stops") << u"1.2.3"_s << 1.2;
        QTest::newRow("negative") << u"-7"_s << -7.0;
        QTest::newRow("sign alone") << u"-"_s << 0.0;
        QTest::newRow("exponent") << u"1.5e2"_s << 150.0;
        // An e belongs to the number just when digits follow it, as in 1.5e2; here the number ends
        // before it.
        QTest::newRow("e without digits stops") << u"3e"_s << 3.0;
        QTest::newRow("hex upper") << u"&H7F"_s << 127.0;
        QTest::newRow("hex lower") << u"&h7f"_s << 127.0;
        QTest::newRow("hex stops at non-digit") << u"&H7Z"_s << 7.0;
        QTest::newRow("hex no digit") << u"&HZ7"_s << 0.0;
        QTest::newRow("hex single digit") << u"&H7"_s << 7.0;
        QTest::newRow("hex with blank") << u"&H 7F"_s << 127.0;
        // Four hex digits are taken as a signed 16-bit value: 0xFFFF is 65535, and 65535 - 65536 =
        // -1.
        QTest::newRow("hex 16-bit wraps") << u"&HFFFF"_s << -1.0;
        QTest::newRow("ampersand alone") << u"&"_s << 0.0;
    }
    void numberFromText() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference, but an expected 0.0 is matched by
        // zero alone.
        QCOMPARE(NumberFromText(text), value);
    }

    // Positions count from 1, for the start as for the result, which leaves 0 free to mean not
    // found. In abcabc, bc is found at 2 from start 1, and at 5 from start 3.
    void searchText_data() {
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<qsizetype>("result");
        // The casts are needed because Qt Test checks each value against its column's type, and a
        // plain int is not a qsizetype.
        QTest::newRow("first") << qsizetype(1) << u"abcabc"_s << u"bc"_s << false << qsizetype(2);
        QTest::newRow("from start")
            << qsizetype(3) << u"abcabc"_s << u"bc"_s << false << qsizetype(5);
        QTest::newRow("at start position")
            << qsizetype(5) << u"abcabc"_s << u"bc"_s << false << qsizetype(5);
        QTest::newRow("absent") << qsizetype(1) << u"abc"_s << u"x"_s << false << qsizetype(0);
        QTest::newRow("case differs, exact")
            << qsizetype(1) << u"Word"_s << u"word"_s << false << qsizetype(0);
        QTest::newRow("case differs, ignoring")
            << qsizetype(1) << u"WORD"_s << u"word"_s << true << qsizetype(1);
        QTest::newRow("start past the end")
            << qsizetype(4) << u"abc"_s << u"c"_s << false << qsizetype(0);
        // Start 0 lies before the first position and gives not found, even though the text begins
        // with the letter sought.
        QTest::newRow("start 0") << qsizetype(0) << u"abc"_s << u"a"_s << false << qsizetype(0);
        // The match at 2 shares a character with the one at 1; the search looks from the start it
        // is given and knows of no earlier match.
        QTest::newRow("overlapping")
            << qsizetype(2) << u"aaaa"_s << u"aa"_s << false << qsizetype(2);
        // An empty search text is found at the start itself, so a loop that moves on by the length
        // of the match would stand still.
        QTest::newRow("empty search text")
            << qsizetype(2) << u"abc"_s << QString() << false << qsizetype(2);
        QTest::newRow("empty text") << qsizetype(1) << QString() << u"a"_s << false << qsizetype(0);
    }
    void searchText() {
        QFETCH(qsizetype, start);
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(bool, ignoreCase);
        QFETCH(qsizetype, result);
        QCOMPARE(SearchText(start, text, what,
                            ignoreCase ? CompareMode::IgnoreCase : CompareMode::Exact),
                 result);
    }

    void trimLeadingSpaces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << u"  ab  "_s << u"ab  "_s;
        QTest::newRow("only spaces") << u"   "_s << QString();
        QTest::newRow("tab stays") << u"\tx"_s << u"\tx"_s;
        // Just the run of spaces before the first other character goes; the space after the tab
        // stays.
        QTest::newRow("stops at tab") << u" \t x"_s << u"\t x"_s;
        QTest::newRow("no-break space stays") << u"\u00a0x"_s << u"\u00a0x"_s;
    }
    void trimLeadingSpaces() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimLeadingSpaces(text).toString(), trimmed);
    }

    void everyCodeRoundTrips() {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (int code = 0; code < 256; ++code) {
            const QChar c = CodeChar(static_cast<unsigned char>(code));
            const auto back = CharCode(c);
            // This holds for all 256 codes, so also for those that Windows-1252 leaves unassigned,
            // such as 0x81.
            QVERIFY2(back.has_value(), qPrintable(QString::number(code)));
            QCOMPARE(int(*back), code);
        }
        // The codes that differ from Latin-1.
        QCOMPARE(CodeChar(0x80), QChar(0x20AC));
        QCOMPARE(CodeChar(0x9F), QChar(0x0178));
        QCOMPARE(CodeChar(0x41), QChar(u'A'));
    }

    void unrepresentableCharacters() {
        QVERIFY(!CharCode(QChar(0x4E00)).has_value());
        // -1 is no valid index, so it shows whether the call has set the position.
        qsizetype bad = -1;
        QVERIFY(!TextToCodes(u"ab\u20ac\u4e00c"_s, &bad).has_value());
        // The index counts from 0 and names the first character without a code: a is 0, b is 1,
        // the euro sign is 2 and passes as code 0x80, and U+4E00 is 3.
        QCOMPARE(bad, qsizetype(3));
        const auto codes = TextToCodes(u"a\u20ac\u00ff"_s);
        QVERIFY(codes.has_value());
        QCOMPARE(*codes, std::string("a\x80\xff"));
        QCOMPARE(CodesToText(*codes), u"a\u20ac\u00ff"_s);
    }

    // Codes convert as each code does, at every place in blocks of any length: ASCII is
    // widened sixteen codes at a time and the others are looked up among them.
    void codesConvertAsEachCode() {
        // Lengths 1, 4, 7 up to 40 give blocks with no full group of sixteen, one or two, with
        // varied remainders. The filler is letters, but every seventh place from index 3 holds a
        // code above ASCII, 0x83 at 3 and 0x8A at 10, so that lookups also fall among widened
        // letters.
        for (int code = 0; code < 256; ++code) {
            for (int length = 1; length <= 40; length += 3) {
                for (int at = 0; at < length; ++at) {
                    std::string codes;
                    for (int i = 0; i < length; ++i)
                        codes += char(i == at ? code : (i % 7 == 3 ? 0x80 + i : 'a' + i % 26));
                    QString expected;
                    for (const char c : codes)
                        expected += CodeChar(static_cast<unsigned char>(c));
                    QCOMPARE(CodesToText(codes), expected);
                }
            }
        }
    }

    // Whole texts convert as their characters do, wherever a character other than ASCII
    // stands: texts are converted in blocks of several characters.
    void textsConvertAsTheirCharacters() {
        // The values sit at the edges: 0x7F is the last ASCII character, and U+0080 shares its
        // number with the code of the euro sign. Keeping just the low byte would turn U+0141 into
        // 0x41, the letter A.
        for (const char16_t special : {char16_t(0x20AC), char16_t(0x00FF), char16_t(0x0141),
                                       char16_t(0x4E00), char16_t(0x0080), char16_t(0x7F)}) {
            for (int length = 1; length <= 40; ++length) {
                for (int at = 0; at < length; ++at) {
                    QString text;
                    for (int i = 0; i < length; ++i)
                        text += QChar(i == at ? special : char16_t(u'a' + i % 26));
                    qsizetype bad = -1;
                    const auto codes = TextToCodes(text, &bad);
                    const auto code = CharCode(QChar(special));
                    // The filler letters all have codes, so the special character alone decides
                    // whether the whole text converts.
                    QVERIFY(codes.has_value() == code.has_value());
                    if (!code) {
                        QCOMPARE(bad, qsizetype(at));
                        // Without a result there is nothing to compare, and reading the empty
                        // optional below would be undefined.
                        continue;
                    }
                    QCOMPARE(qsizetype(codes->size()), text.size());
                    for (int i = 0; i < length; ++i)
                        QCOMPARE(static_cast<unsigned char>((*codes)[size_t(i)]),
                                 *CharCode(text[i]));
                }
            }
        }
    }
};

QUILLET_TEST_APPLESS_MAIN(TestTextPrimitives)
#include "tst_textprimitives.moc"

// Encoding a large text block by block gives exactly the bytes of encoding it whole, and the
// size it announced, wherever the blocks happen to split it.
#include "files/ChunkedEncoder.h"
#include "support/TestMain.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;
using TextFile::Encoding;
using TextFile::LineEndsChoice;

namespace {

// Long enough to span several blocks.
QString filler(qsizetype n) {
    QString s(n, u'a');
    // The first CR LF sits at 78 and 79, the next at 160 and 161, and so on every 82 characters.
    // With 300000 characters the last pair ends at 299953, so the text stops in the middle of a
    // line.
    for (qsizetype i = 80; i < n; i += 82) {
        s[i - 2] = u'\r';
        s[i - 1] = u'\n';
    }
    return s;
}

// `text` with `what` put in at each of `positions` (counted in the result).
QString with(QString text, const QString& what, const QList<qsizetype>& positions) {
    // The positions must ascend: an insertion shifts only what lies after it, so the earlier ones
    // stay where the caller counted them.
    for (qsizetype p : positions)
        text.insert(p, what);
    return text;
}

} // namespace

// Both tests build the expected bytes from the whole text without the encoder, then compare them
// with its blocks joined in order.
class TestChunkedEncoder : public QObject {
    Q_OBJECT

private slots:
    void blocksMatchTheWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("encoding");
        const QString base = filler(300000);
        const QString pair = u"\U0001F600"_s;
        QList<qsizetype> around;
        for (qsizetype p = 1; p < 300000; p = p * 2 + 1) // odd and even offsets of every size
            around << p;
        QTest::newRow("pairs at every kind of offset")
            << with(base, pair, around) << int(Encoding::Utf8) << true << int(Encoding::Utf8);
        // The inserted text is four UTF-16 units but nine UTF-8 bytes (2 + 3 + 4), so character
        // and byte offsets drift apart. The copy at 0 follows the mark directly.
        QTest::newRow("mark, then mixed widths")
            << with(base, u"\u00e9\u4e2d"_s + pair, {0, 65535, 131071, 200000})
            << int(Encoding::Utf8WithMark) << true << int(Encoding::Utf8WithMark);
        QTest::newRow("Windows-1252 all the way")
            << with(base, u"\u20ac\u00e9"_s, {65535, 250000}) << int(Encoding::Windows1252) << true
            << int(Encoding::Windows1252);
        // One character near the end decides for the whole text: the result must be UTF-8 from its
        // first byte, not Windows-1252 up to there.
        QTest::newRow("Windows-1252 until a late character it lacks")
            << with(base, u"\u4e2d"_s, {290000}) << int(Encoding::Windows1252) << true
            << int(Encoding::Utf8);
        QTest::newRow("lone high surrogate deep inside")
            << with(base, QString(QChar(0xD800)), {131071}) << int(Encoding::Utf8) << false
            << int(Encoding::Utf8);
        QTest::newRow("lone low surrogate at the very end")
            << base + QChar(0xDC00) << int(Encoding::Utf8) << false << int(Encoding::Utf8);
        QTest::newRow("ends with its line break")
            << base + u"\r\n"_s << int(Encoding::Utf8) << true << int(Encoding::Utf8);
        QTest::newRow("empty") << QString() << int(Encoding::Utf8) << true << int(Encoding::Utf8);
    }
    void blocksMatchTheWhole() {
        QFETCH(QString, text);
        QFETCH(int, preferred);
        QFETCH(bool, ok);
        QFETCH(int, encoding);
        const TextFile::TextSource source = TextFile::SourceOf(text);
        TextFile::ChunkedEncoder encoder(source, Encoding(preferred));
        QCOMPARE(encoder.ok(), ok);
        // Text with a lone surrogate is refused before any block is asked for, so those rows'
        // encoding column is never compared.
        if (!ok)
            return;
        QCOMPARE(int(encoder.encoding()), encoding);
        QByteArray expected = encoding == int(Encoding::Utf8WithMark) ? "\xEF\xBB\xBF" : "";
        if (encoding == int(Encoding::Windows1252)) {
            // Enough for the characters in these rows only: the euro sign is byte 0x80, and the
            // others, such as U+00E9, have their code as their byte.
            for (QChar c : text)
                expected += char(c == u'\u20ac' ? 0x80 : c.unicode());
        } else {
            expected += text.toUtf8();
        }
        // A last line without a break is given one, so the empty text expects exactly two bytes,
        // while text already ending in CR LF gains nothing.
        if (!text.endsWith(u"\r\n"_s))
            expected += "\r\n";
        QByteArray all, chunk;
        int blocks = 0;
        while (encoder.next(chunk)) {
            all += chunk;
            ++blocks;
        }
        // The sizes go first because they print usefully on failure; the bytes are then compared
        // without dumping several hundred thousand of them.
        QCOMPARE(all.size(), expected.size());
        QVERIFY(all == expected);
        QCOMPARE(encoder.size(), qint64(all.size()));
        QVERIFY(text.size() < 100000 || blocks > 2); // really written in blocks
    }

    // Every break becomes the chosen one also where a block ends between the CR and the LF of a
    // pair, in a one-byte and a two-byte encoding.
    void breaksRewrittenAcrossBlocks_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("LF, UTF-8") << int(LineEndsChoice::Lf) << int(Encoding::Utf8) << u"\n"_s;
        QTest::newRow("CR, UTF-8") << int(LineEndsChoice::Cr) << int(Encoding::Utf8) << u"\r"_s;
        QTest::newRow("CRLF, UTF-16 LE")
            << int(LineEndsChoice::CrLf) << int(Encoding::Utf16LeWithMark) << u"\r\n"_s;
        QTest::newRow("LF, UTF-16 BE")
            << int(LineEndsChoice::Lf) << int(Encoding::Utf16Be) << u"\n"_s;
    }
    void breaksRewrittenAcrossBlocks() {
        QFETCH(int, choice);
        QFETCH(int, encoding);
        QFETCH(QString, lineBreak);
        // A pair split by the first block's end, lone CRs and LFs, and a last line without one.
        QString text(200000, u'a');
        text[65535] = u'\r';
        text[65536] = u'\n';
        // A CR with no LF after it, just before offset 131072: it must count as one break by
        // itself.
        text[131071] = u'\r';
        // LF then CR is two breaks, not a pair in reverse.
        text[150000] = u'\n';
        text[150001] = u'\r';
        QString expected = text;
        // Pairs go first, or their CR and LF would become two breaks. The text has four breaks and
        // the added last one makes five: with CR LF that is 199995 + 10 = 200005 characters, or
        // 400012 bytes in UTF-16 with its mark.
        expected.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, lineBreak);
        expected += lineBreak;
        const TextFile::TextSource source = TextFile::SourceOf(text);
        TextFile::ChunkedEncoder encoder(source, Encoding(encoding), LineEndsChoice(choice));
        QVERIFY(encoder.ok());
        QByteArray all, chunk;
        while (encoder.next(chunk))
            all += chunk;
        QByteArray want;
        switch (Encoding(encoding)) {
        case Encoding::Utf16LeWithMark:
            // QStringEncoder writes no mark unless asked to, so it is put in front by hand; the
            // big-endian case expects none.
            want =
                QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(expected);
            break;
        case Encoding::Utf16Be:
            want = QStringEncoder(QStringEncoder::Utf16BE).encode(expected);
            break;
        default:
            want = expected.toUtf8();
        }
        QCOMPARE(all.size(), want.size());
        QVERIFY(all == want);
        QCOMPARE(encoder.size(), qint64(all.size()));
    }
};

QUILLET_TEST_APPLESS_MAIN(TestChunkedEncoder)
#include "tst_chunkedencoder.moc"

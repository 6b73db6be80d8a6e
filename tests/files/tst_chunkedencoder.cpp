// Encoding a large text block by block gives exactly the bytes of encoding it whole, and the
// size it announced, wherever the blocks happen to split it.
#include "files/ChunkedEncoder.h"

#include <QTest>

using namespace Qt::StringLiterals;
using TextFile::Encoding;

namespace {

// Long enough to span several blocks.
QString filler(qsizetype n) {
    QString s(n, u'a');
    for (qsizetype i = 80; i < n; i += 82) {
        s[i - 2] = u'\r';
        s[i - 1] = u'\n';
    }
    return s;
}

// `text` with `what` put in at each of `positions` (counted in the result).
QString with(QString text, const QString& what, const QList<qsizetype>& positions) {
    for (qsizetype p : positions)
        text.insert(p, what);
    return text;
}

} // namespace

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
        QTest::newRow("mark, then mixed widths")
            << with(base, u"\u00e9\u4e2d"_s + pair, {0, 65535, 131071, 200000})
            << int(Encoding::Utf8WithMark) << true << int(Encoding::Utf8WithMark);
        QTest::newRow("Windows-1252 all the way")
            << with(base, u"\u20ac\u00e9"_s, {65535, 250000}) << int(Encoding::Windows1252) << true
            << int(Encoding::Windows1252);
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
        if (!ok)
            return;
        QCOMPARE(int(encoder.encoding()), encoding);
        QByteArray expected = encoding == int(Encoding::Utf8WithMark) ? "\xEF\xBB\xBF" : "";
        if (encoding == int(Encoding::Windows1252)) {
            for (QChar c : text)
                expected += char(c == u'\u20ac' ? 0x80 : c.unicode());
        } else {
            expected += text.toUtf8();
        }
        if (!text.endsWith(u"\r\n"_s))
            expected += "\r\n";
        QByteArray all, chunk;
        int blocks = 0;
        while (encoder.next(chunk)) {
            all += chunk;
            ++blocks;
        }
        QCOMPARE(all.size(), expected.size());
        QVERIFY(all == expected);
        QCOMPARE(encoder.size(), qint64(all.size()));
        QVERIFY(text.size() < 100000 || blocks > 2); // really written in blocks
    }
};

QTEST_APPLESS_MAIN(TestChunkedEncoder)
#include "tst_chunkedencoder.moc"

// UTF-16 files and files in a chosen encoding: read and written back byte for byte, bytes that
// are no text in the chosen encoding refused with the reason, and text that would not read back
// from its bytes asked about before it is written.
#include "files/TextFile.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;
using TextFile::Encoding;

namespace {

TextFile::ReadResult readAs(const QString& path, Encoding e) {
    TextFile::ReadOptions options;
    options.maxCharacters = 1 << 24;
    options.encoding = e;
    return TextFile::Read(FileName::fromPath(path), options);
}

// What reading `text` back from its bytes gives, as the tests below expect it.
struct Change {
    qsizetype position = -1; // -1: nothing changes
    QString written, readBack;
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestEncodings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The tag of a row is also the name of its file, so it must be a valid file name: a slash in
    // it would point into a folder that does not exist.
    void utf16ReadAndSavedExactly_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        // What PowerShell's > writes: little-endian with its mark, CR LF.
        QTest::newRow("LE, mark") << QByteArray::fromHex("fffe6800e9000d000a003dd800de0d000a00")
                                  << int(Encoding::Utf16LeWithMark)
                                  << u"h\u00e9\r\n\U0001F600\r\n"_s;
        // U+1F600 lies beyond 16 bits and takes two units: d83d gives 0x3d * 0x400 = 0xf400, de00
        // gives 0x200, and with 0x10000 added the sum is 0x1f600.
        QTest::newRow("BE, mark") << QByteArray::fromHex("feff006800e9000d000ad83dde00000d000a")
                                  << int(Encoding::Utf16BeWithMark)
                                  << u"h\u00e9\r\n\U0001F600\r\n"_s;
        QTest::newRow("LF line ends kept") << QByteArray::fromHex("fffe61000a0062000a00")
                                           << int(Encoding::Utf16LeWithMark) << u"a\nb\n"_s;
        // A lone surrogate is no character, but it is what the file holds.
        QTest::newRow("lone surrogate kept")
            << QByteArray::fromHex("fffe00d841000d000a00") << int(Encoding::Utf16LeWithMark)
            << QString(QChar(0xD800)) + u"A\r\n"_s;
        // Only the first ff fe is taken off as the mark. The second stays in the text as U+FEFF,
        // or the file would come back two bytes shorter.
        QTest::newRow("a second mark is text")
            << QByteArray::fromHex("fffefffe41000d000a00") << int(Encoding::Utf16LeWithMark)
            << u"\ufeffA\r\n"_s;
        // An odd length is no UTF-16, whatever its start: every byte a character.
        QTest::newRow("odd length is Windows-1252")
            << QByteArray::fromHex("fffe410d0a") << int(Encoding::Windows1252)
            << u"\u00ff\u00feA\r\n"_s;
    }
    void utf16ReadAndSavedExactly() {
        // A round trip: bytes to file, file to text, text to the same file, and then the bytes are
        // compared.
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(TestFiles::write(path, bytes));
        // No encoding is asked for here, so the reader has to find it from the bytes. The limit, 1
        // << 20 = 1048576, is far above what a row needs.
        const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), 1 << 20);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(int(r.encoding), encoding);
        QCOMPARE(r.text, text);
        QCOMPARE(TextFile::Load(bytes).text, text); // standard input and recovery read so too
        // Written with the encoding the reader reported, as a wrong guess would otherwise stay
        // hidden behind the expected one.
        QVERIFY(TextFile::Write(FileName::fromPath(path), r.text, r.encoding).ok);
        // Compared as hex, so that a failure prints readable bytes.
        QCOMPARE(TestFiles::read(path).toHex(), bytes.toHex());
    }

    // The text has no line end of its own, and the expected bytes close with CR LF: Encode adds
    // it, in the units of the encoding, 0d00 0a00 or 000d 000a.
    void utf16WrittenFromText_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LE, mark") << int(Encoding::Utf16LeWithMark)
                                  << QByteArray::fromHex("fffe4100e9000d000a00");
        QTest::newRow("BE, mark") << int(Encoding::Utf16BeWithMark)
                                  << QByteArray::fromHex("feff004100e9000d000a");
        // Same bytes as the first row without the leading fffe: the mark belongs to the encoding,
        // not to the text.
        QTest::newRow("LE, none") << int(Encoding::Utf16Le)
                                  << QByteArray::fromHex("4100e9000d000a00");
    }
    void utf16WrittenFromText() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        const TextFile::Encoded e = TextFile::Encode(u"A\u00e9"_s, Encoding(encoding));
        QVERIFY(e.ok);
        QCOMPARE(e.bytes.toHex(), bytes.toHex());
    }

    void chosenEncodingRefusesWhatIsNoText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("error");
        QTest::newRow("Shift_JIS lead byte without its trail")
            << QByteArray("ok\x82\xff") << int(Encoding::ShiftJis)
            << u"It is not valid Shift_JIS: the byte at offset 2 (0x82) is no character of it"_s;
        QTest::newRow("a byte Windows-1253 leaves undefined")
            << QByteArray("a\xaa") << int(Encoding::Windows1253)
            << u"It is not valid Windows-1253: the byte at offset 1 (0xaa) is no character of it"_s;
        // A Big5 code that reads as a character whose own code is another: saving would
        // change the file, so it is not read so.
        QTest::newRow("Big5 duplicate that would not come back")
            << QByteArray("ab\xa2\xcc") << int(Encoding::Big5)
            << u"It is not valid Big5: the bytes from offset 2 would not be saved back the same"_s;
        QTest::newRow("UTF-8 asked of Windows-1252 bytes")
            << QByteArray("caf\xe9") << int(Encoding::Utf8)
            << u"It is not valid UTF-8: the byte at offset 3 (0xe9) is no character of it"_s;
        // Past the first blocks, which are read ahead on another thread.
        QTest::newRow("UTF-8 broken deep in the file")
            << QByteArray(700000, 'x') + "\xc3(" << int(Encoding::Utf8)
            << u"It is not valid UTF-8: the byte at offset 700000 (0xc3) is no character of it"_s;
        QTest::newRow("UTF-8 sequence cut off at the end")
            << QByteArray("ab\xe2\x82") << int(Encoding::Utf8)
            << u"It is not valid UTF-8: the byte at offset 2 (0xe2) is no character of it"_s;
        QTest::newRow("UTF-8 after its mark")
            << QByteArray("\xef\xbb\xbf" "a\xff") << int(Encoding::Utf8)
            << u"It is not valid UTF-8: the byte at offset 4 (0xff) is no character of it"_s;
        QTest::newRow("UTF-16 with an odd number of bytes")
            << QByteArray("abc") << int(Encoding::Utf16BeWithMark)
            << u"It is not valid UTF-16 BE: it has an odd number of bytes"_s;
    }
    void chosenEncodingRefusesWhatIsNoText() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, error);
        const QString path = dir.filePath(u"refused.txt"_s);
        QVERIFY(TestFiles::write(path, bytes));
        TextFile::ReadOptions options;
        options.maxCharacters = 1 << 20;
        options.encoding = Encoding(encoding);
        const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QVERIFY(r.text.isEmpty());
        // Bytes already in memory (standard input, recovery) are refused the same way.
        QCOMPARE(TextFile::Load(bytes, Encoding(encoding)).error, error);
    }

    // Every byte of every single-byte encoding of the menu, alone and, for each mark, after each
    // letter: read, then saved, gives the same bytes (and so Reopen accepts what Save wrote).
    void everyByteReadsAndSavesBack_data() {
        QTest::addColumn<int>("encoding");
        for (const TextFile::EncodingInfo& info : TextFile::Encodings())
            if (TextFile::IsSingleByte(info.value))
                QTest::newRow(info.label) << int(info.value);
    }
    void everyByteReadsAndSavesBack() {
        QFETCH(int, encoding);
        const Encoding e = Encoding(encoding);
        std::vector<char> letters, marks;
        for (int b = 0; b < 256; ++b) {
            if (b == '\r' || b == '\n')
                continue;
            const TextFile::ReadResult one = TextFile::Load(QByteArray(1, char(b)), e);
            if (!one.ok)
                continue;
            (one.text[0].isMark() ? marks : letters).push_back(char(b));
        }
        QVERIFY(letters.size() >= 128);
        QByteArray bytes;
        for (const char b : letters)
            bytes.append(b);
        for (const char b : marks)
            bytes.append(b);
        for (const char m : marks)
            for (const char b : letters)
                bytes.append(b).append(m).append('\n');
        bytes.append("\r\n");
        const QString path = dir.filePath(u"bytes.txt"_s);
        QVERIFY(TestFiles::write(path, bytes));
        const TextFile::ReadResult r = readAs(path, e);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(TextFile::Write(FileName::fromPath(path), r.text, e).ok);
        QCOMPARE(TestFiles::read(path).toHex(), bytes.toHex());
    }

    // Bytes that the tables map differently from one another, or that compose: read as these
    // characters, and saved back the same.
    void tablesReadAsTheyWrite_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, Encoding e, const char* hex, const QString& text) {
            QTest::newRow(name) << int(e) << QByteArray::fromHex(hex) << text;
        };
        // The Windows table keeps ASCII as it is; the JIS X 0201 form has the yen and overline.
        row("Shift_JIS ASCII", Encoding::ShiftJis, "5c7e", u"\\~"_s);
        row("Shift_JIS (JIS X 0201) ASCII", Encoding::ShiftJisX0201, "5c7e", u"\u00a5\u203e"_s);
        row("Shift_JIS Windows forms", Encoding::ShiftJis, "815c8160816181918192",
            u"\u2015\uff5e\u2225\uffe0\uffe1"_s);
        row("Shift_JIS (JIS X 0201) forms", Encoding::ShiftJisX0201, "815c8160816181918192",
            u"\u2015\u301c\u2016\u00a2\u00a3"_s);
        row("Shift_JIS NEC and IBM rows", Encoding::ShiftJis, "8740fa40", u"\u2460\u2170"_s);
        row("EUC-JP ASCII", Encoding::EucJp, "5c7e", u"\\~"_s);
        row("EUC-KR won sign", Encoding::EucKr, "a3dc", u"\uffe6"_s);
        row("GB18030 four bytes", Encoding::Gb18030, "9439fc36", u"\U0001f600"_s);
        row("Big5", Encoding::Big5, "a140a4a4", u"\u3000\u4e2d"_s);
        // A letter and its tone mark make the letter they spell...
        row("Windows-1258 composed", Encoding::Windows1258, "5669eaf274", u"Vi\u1ec7t"_s);
        // ... unless the letter is one byte of its own: then they are read as they are.
        row("Windows-1258 A and acute", Encoding::Windows1258, "41ec", u"A\u0301"_s);
        row("Windows-1258 diaeresis and grave", Encoding::Windows1258, "a8cc", u"\u1fed"_s);
        // Unicode composes no Hebrew points, nor does the reading: no presentation forms.
        row("Windows-1255 alef and patah", Encoding::Windows1255, "e0c7", u"\u05d0\u05b7"_s);
        row("Windows-1255 shin, dagesh, shin dot", Encoding::Windows1255, "f9ccd1",
            u"\u05e9\u05bc\u05c1"_s);
    }
    void tablesReadAsTheyWrite() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString path = dir.filePath(u"table.txt"_s);
        QVERIFY(TestFiles::write(path, bytes + "\r\n"));
        const TextFile::ReadResult r = readAs(path, Encoding(encoding));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.text, text + u"\r\n"_s);
        QVERIFY(TextFile::Write(FileName::fromPath(path), r.text, Encoding(encoding)).ok);
        QCOMPARE(TestFiles::read(path).toHex(), (bytes + "\r\n").toHex());
    }

    // Text saved in an encoding and read again: the same text, or the question before writing,
    // naming the first character that changes; saved anyway, the file reads again all the same.
    void textReadsBackOrSaveAsks_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Change>("change");
        const auto same = [](const char* name, Encoding e, const QString& text) {
            QTest::newRow(name) << int(e) << text << Change{};
        };
        const auto asks = [](const char* name, Encoding e, const QString& text, qsizetype at,
                             const QString& written, const QString& readBack) {
            QTest::newRow(name) << int(e) << text << Change{at, written, readBack};
        };
        same("Windows-1258 A and acute", Encoding::Windows1258, u"A\u0301 \u00c1"_s);
        same("Windows-1258 precomposed", Encoding::Windows1258, u"Vi\u1ec7t Nam \u1ea0"_s);
        asks("Windows-1258 diaeresis and grave", Encoding::Windows1258, u"ok \u00a8\u0300!"_s, 3,
             u"\u00a8\u0300"_s, u"\u1fed"_s);
        asks("Windows-1258 an old mark", Encoding::Windows1258, u"xa\u0340"_s, 1, u"a\u0340"_s,
             u"a\u0300"_s);
        same("Windows-1255 alef and patah", Encoding::Windows1255, u"\u05d0\u05b7"_s);
        asks("Windows-1255 presentation form", Encoding::Windows1255, u"\u05d0\ufb2e"_s, 1,
             u"\ufb2e"_s, u"\u05d0\u05b7"_s);
        same("Shift_JIS ASCII", Encoding::ShiftJis, u"C:\\dir ~user"_s);
        asks("Shift_JIS yen sign", Encoding::ShiftJis, u"100\u00a5"_s, 3, u"\u00a5"_s, u"\\"_s);
        asks("Shift_JIS em dash", Encoding::ShiftJis, u"a\u2014b"_s, 1, u"\u2014"_s,
             u"\u2015"_s);
        same("Shift_JIS (JIS X 0201) yen sign", Encoding::ShiftJisX0201, u"100\u00a5\u203e"_s);
        asks("Shift_JIS (JIS X 0201) fullwidth cent", Encoding::ShiftJisX0201, u"\uffe0"_s, 0,
             u"\uffe0"_s, u"\u00a2"_s);
        asks("EUC-JP yen sign", Encoding::EucJp, u"\u00a5"_s, 0, u"\u00a5"_s, u"\\"_s);
        asks("EUC-KR won sign", Encoding::EucKr, u"\u20a9"_s, 0, u"\u20a9"_s, u"\uffe6"_s);
        // A tag character is written as nothing at all.
        asks("ISO-8859-1 tag character", Encoding::Iso8859_1, u"ab\U000e0041c"_s, 2,
             u"\U000e0041"_s, QString());
        same("GB18030 tag character", Encoding::Gb18030, u"ab\U000e0041c"_s);
        // Found past the first block, at its place in the document, with the line breaks
        // rewritten on the way too; and a letter at a block's end is looked at with its marks.
        asks("far in, LF", Encoding::Windows1258,
             u"line\r\n"_s.repeated(20000) + u"\u00a8\u0300"_s, 120000, u"\u00a8\u0300"_s,
             u"\u1fed"_s);
        asks("across blocks", Encoding::Windows1258,
             QString(65535, u'a') + u"\u00a8\u0300"_s, 65535, u"\u00a8\u0300"_s, u"\u1fed"_s);
    }
    void textReadsBackOrSaveAsks() {
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QFETCH(Change, change);
        const Encoding e = Encoding(encoding);
        const QString path = dir.filePath(u"typed.txt"_s);
        const QString written = text + u"\r\n"_s;
        const TextFile::LineEndsChoice ends = QByteArray(QTest::currentDataTag()).endsWith("LF")
                                                  ? TextFile::LineEndsChoice::Lf
                                                  : TextFile::LineEndsChoice::AsRead;
        std::vector<TextFile::ReadBackChange> asked;
        const TextFile::WriteResult w = TextFile::Write(
            FileName::fromPath(path), TextFile::SourceOf(written), e, ends, {},
            [&](const TextFile::ReadBackChange& c) {
                asked.push_back(c);
                return TextFile::ReadBackChoice::Anyway;
            });
        QVERIFY2(w.ok, qPrintable(w.error));
        QCOMPARE(int(w.encoding), encoding);
        const TextFile::ReadResult r = readAs(path, e);
        QVERIFY2(r.ok, qPrintable(r.error));
        QString expected = written;
        if (ends == TextFile::LineEndsChoice::Lf)
            expected.replace(u"\r\n"_s, u"\n"_s);
        if (change.position < 0) {
            QCOMPARE(asked.size(), size_t(0));
            QCOMPARE(r.text, expected);
            return;
        }
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].position, change.position);
        QCOMPARE(asked[0].written, change.written);
        QCOMPARE(asked[0].readBack, change.readBack);
        const qsizetype at = expected.indexOf(change.written);
        QVERIFY(at >= 0);
        QCOMPARE(r.text, expected.replace(at, change.written.size(), change.readBack));
    }

    // The answers other than Anyway: UTF-8 writes the text as it is in UTF-8, Cancel nothing.
    void readBackAnswers() {
        const QString path = dir.filePath(u"answers.txt"_s);
        QVERIFY(TestFiles::write(path, "old\r\n"));
        const QString text = u"\u00a8\u0300\r\n"_s;
        const auto answer = [](TextFile::ReadBackChoice choice) {
            return [choice](const TextFile::ReadBackChange&) { return choice; };
        };
        TextFile::WriteResult w =
            TextFile::Write(FileName::fromPath(path), TextFile::SourceOf(text),
                            Encoding::Windows1258, TextFile::LineEndsChoice::AsRead, {},
                            answer(TextFile::ReadBackChoice::Cancel));
        QVERIFY(w.cancelled);
        QVERIFY(!w.ok);
        QCOMPARE(TestFiles::read(path), QByteArray("old\r\n"));
        w = TextFile::Write(FileName::fromPath(path), TextFile::SourceOf(text),
                            Encoding::Windows1258, TextFile::LineEndsChoice::AsRead, {},
                            answer(TextFile::ReadBackChoice::Utf8));
        QVERIFY(w.ok);
        QCOMPARE(w.encoding, Encoding::Utf8);
        QCOMPARE(TestFiles::read(path), text.toUtf8());
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc has to be included after it, or its
// meta-object would be missing at link time.
QUILLET_TEST_APPLESS_MAIN(TestEncodings)
#include "tst_encodings.moc"

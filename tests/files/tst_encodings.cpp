// UTF-16 files and files in a chosen encoding: read and written back byte for byte, and bytes
// that are no text in the chosen encoding refused with the reason.
#include "files/TextFile.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TextFile::Encoding;

// Each test is a pair of slots: the one ending in _data fills a table, and Qt Test runs its
// partner once for every row. Encodings travel through the table as int, so no metatype has to be
// declared for the enum. The files go into one temporary directory, which goes away with the test
// object.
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

    // Offsets in the messages count bytes from 0: in "ok\x82\xff" the bytes 'o' and 'k' are 0 and
    // 1, so the lead byte is at 2.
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
        // 0xe9 opens a three-byte sequence in UTF-8, and here the file ends right after it.
        QTest::newRow("UTF-8 asked of Windows-1252 bytes")
            << QByteArray("caf\xe9") << int(Encoding::Utf8) << u"It is not valid UTF-8"_s;
        // Three bytes are one and a half UTF-16 units. Without a chosen encoding an odd length
        // falls back to Windows-1252, as the table above has it; with one it is an error.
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
        // A chosen encoding is binding: bytes that do not fit it make the read fail instead of
        // being read as something else.
        options.encoding = Encoding(encoding);
        const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // A refused file hands over no partial text that a caller could show or save.
        QVERIFY(r.text.isEmpty());
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated .moc has to be included after it, or its
// meta-object would be missing at link time.
QUILLET_TEST_APPLESS_MAIN(TestEncodings)
#include "tst_encodings.moc"

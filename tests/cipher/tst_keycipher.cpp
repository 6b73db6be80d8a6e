/*
 * Checks the cipher functions directly on byte strings, without a document or dialog. A key is
 * turned into the decimal digits of its bytes, and the codes of those digits form a repeating
 * keystream that is XORed with the text; the result is written as hex pairs or groups of eight
 * bits. Tests of single units use the key One, whose keystream is the constant K, so expected
 * values can be worked out by hand. The later tests cover long and random keys.
 */
#include "cipher/KeyCipher.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <string>

using namespace KeyCipher;

namespace {

// The key "\x01" has the digits "1": every unit is combined with code 49.
const std::string One("\x01", 1);
constexpr unsigned char K = 49;

// Takes ints so that codes above 127 can be written plainly; each is narrowed to one byte, so 255
// becomes FF.
std::string bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes)
        s += char(c);
    return s;
}

// bounded() excludes its upper limit, hence the + 1: lengths run from 0 to maxLen, and bytes from
// 0 to 255, NUL included.
std::string randomBytes(QRandomGenerator& rng, int maxLen) {
    std::string s(size_t(rng.bounded(maxLen + 1)), '\0');
    for (char& c : s)
        c = char(rng.bounded(256));
    return s;
}

} // namespace

Q_DECLARE_METATYPE(std::string)

class TestKeyCipher : public QObject {
    Q_OBJECT

private slots:
    void writtenValues_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("binary");
        QTest::newRow("5") << 5 << QByteArray("05") << QByteArray("00000101");
        QTest::newRow("113") << 113 << QByteArray("71") << QByteArray("01110001");
        QTest::newRow("171") << 171 << QByteArray("AB") << QByteArray("10101011");
        QTest::newRow("0") << 0 << QByteArray("00") << QByteArray("00000000");
        QTest::newRow("255") << 255 << QByteArray("FF") << QByteArray("11111111");
    }
    void writtenValues() {
        QFETCH(int, value);
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, binary);
        // XOR undoes itself, so a plain byte of value ^ K enciphers to exactly value. For 5 the
        // plain byte is 52, and 52 ^ 49 gives 5 again, written "05".
        const std::string plain = bytes({value ^ K});
        QCOMPARE(QByteArray::fromStdString(EncryptHex(plain, One)), hex);
        QCOMPARE(QByteArray::fromStdString(EncryptBinary(plain, One)), binary);
        QCOMPARE(QByteArray::fromStdString(ByteToBits(static_cast<unsigned char>(value))), binary);
        QCOMPARE(int(BitsToByte(binary.toStdString())), value);
    }

    void readingUnits_data() {
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<bool>("binaryForm");
        QTest::addColumn<QByteArray>("values"); // the XOR values read, before the keystream
        QTest::newRow("7F") << QByteArray("7F") << false << QByteArray("\x7f");
        QTest::newRow("7f") << QByteArray("7f") << false << QByteArray("\x7f");
        // Reading a hex pair stops at the first character that is no digit and keeps what came
        // before: "7Z" gives 7, "Z7" gives 0.
        QTest::newRow("7Z") << QByteArray("7Z") << false << QByteArray("\x07");
        QTest::newRow("Z7") << QByteArray("Z7") << false << QByteArray("\x00", 1);
        QTest::newRow("blank first") << QByteArray(" 7") << false << QByteArray("\x07");
        // Blanks, tabs and line feeds in front are passed over but still fill places in the pair:
        // "\n\t" is a unit of value 0, and A is left alone as 10. The explicit length keeps the
        // leading NUL in the expected bytes.
        QTest::newRow("line feed, tab")
            << QByteArray("\n\tA") << false << QByteArray("\x00\x0a", 2);
        QTest::newRow("CR is not passed over")
            << QByteArray("\r7") << false << QByteArray("\x00", 1);
        QTest::newRow("odd length, last alone")
            << QByteArray("7F7") << false << QByteArray("\x7f\x07");
        // Bits fill a unit from the left and missing ones count as 0, so a short group "1" is
        // 10000000, or 80 hex, and not 1.
        QTest::newRow("group 1") << QByteArray("1") << true << QByteArray("\x80");
        QTest::newRow("group 01") << QByteArray("01") << true << QByteArray("\x40");
        QTest::newRow("group 011") << QByteArray("011") << true << QByteArray("\x60");
        // These are eight characters, CR and LF among them, and any that is not 1 counts as 0:
        // 10000001, or 81 hex.
        QTest::newRow("only 1 is a bit") << QByteArray("1x 2\r\n01") << true << QByteArray("\x81");
        QTest::newRow("full then short")
            << QByteArray("111111111") << true << QByteArray("\xff\x80");
    }
    void readingUnits() {
        QFETCH(QByteArray, cipher);
        QFETCH(bool, binaryForm);
        QFETCH(QByteArray, values);
        const std::string out = binaryForm ? DecryptBinary(cipher.toStdString(), One)
                                           : DecryptHex(cipher.toStdString(), One);
        // Checked before the loop, which uses the same index for both strings.
        QCOMPARE(out.size(), size_t(values.size())); // one character per unit, short last included
        for (size_t i = 0; i < out.size(); ++i)
            QCOMPARE(int(static_cast<unsigned char>(out[i])) ^ K,
                     int(static_cast<unsigned char>(values[qsizetype(i)])));
    }

    void keyDigitsAndKeystream() {
        // The decimal codes are joined without padding or separator: 9, 10 and 255 give "910255".
        QCOMPARE(KeyDigits("A"), std::string("65"));
        QCOMPARE(KeyDigits(bytes({9, 10, 255})), std::string("910255"));
        // Keys with the same digits encipher alike; the stream starts over after the last.
        QCOMPARE(EncryptHex("abc", bytes({1, 2})), EncryptHex("abc", bytes({12})));
        Keystream ks("A"); // "65"
        // next() returns the character code of a digit, 54 for '6', not its value 6.
        QCOMPARE(int(ks.next()), int('6'));
        QCOMPARE(int(ks.next()), int('5'));
        QCOMPARE(int(ks.next()), int('6'));
        // A CR LF pair is two characters like any other: four hex digits.
        QCOMPARE(EncryptHex("\r\n", One), std::string("3C3B"));
    }

    void emptyTextAndWrongKey() {
        QCOMPARE(EncryptHex("", "key"), std::string());
        QCOMPARE(DecryptBinary("", "key"), std::string());
        const std::string secret = "Meet me at noon.\r\n";
        const std::string c = EncryptHex(secret, "right");
        // A wrong key raises no error: it yields other text of the same length, because the length
        // depends on the cipher text alone.
        QVERIFY(DecryptHex(c, "wrong") != secret);
        QCOMPARE(DecryptHex(c, "wrong").size(), secret.size());
    }

    // For any text and key the matching Decrypt gives the text back, and the forms have
    // their length and alphabet.
    void roundTripProperty() {
        // The fixed seed repeats the same 2000 cases in each run, so a failure can be reproduced.
        // Adding or reordering draws changes the cases that follow.
        QRandomGenerator rng(99);
        for (int i = 0; i < 2000; ++i) {
            const std::string text = randomBytes(rng, 100);
            std::string key = randomBytes(rng, 12);
            // The property is tested for keys of at least one byte, so an empty draw is replaced.
            if (key.empty())
                key.assign(1, 'k');
            const std::string hex = EncryptHex(text, key);
            const std::string bin = EncryptBinary(text, key);
            QCOMPARE(hex.size(), text.size() * 2);
            QCOMPARE(bin.size(), text.size() * 8);
            // all_of is true for an empty range, so an empty random text passes here too.
            QVERIFY(std::all_of(hex.begin(), hex.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            }));
            QVERIFY(
                std::all_of(bin.begin(), bin.end(), [](char c) { return c == '0' || c == '1'; }));
            QCOMPARE(DecryptHex(hex, key), text);
            QCOMPARE(DecryptBinary(bin, key), text);
        }
    }

    void noLengthLimits() {
        const std::string text(200000, 'x');
        // Each byte 200 adds the digits "200". The text has 200,000 units, more than the 120,000
        // digits, so the keystream also has to start over once at this size.
        const std::string key(40000, char(200)); // 120,000 digits: past any 16-bit position
        QCOMPARE(DecryptBinary(EncryptBinary(text, key), key), text);
        QCOMPARE(DecryptHex(EncryptHex(text, key), key), text);
    }
};

QUILLET_TEST_APPLESS_MAIN(TestKeyCipher)
#include "tst_keycipher.moc"

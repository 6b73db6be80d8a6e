/*
 * Runs the encrypt and decrypt menu commands on a document and checks the whole path: the key
 * prompt, the text put back into the control, the undo snapshot and the refusal messages. Keys and
 * message answers are queued on app.dialogs before a command is triggered, and what was asked is
 * read back from it afterwards. Text, Modified and UndoText are looked up by document number,
 * which is 1 throughout.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {
// Compared literally with the prompt shown, so the two spaces between the sentences matter.
const QString EncryptPrompt =
    u"Enter the encryption key.  This key will be vital for decrypting this text later."_s;
const QString DecryptPrompt =
    u"Enter the decryption key.  This is the key that was typed for encryption."_s;
} // namespace

class TestCipherCommands : public QObject {
    Q_OBJECT

private slots:
    void commandsAskAndTransform_data() {
        QTest::addColumn<QString>("encrypt");
        QTest::addColumn<QString>("decrypt");
        // Cipher characters per plain character: two hex digits or eight bits.
        QTest::addColumn<int>("factor");
        QTest::newRow("hex") << u"mnuEncryptHex"_s << u"mnuDecryptHex"_s << 2;
        QTest::newRow("binary") << u"mnuEncryptBinary"_s << u"mnuDecryptBinary"_s << 8;
    }
    void commandsAskAndTransform() {
        QFETCH(QString, encrypt);
        QFETCH(QString, decrypt);
        QFETCH(int, factor);
        AppFixture app;
        // é and € both have a one-byte Windows-1252 code, so each of the 16 characters, CR and LF
        // included, becomes one unit: 32 hex digits or 128 bits.
        const QString plain = u"caf\u00e9 \u20ac\r\nline two"_s;
        app.text(1)->SetText(plain);
        app.dialogs.expectInput(u"s3cret"_s);
        app.main.findChild<QAction*>(encrypt)->trigger();
        const auto& asked = app.dialogs.shown().back();
        QCOMPARE(asked.text, EncryptPrompt);
        QCOMPARE(asked.title, u"Encrypt"_s);
        QVERIFY(asked.secret); // the key is not echoed
        const QString cipher = app.text(1)->Text();
        QCOMPARE(cipher.size(), plain.size() * factor);
        // The cipher text is one unbroken line; even the CR LF of the plain text is enciphered
        // rather than passed through.
        QVERIFY(!cipher.contains(u'\r'));
        QVERIFY(Modified[1]);
        QCOMPARE(UndoText[1], plain); // Undo restores the plain text

        app.dialogs.expectInput(u"s3cret"_s);
        app.main.findChild<QAction*>(decrypt)->trigger();
        // The last entry is fetched anew, since the decrypt prompt now follows the encrypt prompt.
        QCOMPARE(app.dialogs.shown().back().text, DecryptPrompt);
        QCOMPARE(app.dialogs.shown().back().title, u"Decrypt"_s);
        QCOMPARE(app.text(1)->Text(), plain);
    }

    void emptyOrCancelledKeyOnlyRetakesTheSnapshot() {
        AppFixture app;
        app.text(1)->SetText(u"old"_s);
        // Puts "old" into the snapshot, so that finding "plain" there later proves the command
        // took a new one although it changed no text.
        TakeUndoSnapshot();
        app.text(1)->SetText(u"plain"_s);
        app.dialogs.expectInput(QString());
        app.run("mnuEncryptHex");
        QCOMPARE(app.text(1)->Text(), u"plain"_s);
        QCOMPARE(UndoText[1], u"plain"_s);
        // nullopt stands for a cancelled dialog, the empty string above for one accepted without a
        // key; both must leave the text as it is.
        app.dialogs.expectInput(std::nullopt);
        app.run("mnuDecryptBinary");
        QCOMPARE(app.text(1)->Text(), u"plain"_s);
    }

    void noDocumentOpenGivesANewEmptyOne() {
        AppFixture app;
        // Closes the only document, so the command has to open one before it can work. Its empty
        // text enciphers to empty text.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        app.dialogs.expectInput(u"k"_s);
        app.run("mnuEncryptBinary");
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.text(1)->Text(), QString());
    }

    // A character without a code is named whole in the message, and nothing is lost.
    void characterWithoutCodeIsRefusedNotLost_data() {
        QTest::addColumn<bool>("inKey");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("named");
        QTest::newRow("text, CJK") << false << u"\u4e2d"_s << u"\"\u4e2d\" (U+4E2D)"_s;
        QTest::newRow("text, beyond U+FFFF")
            << false << u"\U0001F600"_s << u"\"\U0001F600\" (U+1F600)"_s;
        // A lone surrogate is reported by its own code, U+D83D, whereas the pair in the row above
        // is joined and reported as U+1F600.
        QTest::newRow("text, lone surrogate")
            << false << QString(QChar(0xD83D)) << u"\""_s + QChar(0xD83D) + u"\" (U+D83D)"_s;
        QTest::newRow("key, CJK") << true << u"\u4e2d"_s << u"\"\u4e2d\" (U+4E2D)"_s;
        QTest::newRow("key, beyond U+FFFF")
            << true << u"\U0001F600"_s << u"\"\U0001F600\" (U+1F600)"_s;
    }
    void characterWithoutCodeIsRefusedNotLost() {
        QFETCH(bool, inKey);
        QFETCH(QString, bad);
        QFETCH(QString, named);
        AppFixture app;
        const QString text = inKey ? u"plain"_s : u"ok "_s + bad + u" end"_s;
        app.text(1)->SetText(text);
        if (inKey) // the text is checked first, before the key is asked for
            app.dialogs.expectInput(u"key"_s + bad);
        app.dialogs.expectMessage();
        app.run("mnuEncryptHex");
        const QString expected = inKey
            ? u"The key cannot be used: %1 has no Windows-1252 code."_s.arg(named)
            : u"The text cannot be enciphered: %1 has no Windows-1252 code."_s.arg(named);
        // Comparing the whole list also proves that exactly one message was shown.
        QCOMPARE(app.dialogs.messages(), QStringList{expected});
        QCOMPARE(app.text(1)->Text(), text);
    }

    void decipheredNulIsKept() {
        // Hex 31 is 49, and 49 XOR 49 is 0; hex 41 is 65, and 65 XOR 49 is 112, the letter p. The
        // NUL must stay in the control as a character and not cut off the p behind it.
        AppFixture app;
        // With the key "\x01" every unit is combined with 49: "31" deciphers to code 0.
        app.text(1)->SetText(u"3141"_s);
        app.dialogs.expectInput(QString(QChar(1)));
        app.run("mnuDecryptHex");
        QCOMPARE(app.text(1)->Text(), QString(QChar(0)) + u"p"_s);
    }
};

QUILLET_TEST_MAIN(TestCipherCommands)
#include "tst_ciphercommands.moc"

#include "cipher/CipherCommands.h"

#include "app/MDIForm1.h"
#include "cipher/KeyCipher.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "platform/AnsiCodePage.h"
#include "platform/Dialogs.h"
#include "platform/LargeText.h"
#include "platform/TextBox.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

enum class Direction { Encrypt, Decrypt };

// Each transform gives the new document text for Windows-1252 codes and a key of codes.
using Transform = QString (*)(const std::string& codes, const std::string& key);

// The enciphered forms are plain ASCII digits, written straight into the text.
QString encryptHex(const std::string& codes, const std::string& key) {
    QString out(qsizetype(codes.size()) * 2, Qt::Uninitialized);
    Platform::AdviseLargePages(out.data(), size_t(out.size()) * sizeof(QChar));
    KeyCipher::EncryptHexInto(codes, KeyCipher::KeyBlock(key),
                              reinterpret_cast<char16_t*>(out.data()));
    return out;
}
QString encryptBinary(const std::string& codes, const std::string& key) {
    QString out(qsizetype(codes.size()) * 8, Qt::Uninitialized);
    Platform::AdviseLargePages(out.data(), size_t(out.size()) * sizeof(QChar));
    KeyCipher::EncryptBinaryInto(codes, KeyCipher::KeyBlock(key),
                                 reinterpret_cast<char16_t*>(out.data()));
    return out;
}
QString decryptHex(const std::string& codes, const std::string& key) {
    return Platform::CodesToText(KeyCipher::DecryptHex(codes, key));
}
QString decryptBinary(const std::string& codes, const std::string& key) {
    return Platform::CodesToText(KeyCipher::DecryptBinary(codes, key));
}

void tell(const QString& text) {
    MainForm->dialogs().messageBox(MainForm, text, Platform::MessageButtons::Ok);
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
}
void wipe(QString& s) {
    s.fill(QChar(u'\0'));
}

QString describe(QChar c) {
    return u"\"%1\" (U+%2)"_s.arg(
        QString(c), QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
}

void runCipher(Direction direction, const QString& prompt, const QString& title,
               Transform transform) {
    const short s = ActiveDocIndex();
    if (s < 1)
        return;
    TakeUndoSnapshot();
    const QString text = Documents[s]->Text1->Text();

    // Character codes are Windows-1252 codes. A character without one cannot be enciphered
    // without being lost, so the command refuses before asking for the key.
    std::string codes;
    if (direction == Direction::Encrypt) {
        qsizetype bad = -1;
        auto converted = Platform::TextToCodes(text, &bad);
        if (!converted) {
            tell(u"The text cannot be enciphered: %1 has no Windows-1252 code."_s.arg(
                describe(text[bad])));
            return;
        }
        codes = std::move(*converted);
    }

    QString key = MainForm->dialogs().inputBox(MainForm, prompt, title, true).value_or(QString());
    if (key.isEmpty())
        return;
    qsizetype bad = -1;
    auto keyCodes = Platform::TextToCodes(key, &bad);
    if (!keyCodes) {
        tell(u"The key cannot be used: %1 has no Windows-1252 code."_s.arg(describe(key[bad])));
        wipe(key);
        return;
    }
    wipe(key);

    if (direction == Direction::Decrypt) {
        // A character without a code is no digit of either form: it reads like any other
        // character outside the form's alphabet.
        codes.resize(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            codes[size_t(i)] = char(Platform::CharCode(text[i]).value_or('?'));
    }
    const QString result = transform(codes, *keyCodes);
    wipe(*keyCodes);
    Documents[s]->Text1->SetText(result);
}

const QString EncryptPrompt =
    u"Enter the encryption key.  This key will be vital for decrypting this text later."_s;
const QString DecryptPrompt =
    u"Enter the decryption key.  This is the key that was typed for encryption."_s;

} // namespace

void mnuEncryptHex_Click() {
    runCipher(Direction::Encrypt, EncryptPrompt, u"Encrypt"_s, encryptHex);
}

void mnuDecryptHex_Click() {
    runCipher(Direction::Decrypt, DecryptPrompt, u"Decrypt"_s, decryptHex);
}

void mnuEncryptBinary_Click() {
    runCipher(Direction::Encrypt, EncryptPrompt, u"Encrypt"_s, encryptBinary);
}

void mnuDecryptBinary_Click() {
    runCipher(Direction::Decrypt, DecryptPrompt, u"Decrypt"_s, decryptBinary);
}

#include "cipher/CipherCommands.h"

#include "cipher/KeyCipher.h"
#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "documents/UndoSteps.h"
#include "platform/AnsiCodePage.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "textbox/LargeText.h"
#include "textbox/TextBox.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// The enciphered forms are plain ASCII digits, written straight into the text; a unit is one
// code of the plain text, and two (hex) or eight (binary) digits of the enciphered one.
struct Transform {
    int unitIn;  // characters of the old text per unit
    int unitOut; // characters of the new text per unit
    bool encrypt;
    // Transforms `in` (codes, whole units from a start that is a whole number of key cycles)
    // into `out`.
    void (*run)(std::string_view in, const std::string& key, const KeyCipher::KeyBlock& kb,
                char16_t* out, std::string& scratch);
};

const Transform EncryptHex{1, 2, true,
                           [](std::string_view in, const std::string&,
                              const KeyCipher::KeyBlock& kb, char16_t* out,
                              std::string&) { KeyCipher::EncryptHexInto(in, kb, out); }};
const Transform EncryptBinary{1, 8, true,
                              [](std::string_view in, const std::string&,
                                 const KeyCipher::KeyBlock& kb, char16_t* out,
                                 std::string&) { KeyCipher::EncryptBinaryInto(in, kb, out); }};
const Transform DecryptHex{2, 1, false,
                           [](std::string_view in, const std::string& key,
                              const KeyCipher::KeyBlock&, char16_t* out, std::string& codes) {
                               codes.resize((in.size() + 1) / 2);
                               KeyCipher::DecryptHexInto(in, key, codes.data());
                               Platform::CodesToChars(codes, out);
                           }};
const Transform DecryptBinary{8, 1, false,
                              [](std::string_view in, const std::string& key,
                                 const KeyCipher::KeyBlock&, char16_t* out, std::string& codes) {
                                  codes.resize((in.size() + 7) / 8);
                                  KeyCipher::DecryptBinaryInto(in, key, codes.data());
                                  Platform::CodesToChars(codes, out);
                              }};

// The new text, made in steps of whole key cycles so that each step starts the keystream
// afresh at its first unit; nothing once `sink` said stop. Deciphering takes the codes of
// `text` step by step; enciphering takes `codes`, made beforehand.
std::optional<QString> transformText(const Transform& t, const QString& text,
                                     const std::string& codes, const std::string& key,
                                     Platform::ProgressSink& sink) {
    const qsizetype n = t.encrypt ? qsizetype(codes.size()) : text.size();
    const qsizetype units = (n + t.unitIn - 1) / t.unitIn;
    const qsizetype cycle = qsizetype(KeyCipher::KeyDigits(key).size());
    const qsizetype step = cycle * std::max<qsizetype>(1, (qsizetype(1) << 20) / cycle);
    const qsizetype outSize = t.encrypt ? n * t.unitOut : units;
    QString out(outSize, Qt::Uninitialized);
    TextControl::AdviseLargePages(out.data(), size_t(outSize) * sizeof(QChar));
    auto* o = reinterpret_cast<char16_t*>(out.data());
    const KeyCipher::KeyBlock kb(key);
    std::string in, scratch;
    for (qsizetype u = 0; u < units; u += step) {
        const qsizetype from = u * t.unitIn;
        const qsizetype len = std::min(n, (u + step) * t.unitIn) - from;
        std::string_view chunk;
        if (t.encrypt) {
            chunk = std::string_view(codes).substr(size_t(from), size_t(len));
        } else {
            // A character without a code is no digit of either form: it reads like any other
            // character outside the form's alphabet.
            in.resize(size_t(len));
            for (qsizetype i = 0; i < len; ++i)
                in[size_t(i)] = char(Platform::CharCode(text[from + i]).value_or('?'));
            chunk = in;
        }
        t.run(chunk, key, kb, o + u * t.unitOut, scratch);
        if (!sink.report(u + step, units))
            return std::nullopt;
    }
    return out;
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

void runCipher(const QString& prompt, const QString& title, const Transform& transform) {
    const short s = ActiveDocIndex();
    if (s < 1)
        return;
    const KeptUndo undoBefore(s);
    TakeUndoSnapshot();
    const QString text = Documents[s]->Text1->Text();

    // Character codes are Windows-1252 codes. A character without one cannot be enciphered
    // without being lost, so the command refuses before asking for the key.
    std::string codes;
    if (transform.encrypt) {
        qsizetype bad = -1;
        auto converted = Platform::TextToCodes(text, &bad);
        if (!converted) {
            tell(u"The text cannot be enciphered: %1 has no Windows-1252 code."_s.arg(
                Platform::QuotedCharacter(text, bad)));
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
        tell(u"The key cannot be used: %1 has no Windows-1252 code."_s.arg(
            Platform::QuotedCharacter(key, bad)));
        wipe(key);
        return;
    }
    wipe(key);

    // Off the event thread, with progress when it takes long; the text is its own copy.
    const std::optional<QString> result = Platform::RunWithProgress<QString>(
        MainForm->dialogs(), MainForm,
        transform.encrypt ? u"Enciphering\u2026"_s : u"Deciphering\u2026"_s,
        [&](Platform::ProgressSink& sink) {
            return transformText(transform, text, codes, *keyCodes, sink).value_or(QString());
        });
    wipe(*keyCodes);
    if (!result) { // cancelled: all as it was, the undo snapshot too
        undoBefore.restore();
        return;
    }
    Documents[s]->Text1->SetText(*result);
}

const QString EncryptPrompt =
    u"Enter the encryption key.  This key will be vital for decrypting this text later."_s;
const QString DecryptPrompt =
    u"Enter the decryption key.  This is the key that was typed for encryption."_s;

} // namespace

void mnuEncryptHex_Click() {
    runCipher(EncryptPrompt, u"Encrypt"_s, EncryptHex);
}

void mnuDecryptHex_Click() {
    runCipher(DecryptPrompt, u"Decrypt"_s, DecryptHex);
}

void mnuEncryptBinary_Click() {
    runCipher(EncryptPrompt, u"Encrypt"_s, EncryptBinary);
}

void mnuDecryptBinary_Click() {
    runCipher(DecryptPrompt, u"Decrypt"_s, DecryptBinary);
}

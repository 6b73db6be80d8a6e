// quillet-cipher: the editor's key cipher on standard input and output, without any window.
#include "cipher/KeyCipher.h"
#include "cipher/RunnerFiles.h"
#include "cipher/TerminalKey.h"
#include "platform/AnsiCodePage.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <clocale>
#include <string>
#include <unistd.h>

namespace {

// Goes to standard output for --help. Wrong arguments get a one-line message that points to --help
// and exit code 2, so this text doesn't mix with the messages on standard error.
const char* Usage =
    "Usage: quillet-cipher COMMAND [--utf8] [--key-file FILE]\n"
    "\n"
    "Enciphers or deciphers standard input with a key, as Quillet's Format menu does, and\n"
    "writes the result to standard output.\n"
    "\n"
    "Commands:\n"
    "  encrypt-hex      two upper-case hex digits per character\n"
    "  decrypt-hex\n"
    "  encrypt-binary   eight binary digits per character\n"
    "  decrypt-binary\n"
    "\n"
    "Options:\n"
    "  --utf8           read and write UTF-8 text, and read the key file as UTF-8; without\n"
    "                   it, bytes are Windows-1252 character codes, byte for byte, as the\n"
    "                   editor uses them\n"
    "  --key-file FILE  read the key from FILE, a regular file of at most 1 MiB (one final\n"
    "                   line end is not part of it); without it the key is asked for on the\n"
    "                   terminal, not echoed, and read in the terminal's encoding (the locale)\n"
    "  --help           this text\n"
    "\n"
    "The key is never taken from the command line, where other users could see it.\n"
    "The cipher hides text from a casual reader; it is no protection against a determined one.\n";

// Gives the exit code back instead of ending the program, so main writes "return fail(...)". Wrong
// arguments pass 2, and other failures keep the default 1. A failed write to standard error is
// ignored, as there is nowhere left to report it.
int fail(const std::string& message, int code = 1) {
    std::string ignored;
    (void)Runner::writeAll(STDERR_FILENO, "quillet-cipher: " + message + "\n", ignored);
    return code;
}

// Blanks the characters in place and keeps the length, so a wiped string is not an empty one.
void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
}
// Reaches the real characters only while this QString is their sole owner. Qt shares data between
// copies, so filling a shared one would detach it and blank a new copy.
void wipe(QString& s) {
    s.fill(QChar(u'\0'));
}

// A text's Windows-1252 codes; false with `bad` naming the first character that has none.
bool textToCodes(const QString& text, std::string& codes, std::string& bad) {
    // Receives the index of the first character without a code, for the message below.
    qsizetype at = -1;
    auto converted = Platform::TextToCodes(text, &at);
    if (!converted) {
        // Worded to follow "the key holds" or "the text holds", which the callers put in front.
        bad = Platform::QuotedCharacter(text, at).toStdString() +
              ", which has no Windows-1252 code";
        return false;
    }
    codes = std::move(*converted);
    wipe(*converted);
    return true;
}

// UTF-8 to Windows-1252 codes; false when a character has no code, unless `substitute` asks
// for "?" in its place (and for anything that is not UTF-8).
bool utf8ToCodes(const std::string& utf8, std::string& codes, std::string& bad,
                 bool substitute = false) {
    QStringDecoder dec(QStringDecoder::Utf8);
    QString text = dec(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    // The decoder knows of an error only after the conversion above has run. When substituting,
    // bad bytes are let through: Qt decodes them to U+FFFD, which has no code and so ends up as
    // "?".
    if (dec.hasError() && !substitute) {
        wipe(text);
        bad = "input that is not UTF-8";
        return false;
    }
    if (!substitute) {
        const bool ok = textToCodes(text, codes, bad);
        wipe(text);
        return ok;
    }
    // One code for each UTF-16 unit, so a character above U+FFFF takes two places. Keeping a place
    // for what cannot be converted, rather than dropping it, keeps the digits after it in their
    // own pairs or groups of eight.
    codes.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        codes[size_t(i)] = char(Platform::CharCode(text[i]).value_or('?'));
    return true;
}

// The way back for --utf8: codes to text, then text to UTF-8 bytes.
std::string fromCodes(const std::string& codes) {
    return Platform::CodesToText(codes).toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before anything is opened. With a standard descriptor closed, the key file could
    // otherwise be given number 0, 1 or 2 and be taken for input or output.
    Runner::guardStandardDescriptors();
    std::setlocale(LC_CTYPE, ""); // the terminal's encoding, for a typed key
    std::string command;
    const char* keyFile = nullptr;
    bool utf8 = false;
    std::string reason;
    // Options may stand before or after the command. The first word that doesn't begin with "--"
    // is the command, so "-x" is reported later as an unknown command, while a second word is an
    // unknown argument.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            if (!Runner::writeAll(STDOUT_FILENO, Usage, reason))
                return fail("cannot write the help text: " + reason);
            return 0;
        } else if (a == "--utf8") {
            utf8 = true;
        } else if (a == "--key-file") {
            // The next argument is taken as the file name whatever it looks like, even if it
            // starts with "--". If the option is repeated, the last name counts.
            if (++i >= argc)
                return fail("--key-file needs a file name", 2);
            keyFile = argv[i];
        } else if (command.empty() && a.rfind("--", 0) != 0) {
            command = a;
        } else {
            return fail("unknown argument \"" + a + "\"; see --help", 2);
        }
    }
    using Transform = std::string (*)(std::string_view, std::string_view);
    // Chosen before the key is asked for, so a mistyped command fails without a prompt and without
    // reading any input.
    Transform transform = nullptr;
    if (command == "encrypt-hex")
        transform = KeyCipher::EncryptHex;
    else if (command == "decrypt-hex")
        transform = KeyCipher::DecryptHex;
    else if (command == "encrypt-binary")
        transform = KeyCipher::EncryptBinary;
    else if (command == "decrypt-binary")
        transform = KeyCipher::DecryptBinary;
    else
        return fail(command.empty() ? std::string("no command given; see --help")
                                    : "unknown command \"" + command + "\"; see --help",
                    2);

    // The key as Windows-1252 codes.
    std::string key, error, bad;
    if (keyFile) {
        if (!Runner::readKeyFile(keyFile, key, error))
            return fail(error);
        // The choice changes the keystream: "é" saved as UTF-8 is the bytes 195 and 169, giving
        // the digits "195169", but with --utf8 it is the single code 233, giving "233". Both
        // directions must therefore read the key file the same way.
        if (utf8) {
            std::string codes;
            const bool ok = utf8ToCodes(key, codes, bad);
            // Wiped before the result is tested, so the file's bytes are blanked on success and on
            // failure.
            wipe(key);
            if (!ok)
                return fail("the key holds " + bad);
            key = std::move(codes);
        }
    } else {
        // A typed key is already text, so it is converted to codes with or without --utf8.
        QString typed;
        if (!Runner::AskKey(typed, error))
            return fail(error);
        const bool ok = textToCodes(typed, key, bad);
        wipe(typed);
        if (!ok)
            return fail("the key holds " + bad);
    }
    // The cipher functions return the text unchanged for an empty key, so without this test plain
    // text would be written as if it were enciphered.
    if (key.empty())
        return fail("the key is empty");

    std::string input;
    // The input is read whole before anything is written, so a read error leaves no partial result
    // on standard output.
    if (!Runner::readAll(STDIN_FILENO, input, reason)) {
        wipe(key);
        return fail("cannot read standard input: " + reason);
    }
    if (utf8) {
        // Deciphering reads a character without a code like any other outside its alphabet.
        const bool decrypt = command.rfind("decrypt", 0) == 0;
        std::string codes;
        if (!utf8ToCodes(input, codes, bad, decrypt)) {
            wipe(key);
            return fail("the text holds " + bad);
        }
        input = std::move(codes);
    }
    // A wrong key is not noticed here: the cipher has no check value, and deciphering just gives
    // other characters.
    std::string result = transform(input, key);
    wipe(key);
    if (utf8)
        result = fromCodes(result);
    // No line end is added. After hex digits it would count as a last short unit and decipher to
    // one character too many.
    if (!Runner::writeAll(STDOUT_FILENO, result, reason))
        return fail("cannot write the result: " + reason);
    return 0;
}

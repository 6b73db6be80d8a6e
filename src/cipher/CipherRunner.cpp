// quillet-cipher: the editor's key cipher on standard input and output, without any window.
#include "cipher/KeyCipher.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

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
    "  --utf8           read and write UTF-8 text; without it, bytes are Windows-1252\n"
    "                   character codes, byte for byte, as the editor uses them\n"
    "  --key-file FILE  read the key from FILE (one final line end is not part of it);\n"
    "                   without it the key is asked for on the terminal, not echoed\n"
    "  --help           this text\n"
    "\n"
    "The key is never taken from the command line, where other users could see it.\n"
    "The cipher hides text from a casual reader; it is no protection against a determined one.\n";

int fail(const std::string& message, int code = 1) {
    std::cerr << "quillet-cipher: " << message << "\n";
    return code;
}

// UTF-8 to Windows-1252 codes; false when a character has no code, unless `substitute` asks
// for "?" in its place (and for anything that is not UTF-8).
bool toCodes(const std::string& utf8, std::string& codes, std::string& bad,
             bool substitute = false) {
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString text = dec(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    if (dec.hasError() && !substitute) {
        bad = "input that is not UTF-8";
        return false;
    }
    QStringEncoder enc("windows-1252", QStringEncoder::Flag::Stateless);
    codes.clear();
    codes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QByteArray b = enc(QStringView(text).mid(i, 1));
        if ((enc.hasError() || b.size() != 1) && substitute) {
            codes += '?';
            continue;
        }
        if (enc.hasError() || b.size() != 1) {
            bad.assign(1, '"');
            bad.append(QString(text[i]).toStdString()).append("\", which has no Windows-1252 code");
            return false;
        }
        codes += b[0];
    }
    return true;
}

std::string fromCodes(const std::string& codes) {
    QStringDecoder dec("windows-1252");
    const QString text = dec(QByteArrayView(codes.data(), qsizetype(codes.size())));
    return text.toStdString();
}

bool readKeyFile(const char* path, std::string& key, std::string& error) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot read key file \"") + path + "\": " + std::strerror(errno);
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        key.append(buf, n);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        error = std::string("cannot read key file \"") + path + "\"";
        return false;
    }
    if (!key.empty() && key.back() == '\n')
        key.pop_back();
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return true;
}

// Asks on the terminal without echoing what is typed.
bool askKey(std::string& key, std::string& error) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        error = "no terminal to ask for the key on; use --key-file";
        return false;
    }
    const char prompt[] = "Key: ";
    (void)!::write(tty, prompt, sizeof prompt - 1);
    termios old{};
    const bool isTerm = ::tcgetattr(tty, &old) == 0;
    if (isTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    char c;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        key += c;
    if (isTerm)
        ::tcsetattr(tty, TCSAFLUSH, &old);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    if (!key.empty() && key.back() == '\r')
        key.pop_back();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string command;
    const char* keyFile = nullptr;
    bool utf8 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << Usage;
            return 0;
        } else if (a == "--utf8") {
            utf8 = true;
        } else if (a == "--key-file") {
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

    std::string key, error;
    if (!(keyFile ? readKeyFile(keyFile, key, error) : askKey(key, error)))
        return fail(error);
    std::string bad;
    if (utf8) {
        std::string codes;
        if (!toCodes(key, codes, bad))
            return fail("the key holds " + bad);
        std::fill(key.begin(), key.end(), '\0');
        key = std::move(codes);
    }
    if (key.empty())
        return fail("the key is empty");

    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (utf8) {
        // Deciphering reads a character without a code like any other outside its alphabet.
        const bool decrypt = command.rfind("decrypt", 0) == 0;
        std::string codes;
        if (!toCodes(input, codes, bad, decrypt))
            return fail("the text holds " + bad);
        input = std::move(codes);
    }
    std::string result = transform(input, key);
    std::fill(key.begin(), key.end(), '\0');
    if (utf8)
        result = fromCodes(result);
    std::cout.write(result.data(), std::streamsize(result.size()));
    std::cout.flush();
    return std::cout ? 0 : fail("cannot write the result");
}

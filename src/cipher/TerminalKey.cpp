#include "cipher/TerminalKey.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

namespace Runner {

namespace {

// What a signal handler needs to give the terminal its echo back. Only async-signal-safe
// calls touch it there.
int echoTty = -1;
termios echoSettings{};
volatile sig_atomic_t echoIsOff = 0;

void restoreEchoAndDie(int sig) {
    if (echoIsOff) {
        ::tcsetattr(echoTty, TCSANOW, &echoSettings);
        (void)!::write(echoTty, "\n", 1);
    }
    // The handler was installed with SA_RESETHAND: the signal, blocked until the handler
    // returns, then ends the program as it would have without us.
    ::raise(sig);
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Catches the signals that end the program while the echo is off; one that the program was
// started with ignored stays ignored.
struct EndingSignalGuard {
    struct sigaction old[std::size(EndingSignals)]{};
    bool installed[std::size(EndingSignals)]{};

    EndingSignalGuard() {
        struct sigaction sa {};
        sa.sa_handler = restoreEchoAndDie;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int s : EndingSignals)
            sigaddset(&sa.sa_mask, s);
        for (size_t i = 0; i < std::size(EndingSignals); ++i) {
            if (::sigaction(EndingSignals[i], nullptr, &old[i]) == 0 &&
                old[i].sa_handler != SIG_IGN)
                installed[i] = ::sigaction(EndingSignals[i], &sa, nullptr) == 0;
        }
    }
    ~EndingSignalGuard() {
        for (size_t i = 0; i < std::size(EndingSignals); ++i)
            if (installed[i])
                ::sigaction(EndingSignals[i], &old[i], nullptr);
    }
};

} // namespace

bool DecodeTyped(const std::string& bytes, QString& text, std::string& error) {
    const char* codeset = ::nl_langinfo(CODESET);
    const auto invalid = [&] {
        error = std::string("the typed key is not text in the terminal's encoding (") + codeset +
                "); set the locale (LANG or LC_ALL) to the terminal's encoding";
        return false;
    };
    text.clear();
    if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (utf8.hasError()) {
            text.fill(QChar(u'\0'));
            return invalid();
        }
        return true;
    }
    std::mbstate_t state{};
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, p, left, &state);
        if (n == size_t(-1) || n == size_t(-2)) {
            text.fill(QChar(u'\0'));
            return invalid();
        }
        if (n == 0) // a NUL byte
            n = 1;
        text += QString::fromWCharArray(&wc, 1);
        wc = 0;
        p += n;
        left -= n;
    }
    return true;
}

bool AskKey(QString& key, std::string& error) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        error = "no terminal to ask for the key on; use --key-file";
        return false;
    }
    std::string typed;
    typed.reserve(1024); // growing would leave copies of the key behind
    bool readFailed = false;
    int readErrno = 0;
    {
        EndingSignalGuard guard;
        termios old{};
        const bool isTerm = ::tcgetattr(tty, &old) == 0;
        if (isTerm) {
            echoTty = tty;
            echoSettings = old;
            echoIsOff = 1;
            termios quiet = old;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(tty, TCSAFLUSH, &quiet);
        }
        // The prompt comes once the echo is off, so nothing typed after it is shown.
        const char prompt[] = "Key: ";
        (void)!::write(tty, prompt, sizeof prompt - 1);
        char c;
        for (;;) {
            const ssize_t n = ::read(tty, &c, 1);
            if (n == 1 && c != '\n') {
                typed += c;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                readFailed = true;
                readErrno = errno;
            }
            break;
        }
        c = 0;
        if (isTerm) {
            ::tcsetattr(tty, TCSAFLUSH, &old);
            echoIsOff = 0;
        }
        (void)!::write(tty, "\n", 1);
    }
    ::close(tty);
    if (readFailed) {
        std::fill(typed.begin(), typed.end(), '\0');
        error = std::string("cannot read the key from the terminal: ") + std::strerror(readErrno);
        return false;
    }
    if (!typed.empty() && typed.back() == '\r')
        typed.pop_back();
    const bool ok = DecodeTyped(typed, key, error);
    std::fill(typed.begin(), typed.end(), '\0');
    return ok;
}

} // namespace Runner

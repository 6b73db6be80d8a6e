#include "app/StandardInput.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype Block = 1 << 16;

enum class Step { More, End, Failed };

// One read() onto the end of `bytes`; at the end, or on a failure (with its reason in `error`),
// says so.
Step readOnce(int fd, QByteArray& bytes, qsizetype maxBytes, QString& error) {
    const qsizetype have = bytes.size();
    bytes.resize(have + Block);
    ssize_t n;
    do
        n = ::read(fd, bytes.data() + have, size_t(Block));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        bytes.resize(have);
        error = QString::fromLocal8Bit(std::strerror(errno));
        return Step::Failed;
    }
    bytes.resize(have + n);
    if (bytes.size() > maxBytes) {
        // Each byte gives at least one character: no need to read the rest.
        error = u"It is too large to open (more than %1 bytes)"_s.arg(maxBytes);
        return Step::Failed;
    }
    return n == 0 ? Step::End : Step::More;
}

} // namespace

void ReadStandardInput(FileRequest& request, qsizetype maxBytes, int fd) {
    QByteArray bytes;
    for (;;) {
        switch (readOnce(fd, bytes, maxBytes, request.error)) {
        case Step::More:
            continue;
        case Step::End:
            request.bytes = std::move(bytes);
            return;
        case Step::Failed:
            return;
        }
    }
}

bool StandardInputIsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

StandardInputReader::StandardInputReader(FileRequest request, qsizetype maxBytes, int fd,
                                         QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_maxBytes(maxBytes), m_fd(fd),
      m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &StandardInputReader::readSome);
}

void StandardInputReader::readSome() {
    // Told readable, so one read() does not block, on a pipe, a terminal or a file alike.
    switch (readOnce(m_fd, m_request.bytes, m_maxBytes, m_request.error)) {
    case Step::More:
        return;
    case Step::End:
        break;
    case Step::Failed:
        m_request.bytes.clear();
        break;
    }
    m_notifier->setEnabled(false);
    // Told from the event loop: the receiver may delete this reader.
    QTimer::singleShot(0, this, &StandardInputReader::finish);
}

void StandardInputReader::finish() {
    emit finished(m_request);
}

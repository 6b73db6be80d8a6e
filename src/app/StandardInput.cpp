#include "app/StandardInput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

void ReadStandardInput(FileRequest& request, qsizetype maxBytes) {
    QByteArray bytes;
    constexpr qsizetype Block = 1 << 16;
    for (;;) {
        const qsizetype have = bytes.size();
        bytes.resize(have + Block);
        const ssize_t n = ::read(STDIN_FILENO, bytes.data() + have, size_t(Block));
        if (n < 0 && errno == EINTR) {
            bytes.resize(have);
            continue;
        }
        if (n < 0) {
            request.error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        bytes.resize(have + n);
        if (n == 0)
            break;
        if (bytes.size() > maxBytes) {
            // Each byte gives at least one character: no need to read the rest.
            request.error = u"It is too large to open (more than %1 bytes)"_s.arg(maxBytes);
            return;
        }
    }
    request.bytes = std::move(bytes);
}

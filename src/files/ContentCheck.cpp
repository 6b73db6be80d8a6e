/*
 * Hashes bytes with 64-bit XXH3 and no seed, in pieces through add() or at once through Of(), with
 * the same value either way. OfFile() feeds a file block by block to a check of its own, so memory
 * use does not grow with the file.
 */
#include "files/ContentCheck.h"

#include "files/PosixWrite.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

struct ContentCheck::State {
    XXH3_state_t xxh;
};

ContentCheck::ContentCheck() : m_state(std::make_unique<State>()) {
    reset();
}

ContentCheck::~ContentCheck() = default;

void ContentCheck::add(QByteArrayView bytes) {
    XXH3_64bits_update(&m_state->xxh, bytes.data(), size_t(bytes.size()));
}

void ContentCheck::reset() {
    XXH3_INITSTATE(&m_state->xxh);
    XXH3_64bits_reset(&m_state->xxh);
}

quint64 ContentCheck::value() const {
    return XXH3_64bits_digest(&m_state->xxh);
}

quint64 ContentCheck::Of(QByteArrayView bytes) {
    return XXH3_64bits(bytes.data(), size_t(bytes.size()));
}

std::optional<quint64> ContentCheck::OfFile(const QString& path, QString* error) {
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of hanging.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = PosixWrite::Reason(errno);
        return std::nullopt;
    }
    ContentCheck check;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Read errno before close(), which may overwrite it.
            if (error)
                *error = PosixWrite::Reason(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // A read may fill only part of the block, so just its n bytes count.
        check.add(block.constData(), n);
    }
    ::close(fd);
    return check.value();
}

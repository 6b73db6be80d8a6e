/*
 * Wraps XXH3 for use in pieces or in one call: the constructor resets a state with the seed, add
 * feeds it and value digests it without ending the stream. The value does not depend on how the
 * bytes were split, so ofFile, reading in blocks with seed 0, agrees with of on the same bytes.
 */
#include "platform/CheckValue.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library's own choice of the widest vector code the processor has (AVX2, AVX-512), where
// its plain entry points take SSE2: the same value, taken faster. The header replaces the plain
// entry points with these.
#include <xxh_x86dispatch.h>
#endif

struct CheckValue::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

CheckValue::CheckValue(quint64 seed) : m_state(std::make_unique<State>()) {
    XXH3_64bits_reset_withSeed(m_state->xxh, seed);
}
// Defined here, where State is complete, as unique_ptr needs for deleting it.
CheckValue::~CheckValue() = default;
// A moved-from object has no state left; it may only be destroyed or assigned to.
CheckValue::CheckValue(CheckValue&&) noexcept = default;
CheckValue& CheckValue::operator=(CheckValue&&) noexcept = default;

void CheckValue::add(QByteArrayView bytes) {
    XXH3_64bits_update(m_state->xxh, bytes.data(), size_t(bytes.size()));
}

quint64 CheckValue::value() const {
    return XXH3_64bits_digest(m_state->xxh);
}

quint64 CheckValue::of(QByteArrayView bytes, quint64 seed) {
    return XXH3_64bits_withSeed(bytes.data(), size_t(bytes.size()), seed);
}

std::optional<quint64> CheckValue::ofFile(const FileName& path, QString* error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait.
    const int fd = ::open(path.native(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    CheckValue check;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        check.add(QByteArrayView(block.constData(), n));
    }
    ::close(fd);
    return check.value();
}

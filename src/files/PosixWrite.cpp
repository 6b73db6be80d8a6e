/*
 * Wraps the system calls for writing, syncing a folder and wording an error, handing errno back as
 * a plain value so that later calls cannot overwrite it.
 */
#include "files/PosixWrite.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace PosixWrite {

int WriteAll(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        // One call may take only part of the data: if 4 of 10 bytes go in at offset 100, the next
        // round writes the other 6 at 104.
        const ssize_t n = offset < 0 ? ::write(fd, data, size_t(size))
                                     : ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

int SyncFolder(const FileName& folder) {
    const int dir = ::open(folder.native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    int err = 0;
    // Some file systems cannot sync a folder and say so; nothing more can be done there.
    if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP)
        err = errno;
    ::close(dir);
    return err;
}

QString Reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace PosixWrite

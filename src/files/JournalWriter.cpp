#include "files/JournalWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Journal {
namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool writeAll(int fd, QByteArrayView bytes, int* err) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        if (n == 0) { // no progress and no reason: the device is full
            *err = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

WriteResult WriteFile(const QString& path, const Entry& entry, const std::atomic_bool& cancel) {
    WriteResult r;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        r.error = u"Cannot write \"%1\": %2"_s.arg(QFile::decodeName(temp), systemError(errno));
        return r;
    }
    ::fchmod(fd, 0600); // an old temporary may have been made with other bits
    int err = 0;
    const bool written = Encode(entry, [&](QByteArrayView bytes) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        return writeAll(fd, bytes, &err);
    });
    if (written && ::fdatasync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && written && err == 0)
        err = errno;
    if (!written || err != 0) {
        ::unlink(temp.constData());
        r.cancelled = err == 0;
        if (!r.cancelled)
            r.error = u"Cannot write \"%1\": %2"_s.arg(QFile::decodeName(temp), systemError(err));
        return r;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        r.error = u"Cannot write \"%1\": %2"_s.arg(path, systemError(errno));
        ::unlink(temp.constData());
        return r;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    r.ok = true;
    return r;
}

} // namespace Journal

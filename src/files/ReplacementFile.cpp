#include "files/ReplacementFile.h"

#include "files/StaleTemporaries.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A fresh temporary name beside `target`.
FileName candidateFor(const FileName& target) {
    return target.folder().child(
        StaleTemporaries::Prefix(target) +
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
        ".tmp");
}

// The errors of a file system or kernel that cannot make a file without a name: the save then
// makes it under its temporary name instead.
bool noUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// An unnamed file is linked through its /proc entry, which needs no privilege.
QByteArray procPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

bool procAvailable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

} // namespace

ReplacementFile::~ReplacementFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    releaseLock();
}

int ReplacementFile::create(const FileName& target) {
    m_target = target;
    const FileName folder = target.folder();
    int err = 0;
    if (procAvailable()) {
        m_fd = ::open(folder.native(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        err = m_fd < 0 ? errno : 0;
        if (m_fd < 0 && !noUnnamedFiles(err))
            return err;
    }
    // Named from the start: noted first, so that a crash from here on leaves nothing for good.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const FileName candidate = candidateFor(target);
        m_record.note(candidate);
        m_fd = ::open(candidate.native(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            m_path = candidate;
        else if ((err = errno) != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_record.clear();
        return err;
    }
    // Held until renamed. A file system without locks leaves the file unheld, and a later Open
    // then cannot tell it is stale: only this instance's note (or its end) removes it.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_lock = ::dup(m_fd);
    return 0;
}

int ReplacementFile::link(const FileName& name) {
    if (::linkat(AT_FDCWD, procPath(m_fd).constData(), AT_FDCWD, name.native(),
                 AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

int ReplacementFile::name() {
    if (!m_path.isEmpty())
        return 0;
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        const FileName candidate = candidateFor(m_target);
        m_record.note(candidate);
        err = link(candidate);
        if (err == 0)
            m_path = candidate;
    }
    if (err != 0)
        m_record.clear();
    return err;
}

int ReplacementFile::closeWriter() {
    const int fd = m_fd;
    m_fd = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

void ReplacementFile::renamed() {
    m_path = FileName();
    m_record.clear();
    releaseLock();
}

void ReplacementFile::remove() {
    if (!m_path.isEmpty())
        ::unlink(m_path.native());
    m_path = FileName();
    m_record.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    releaseLock();
}

void ReplacementFile::releaseLock() {
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

bool ReplacementFile::UnnamedSupported(const FileName& folder) {
    if (!procAvailable())
        return false;
    const int fd = ::open(folder.native(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

#include "app/ListenerLock.h"

#include "platform/FileName.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool ListenerLock::tryTake() {
    if (m_fd >= 0)
        return true;
    const FileName name = FileName::fromPath(m_path);
    const int fd = ::open(name.native(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The holder before removed the file as it let go: a lock on that file is a lock on
    // nothing, since the next start makes the file anew.
    struct stat locked {
    }, now{};
    if (::fstat(fd, &locked) != 0 || ::stat(name.native(), &now) != 0 ||
        locked.st_ino != now.st_ino || locked.st_dev != now.st_dev) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void ListenerLock::release(bool keepFile) {
    if (m_fd < 0)
        return;
    // Removed while still held: whoever locks it next checks that it is still the file there.
    if (!keepFile)
        ::unlink(FileName::fromPath(m_path).native());
    ::close(m_fd);
    m_fd = -1;
}

#include "files/StaleTemporaries.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StaleTemporaries {

namespace {

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A temporary that no live save holds and that has been quiet for a while.
bool isStale(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 ::time(nullptr) - st.st_mtime >= QuietSeconds &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Still the file that was looked at, under that name.
    struct stat now {};
    stale = stale && ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    // Unlinked while the lock is held, so no save can take the name back in between.
    stale = stale && ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return stale;
}

} // namespace

QByteArray Prefix(const FileName& target) {
    return '.' + target.baseName().left(40) + '.';
}

bool IsTemporaryOf(const FileName& target, const QByteArray& name) {
    const QByteArray prefix = Prefix(target);
    constexpr qsizetype Hex = 8;
    if (name.size() != prefix.size() + Hex + 4 || !name.startsWith(prefix) ||
        !name.endsWith(".tmp"))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + Hex; ++i)
        if (!isLowerHex(name[i]))
            return false;
    return true;
}

int Remove(const FileName& target) {
    if (target.baseName().isEmpty())
        return 0;
    const int folder =
        ::open(target.folder().native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    DIR* dir = ::fdopendir(::dup(folder));
    int removed = 0;
    if (dir) {
        const QByteArray prefix = Prefix(target);
        while (const dirent* e = ::readdir(dir)) {
            // Cheap for a folder of many files: most names differ from the first byte on.
            if (e->d_name[0] != '.' || std::strncmp(e->d_name, prefix.constData(),
                                                    size_t(prefix.size())) != 0)
                continue;
            if (IsTemporaryOf(target, QByteArray(e->d_name)) && isStale(folder, e->d_name))
                ++removed;
        }
        ::closedir(dir);
    }
    ::close(folder);
    return removed;
}

} // namespace StaleTemporaries

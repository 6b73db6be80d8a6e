/*
 * Takes a file's identity from stat and decides whether the file differs from a remembered one.
 * ChangedSince asks the cheap questions first and reads the contents only when the stat differs
 * but the size agrees.
 */
#include "platform/FileIdentity.h"

#include "platform/CheckValue.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

bool statOf(const FileName& path, FileIdentity* id, mode_t* mode = nullptr) {
    struct stat st {};
    if (::stat(path.native(), &st) != 0)
        return false;
    *id = FileIdentity::Of(st);
    if (mode)
        *mode = st.st_mode;
    return true;
}

} // namespace

std::optional<FileIdentity> FileIdentity::Of(const FileName& path) {
    FileIdentity id;
    if (!statOf(path, &id))
        return std::nullopt;
    return id;
}

FileIdentity FileIdentity::Of(const struct stat& st) {
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return {st.st_dev, st.st_ino, qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, false, {}};
}

bool ChangedSince(const std::optional<FileIdentity>& remembered, const FileName& path) {
    if (!remembered)
        return false;
    FileIdentity now;
    mode_t mode = 0;
    if (!statOf(path, &now, &mode))
        return errno != ENOENT && errno != ENOTDIR; // gone: written again without a question
    if (remembered->absent || !S_ISREG(mode))
        return true;
    if (now.sameStat(*remembered))
        return false;
    if (!remembered->check || now.size != remembered->size)
        return true;
    // A file that cannot be read gives nothing, which is unequal to the remembered value and so
    // counts as changed.
    return CheckValue::ofFile(path) != remembered->check;
}

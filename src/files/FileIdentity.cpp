/*
 * Tells whether a path still leads to the file remembered earlier. Device, inode, size and
 * modification time come from one stat call and are compared as a set, so a replaced file shows as
 * well as a rewritten one.
 */
#include "files/FileIdentity.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool statOf(const QString& path, FileIdentity* id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->size = qint64(st.st_size);
    id->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

std::optional<FileIdentity> FileIdentity::Of(const QString& path) {
    FileIdentity id;
    if (!statOf(path, &id))
        return std::nullopt;
    return id;
}

FileIdentity FileIdentity::Of(const SafeWrite::WrittenFile& written) {
    return {written.device, written.inode, written.size, written.mtimeNs};
}

bool ChangedSince(const std::optional<FileIdentity>& remembered, const QString& path) {
    if (!remembered)
        return false;
    FileIdentity now;
    if (!statOf(path, &now))
        return errno != ENOENT && errno != ENOTDIR; // gone: written again without a question
    // A file remembered as absent that stat now finds counts as changed, whatever its size or
    // time.
    return remembered->absent || now != *remembered;
}

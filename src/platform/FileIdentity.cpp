#include "platform/FileIdentity.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool statOf(const QString& path, FileIdentity* id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = FileIdentity::Of(st);
    return true;
}

} // namespace

std::optional<FileIdentity> FileIdentity::Of(const QString& path) {
    FileIdentity id;
    if (!statOf(path, &id))
        return std::nullopt;
    return id;
}

FileIdentity FileIdentity::Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ChangedSince(const std::optional<FileIdentity>& remembered, const QString& path) {
    if (!remembered)
        return false;
    FileIdentity now;
    if (!statOf(path, &now))
        return errno != ENOENT && errno != ENOTDIR; // gone: written again without a question
    return remembered->absent || now != *remembered;
}

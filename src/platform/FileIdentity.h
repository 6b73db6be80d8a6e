#pragma once

#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

// What a file was when the editor last read or wrote it, to tell when another program has
// changed or replaced it since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    // No file had the name: a document that took a free name, for Save to create.
    bool absent = false;

    // The file at `path` now (the target of a symbolic link); nothing when it does not exist or
    // cannot be examined.
    static std::optional<FileIdentity> Of(const QString& path);
    // The file that `st` describes.
    static FileIdentity Of(const struct stat& st);
    static FileIdentity Absent() { return {0, 0, 0, 0, true}; }

    bool operator==(const FileIdentity&) const = default;
};

// Whether the file at `path` is no longer the one remembered: changed, replaced by another, or
// turned into something else, or there now where there was none. A file that is gone counts as
// unchanged, for writing it again overwrites nobody's work; so does a document with nothing
// remembered.
bool ChangedSince(const std::optional<FileIdentity>& remembered, const QString& path);

#pragma once

#include "platform/FileName.h"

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
    // The check value (CheckValue) of the bytes read or written, where they passed through us:
    // a file with new times or a new inode but these same bytes is not another program's change.
    std::optional<quint64> check;

    // The file at `path` now (the target of a symbolic link); nothing when it does not exist or
    // cannot be examined.
    static std::optional<FileIdentity> Of(const FileName& path);
    // The file that `st` describes.
    static FileIdentity Of(const struct stat& st);
    static FileIdentity Absent() { return {0, 0, 0, 0, true, {}}; }

    bool operator==(const FileIdentity&) const = default;
    // The same file, untouched since: device, inode, size and modification time all agree.
    bool sameStat(const FileIdentity& o) const {
        return absent == o.absent && device == o.device && inode == o.inode && size == o.size &&
               mtimeNs == o.mtimeNs;
    }
};

// Whether the file at `path` is no longer the one remembered: other bytes than it had, turned
// into something else, or there now where there was none. New times alone, or the same bytes
// written again (under the same inode or a new one), are no change where the remembered identity
// has a check value: the file is then read through once to compare. A file that is gone counts as
// unchanged, for writing it again overwrites nobody's work; so does a document with nothing
// remembered.
bool ChangedSince(const std::optional<FileIdentity>& remembered, const FileName& path);

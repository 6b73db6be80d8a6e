#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

// What a file torn by an in-place save was when its old bytes could not be put back from the
// backup. A later start puts them back only while the file is still exactly that: once the user
// has saved it (or anyone has replaced it), the file is newer than the backup, and the old bytes
// must never go over it.
//
// Kept beside the backup as "<backup>.torn", one line:
//   QUILLET-TORN-FILE 1 <device> <inode> <size> <modification time in ns> <check value, hex> | -
//   QUILLET-TORN-FILE 1 absent     (no file had the name)
//   QUILLET-TORN-FILE 1 unknown    (the file could not be examined)
namespace TornFileNote {

QString PathFor(const QString& backupPath);

// The file at `path` as it is now, its check value included where it can be read; nothing when
// it cannot be examined. A file that does not exist is FileIdentity::Absent().
std::optional<FileIdentity> Now(const FileName& path);

// Writes the note for `identity` (nothing: unknown) at `notePath`, durably: whole or not at all.
// False, with the system's reason in `error`, when it cannot.
bool Write(const QString& notePath, const std::optional<FileIdentity>& identity, QString* error);

struct Noted {
    bool exists = false;                 // a note is there
    std::optional<FileIdentity> identity; // nothing: unknown, or the note is unreadable
};
Noted Read(const QString& notePath);

// Whether the file at `path` is exactly what `noted` says: the same stat and the same bytes.
// An unknown identity is never matched.
bool StillThe(const Noted& noted, const FileName& path);

} // namespace TornFileNote

#pragma once

#include "files/CutOffSave.h"
#include "platform/FileName.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The backup kept while a file is rewritten in place (see SafeWrite): the old bytes, the new
// ones, and what a later start needs to tell what a cut-off rewrite left in the file.
//
// On disk it is "<recovery instance folder>/inplace-<n>.bak", mode 0600:
//   QUILLET-INPLACE-BACKUP 3 LF
//   <the target's absolute path, its bytes percent-encoded> LF
//   <the old bytes, exactly><the new bytes, exactly>
//   LF <a check value per 64 KiB block of the old bytes, then of the new ones, 16 hex digits each>
//   LF QUILLET-INPLACE-BACKUP-END 3 <old length> <new length> <the target's modification time
//      in ns> <its device> <its inode> <the check value of the block values, hex> LF
// All of it is on disk before the first old byte is overwritten. The end line is written last:
// a backup without it, or whose bytes do not match its values, was cut short before the rewrite
// touched the file.
//
// An earlier version wrote "QUILLET-INPLACE-BACKUP 2": the old bytes alone, ended by
//   LF QUILLET-INPLACE-BACKUP-END <length of the old bytes> <their check value, hex> <mtime ns> LF
// Such a backup can prove that the file still holds its old bytes, and nothing else.
namespace InPlaceBackup {

inline constexpr char Magic[] = "QUILLET-INPLACE-BACKUP 3";

struct Contents {
    QString backupPath;
    FileName targetPath;
    int version = 3;
    // The lengths and block values; for version 2 the old length only, and no blocks.
    CutOffSave::Sides sides;
    quint64 oldCheck = 0; // version 2: the check value of all the old bytes
    qint64 mtimeNs = 0;
    dev_t device = 0; // version 3: the file that was rewritten
    ino_t inode = 0;
    qint64 oldOffset = 0; // where the old bytes start in the backup; the new ones follow them
};

// What goes before the old bytes, and what follows the new ones.
QByteArray Header(const FileName& targetPath);
QByteArray Trailer(const Contents& c);

enum class State {
    Whole,      // every byte is there, as the end line says
    NotWhole,   // cut short: the rewrite had not begun, the file is as it was
    NotABackup, // not written by us, or not readable: left alone
};

struct ReadResult {
    State state = State::NotABackup;
    Contents backup;
    QString error; // why it is not whole, or not a backup
};

// Reads the backup's values and checks its bytes against them, a block at a time.
ReadResult Read(const QString& backupPath);

// Readers of the old and of the new bytes a whole backup holds.
CutOffSave::Reader OldBytes(const Contents& c);
CutOffSave::Reader NewBytes(const Contents& c);

// The old bytes of a version 2 backup, for whoever looks.
QByteArray OldBytesOf(const Contents& c);

struct PutBackResult {
    bool ok = false;
    QString error; // the system's reason, when not ok
};

// Writes the old bytes back over a file that the rewrite tore, `tear` bytes into it (as
// CutOffSave::Decide found it), and onto the disk, its modification time as it was. The old
// bytes go in from the tear towards the start, so that a kill at any moment leaves a file that
// is still a new prefix followed by the old rest, which a later start puts back in the same way.
PutBackResult PutBack(const Contents& c, qint64 tear);

} // namespace InPlaceBackup

#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Writing a file so that no failure can harm what was there before.
//
// Normally the new bytes go to a temporary file in the same folder, which then replaces the old
// file by a rename: the old file stays whole until the new one is on disk. The new file keeps the
// old one's permission bits (set-ID bits included), owner, group and extended attributes (ACLs
// among them, where they can be copied).
//
// Where a replacement would give the file another identity, or cannot be made, the file is
// rewritten in place instead: when the folder is not writable but the file is, when the file has
// other hard links, when its owner or its group cannot be kept, or when its name cannot be
// replaced (a file mounted over). Its old bytes are first copied to a private backup in the recovery folder, which
// puts them back if the rewrite fails and is removed only once the new bytes are on disk. A crash
// in between leaves the backup for the next start to offer.
namespace SafeWrite {

// Gives the next bytes to write in `chunk` and true, or false when there are no more.
using Producer = std::function<bool(QByteArray& chunk)>;
// Told after every block written, with the bytes written so far and the total expected (-1 when
// unknown); false cancels the save, which then leaves the old file as it was.
using Progress = std::function<bool(qint64 done, qint64 total)>;

enum class Method { Replace, InPlace };

struct Result {
    bool ok = false;
    bool cancelled = false; // the progress callback said stop; nothing is changed
    QString error;          // the system's reason when neither ok nor cancelled
    Method method = Method::Replace;
    // What the file is after a successful write, as fstat saw it on the written file itself.
    FileIdentity written;
};

// Writes the bytes of `produce` to `path` (the final target of a symbolic link is written and the
// link kept). `expectedSize` is the number of bytes `produce` will give, or -1 when not known; it
// lets an in-place rewrite refuse before touching the file when the space plainly lacks, and is
// the total given to `progress`.
Result Write(const QString& path, const Producer& produce, qint64 expectedSize = -1,
             const Progress& progress = {});

// A backup of a file's old bytes, kept while the file is rewritten in place. On disk it is
// "<recovery instance folder>/inplace-<n>.bak", mode 0600: the line "QUILLET-INPLACE-BACKUP 1",
// then the target's absolute path as percent-encoded UTF-8, each ended by LF, then the old bytes
// exactly.
struct InPlaceBackup {
    QString targetPath;
    QByteArray oldBytes;
};

// Reads a backup written by an in-place rewrite; nothing, with the reason in `error`, when the file
// cannot be read or is not such a backup.
std::optional<InPlaceBackup> ReadInPlaceBackup(const QString& backupPath, QString* error);

// The first line of a backup file, without its LF.
inline constexpr char InPlaceBackupMagic[] = "QUILLET-INPLACE-BACKUP 1";

} // namespace SafeWrite

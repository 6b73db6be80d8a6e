#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileName.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>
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
// replaced (a file mounted over). Its old bytes and the new ones, with a check value per block of
// each, first go to a private backup in the recovery folder (see InPlaceBackup), which puts the
// old bytes back if the rewrite fails and is removed only once the new bytes are on disk. A
// crash in between leaves the backup for the next start, which writes the old bytes back only
// over a file that the rewrite provably tore (see CutOffSave).
//
// The new file of a replacing save has no name while it is written where the file system can
// make one without, and a temporary name only just before the rename; that name is noted in the
// recovery folder before it exists (see ReplacementFile and TemporaryRecord), so that a crash
// cannot leave it in the user's folder for good. A save first removes the temporaries that
// killed saves left beside the file (StaleTemporaries).
namespace SafeWrite {

// Gives the next bytes to write in `chunk` and true, or false when there are no more.
using Producer = std::function<bool(QByteArray& chunk)>;
// Told after every block written, with the bytes written so far and the total expected (-1 when
// unknown); false cancels the save, which then leaves the old file as it was.
using Progress = std::function<bool(qint64 done, qint64 total)>;

enum class Method { Replace, InPlace };

// Told of the old file at the moments its bytes can still be kept (see VersionKeeper). It must
// neither fail nor slow the save: whatever it cannot do, it leaves undone.
class OldFileHook {
public:
    virtual ~OldFileHook() = default;
    // Just before the rename that replaces `target`, whose old file `old` describes.
    virtual void beforeReplace(const FileName& target, const struct stat& old) = 0;
    // After that rename: whether it replaced the file.
    virtual void replaced(bool done) = 0;
    // An in-place rewrite of `target` is on disk; the old bytes are `size` bytes at `offset` in
    // the open backup `backupFd`, which is closed and removed when this returns.
    virtual void rewritten(const FileName& target, int backupFd, qint64 offset, qint64 size) = 0;
};

struct Result {
    bool ok = false;
    bool cancelled = false; // the progress callback said stop; nothing is changed
    QString error;          // the system's reason when neither ok nor cancelled
    // Done, the new bytes in place, but the last step that makes them last (the folder's sync
    // after the rename, the close after an in-place rewrite) failed: the system's reason.
    QString unconfirmed;
    Method method = Method::Replace;
    // What the file is after a successful write, as fstat saw it on the written file itself,
    // with the check value of the bytes written.
    FileIdentity written;
};

// Writes the bytes of `produce` to `path` (the final target of a symbolic link is written and the
// link kept). `expectedSize` is the number of bytes `produce` will give, or -1 when not known; it
// lets an in-place rewrite refuse before touching the file when the space plainly lacks, and is
// the total given to `progress`.
// `oldFile`, when given, is told where the old file can be kept.
Result Write(const FileName& path, const Producer& produce, qint64 expectedSize = -1,
             const Progress& progress = {}, OldFileHook* oldFile = nullptr);

} // namespace SafeWrite

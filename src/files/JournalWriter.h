#pragma once

#include "files/JournalFormat.h"

#include <QString>

#include <atomic>

namespace Journal {

struct WriteResult {
    bool ok = false;
    bool cancelled = false;
    QString error;     // the system's reason, when neither ok nor cancelled
    QString reason;    // the same reason alone, without the file's name
    BaseInfo base;     // of a whole journal written
    qint64 length = 0; // the journal's length on disk after the write
};

// Writes the journal of `entry` to `path` so that `path` always holds a whole journal: into a
// temporary file beside it (mode 0600), flushed to disk with fdatasync, then renamed over `path`,
// and the folder synced so that the rename lasts. Safe to run on any thread. `cancel` is looked
// at between blocks; a cancelled or failed write leaves `path` as it was and no temporary file.
WriteResult WriteFile(const QString& path, const Entry& entry, const std::atomic_bool& cancel);

// Appends `records` to the journal at `path` after its first `length` bytes, the ones known to
// be whole: whatever a failed append left after them goes first. With `sync`, flushed to disk
// with fdatasync. Safe to run on any thread.
WriteResult Append(const QString& path, qint64 length, QByteArrayView records, bool sync);

} // namespace Journal

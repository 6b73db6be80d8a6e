#pragma once

#include "files/JournalFormat.h"

#include <QString>

#include <atomic>

namespace Journal {

struct WriteResult {
    bool ok = false;
    bool cancelled = false;
    QString error; // the system's reason, when neither ok nor cancelled
};

// Writes the journal of `entry` to `path` so that `path` always holds a whole journal: into a
// temporary file beside it (mode 0600), flushed to disk with fdatasync, then renamed over `path`,
// and the folder synced so that the rename lasts. Safe to run on any thread. `cancel` is looked
// at between blocks; a cancelled or failed write leaves `path` as it was and no temporary file.
WriteResult WriteFile(const QString& path, const Entry& entry, const std::atomic_bool& cancel);

} // namespace Journal

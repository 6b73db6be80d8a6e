#pragma once

#include <QString>

// Where unsaved text is kept so that a crash cannot lose it: journals of changed documents and
// the backups of files rewritten in place.
namespace Recovery {

// $XDG_STATE_HOME/quillet/recovery (by default ~/.local/state/quillet/recovery), made with mode
// 0700 when missing. Empty, with the system's reason in `error`, when it cannot be had.
QString RootFolder(QString* error = nullptr);

// This process's own folder inside the root ("instance-<pid>-<random>"), made at first use and
// held by an exclusive flock on its file "lock" for as long as the process runs, so that no
// other instance takes what is in it. A folder whose lock nobody holds belongs to an instance
// that is no longer running. One removed while the process runs (with the whole state folder,
// say) is made again, under a new name, at the next call. Empty, with the reason (naming the
// folder) in `error`, when it cannot be had.
QString InstanceFolder(QString* error = nullptr);

// Removes this process's folder when nothing but its lock is left in it, and lets go of the
// lock; a later InstanceFolder() makes a new one. Anything else in the folder keeps it.
void ReleaseInstanceFolder();

// Whether the instance folder `folder` is held by a running instance (this one included).
bool IsHeld(const QString& folder);

} // namespace Recovery

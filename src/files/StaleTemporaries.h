#pragma once

#include "platform/FileName.h"

#include <QByteArray>

// The temporary files that a replacing save makes beside its file, ".<name>.<8 hex digits>.tmp",
// and their removal once the save that made one is known to be over.
//
// A save holds an exclusive flock() on its temporary from the moment it has a name until it has
// been renamed over the file: a temporary that no one holds and that has not changed for a
// minute was left by a Quillet that was killed (its lock went with it), whether or not that
// Quillet could note it in its recovery folder. A temporary that cannot be opened or locked, or
// whose file system has no locks, is left alone: nothing tells it is stale.
namespace StaleTemporaries {

// The start of the name of each temporary of a save of `target`: ".<first 40 bytes of its
// name>." (the whole name may already be as long as a name can be).
QByteArray Prefix(const FileName& target);

// Whether `name` (a name alone, no folder) is one of those temporaries of `target`.
bool IsTemporaryOf(const FileName& target, const QByteArray& name);

// Removes the temporaries of `target` in its folder that a killed save left there. Gives how
// many it removed.
int Remove(const FileName& target);

// How long a temporary must have been left untouched before a free lock counts as a dead save:
// the moment between its creation and its lock is covered many times over.
inline constexpr int QuietSeconds = 60;

} // namespace StaleTemporaries

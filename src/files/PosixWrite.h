#pragma once

#include "platform/FileName.h"

#include <QString>
#include <QtGlobal>

// The low-level steps that every durable write of a file shares.
namespace PosixWrite {

// Writes all of [data, data + size), at `offset` or, when it is negative, at the current position.
// Gives 0 or the errno of the failure; a write that makes no progress counts as a full disk.
int WriteAll(int fd, const char* data, qint64 size, qint64 offset = -1);

// Makes the names in `folder` durable: a rename is not on disk until its folder is synced.
// Gives 0 or the errno of the failure; a file system that cannot sync a folder counts as done.
int SyncFolder(const FileName& folder);

// The system's words for `err`.
QString Reason(int err);

} // namespace PosixWrite

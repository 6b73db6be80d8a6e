#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Recovery {

// The backup an in-place save keeps of a file's old bytes until the new ones are on disk:
// "inplace-<n>.bak", mode 0600, the line "QUILLET-INPLACE-BACKUP 1", then the file's absolute
// path as percent-encoded UTF-8, each ended by LF, then the old bytes exactly.
struct InPlaceBackup {
    QString targetPath;
    QByteArray oldBytes;
};

// The backup in `bytes`; nothing, with the reason in `error`, when they are not one.
std::optional<InPlaceBackup> ParseInPlaceBackup(const QByteArray& bytes, QString* error);

} // namespace Recovery

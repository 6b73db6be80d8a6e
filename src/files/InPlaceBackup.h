#pragma once

#include "platform/FileName.h"

#include <QByteArray>
#include <QString>

// The backup of a file's old bytes, kept while the file is rewritten in place (see SafeWrite).
//
// On disk it is "<recovery instance folder>/inplace-<n>.bak", mode 0600:
//   QUILLET-INPLACE-BACKUP 2 LF
//   <the target's absolute path, its bytes percent-encoded> LF
//   <the old bytes, exactly>
//   LF QUILLET-INPLACE-BACKUP-END <length of the old bytes> <their check value, hex>
//      <the target's modification time in ns> LF
// The end line is written last: a backup without it, or whose length or check value does not
// match its bytes, was cut short before the rewrite touched the file.
namespace InPlaceBackup {

inline constexpr char Magic[] = "QUILLET-INPLACE-BACKUP 2";

// What goes before the old bytes, and what follows them.
QByteArray Header(const FileName& targetPath);
QByteArray Trailer(qint64 length, quint64 check, qint64 mtimeNs);

struct Contents {
    FileName targetPath; // empty when the backup was cut short before it was written
    QByteArray oldBytes;
    quint64 check = 0;
    qint64 mtimeNs = 0;
};

enum class State {
    Whole,      // every old byte is there, as the end line says
    NotWhole,   // cut short: the rewrite had not begun, the file is as it was
    NotABackup, // not written by us, or not readable: left alone
};

struct ReadResult {
    State state = State::NotABackup;
    Contents backup;
    QString error; // why it is not whole, or not a backup
};

ReadResult Read(const QString& backupPath);

struct PutBackResult {
    bool ok = false;
    bool written = false; // the file had other bytes, and has the old ones again now
    QString error;        // the system's reason, when not ok
};

// Makes the target file hold the backup's old bytes again, rewritten in place and on disk, its
// modification time as it was; a file that already holds them is left untouched.
PutBackResult PutBack(const Contents& backup);

} // namespace InPlaceBackup

#pragma once

#include "platform/FileName.h"

#include <QDateTime>
#include <QString>

// Where recovery puts what it will not offer or write back but must not delete: folders beside
// the instances' folders in the recovery root, mode 0700. Each thing put there is named
// "<the time of the move, UTC, yyyyMMddTHHmmssZ>-<its original file name>" ("-2", "-3"... after
// the time when that name is taken), and a later start removes it a week after that time. The
// time is the name's, not the file's own: a file keeps its modification time when it is moved.
namespace Recovery {

enum class Aside {
    Damaged,  // "damaged": journals and backups that cannot be read
    Kept,     // "kept": backups of cut-off saves, and the bytes a put-back displaced
    Declined, // "declined": journals whose recovery was declined
};

inline constexpr int AsideKeepDays = 7;

// The folder of `kind` (made when missing), or empty with the system's reason in `error`.
QString AsideFolder(Aside kind, QString* error = nullptr);

// Moves the recovery file `file` into the folder of `kind`, by a rename on the same file system.
// Gives its new path, or empty with the system's reason in `error`.
QString MoveAside(Aside kind, const QString& file, QString* error = nullptr,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());

// Gives the recovery file `file` a second name in the folder of `kind`, by a hard link, so that
// what it holds now stays there while `file` itself is replaced by a rename later (a copy where
// the file system has no hard links). A name it has there already is the one given: a start
// that was cut off before replacing `file` leaves no second one. Gives that name, or empty with
// the system's reason in `error`.
QString LinkAside(Aside kind, const QString& file, QString* error = nullptr,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());

// Copies the bytes of `file` (a user's file, read as it is now) into the folder of `kind` under
// the file's own name, and onto the disk, before anything is written over them. Gives the copy's
// path, or empty with the system's reason in `error`; a copy cut short is never left under its
// final name.
QString CopyAside(Aside kind, const FileName& file, QString* error = nullptr,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());

// The time a name given by MoveAside or CopyAside holds; invalid for any other name.
QDateTime AsideTime(const QString& name);

// Removes from every aside folder what was put there more than a week before `now`, and the
// unfinished copies of starts that were cut off. A file there whose name holds no time (put
// there by an earlier version) gets `now` in its name, so that it goes a week from now.
void RemoveExpiredAside(const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace Recovery

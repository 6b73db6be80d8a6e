#pragma once

#include "platform/FileName.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a start does with the backup of an in-place save that a crash cut off, before it asks
// anything. From the backup's block values and the file's bytes (see CutOffSave):
//  - the file holds the new bytes: the save was done; the backup goes;
//  - the file holds the old bytes: the save had not touched it; the backup goes;
//  - the file is torn (a new prefix, the old rest, the same file): its bytes are first copied to
//    "kept", then the old bytes are written back, and the backup goes to "kept" too;
//  - anything else (gone, another program's later work, a second save, a file renamed over it):
//    the file is left alone and the backup, which holds the old and the new bytes, goes to
//    "kept". A backup of an earlier version, which holds the old bytes only, can prove no tear:
//    unless the file holds its old bytes, it is left alone in the same way.
// A backup cut short was made before the file was touched: it goes. One that is not ours goes
// to "damaged".
namespace Recovery {

struct CutOffSaves {
    QStringList notes;      // told after the question
    QStringList failures;   // told in the question: a torn file that could not be written back
    QStringList unreadable; // told after the question: backups moved to "damaged"
    // Files that a save of ours changed last (finished, or torn and left so): their documents'
    // journals forget the file as they knew it, so that Save does not ask about our own change.
    QList<FileName> ours;
};

void HandleBackup(const QString& backupFile, CutOffSaves& out);

} // namespace Recovery

#pragma once

#include "files/CutOffSave.h"
#include "files/InPlaceBackup.h"

#include <QFile>

#include <sys/stat.h>

// The backups an in-place save leaves when cut off, for tests that play a crash.
namespace TestBackups {

// What an in-place save of `target` from `old` to `fresh` writes before the file is touched;
// the file's device and inode are those of `target` now, when it exists.
inline QByteArray Of(const FileName& target, const QByteArray& old, const QByteArray& fresh,
                     qint64 mtimeNs = 0) {
    InPlaceBackup::Contents c;
    c.targetPath = target;
    c.mtimeNs = mtimeNs;
    struct stat st {};
    if (::stat(target.native(), &st) == 0) {
        c.device = st.st_dev;
        c.inode = st.st_ino;
    }
    c.sides = {old.size(), fresh.size(), CutOffSave::BlockValues(old),
               CutOffSave::BlockValues(fresh)};
    return InPlaceBackup::Header(c.targetPath) + old + fresh + InPlaceBackup::Trailer(c);
}
inline QByteArray Of(const QString& target, const QByteArray& old, const QByteArray& fresh,
                     qint64 mtimeNs = 0) {
    return Of(FileName::fromPath(target), old, fresh, mtimeNs);
}

// What the version before block values wrote: the old bytes alone.
inline QByteArray Version2Of(const QString& target, const QByteArray& old, qint64 mtimeNs = 0) {
    return "QUILLET-INPLACE-BACKUP 2\n" + QFile::encodeName(target).toPercentEncoding() + '\n' +
           old + "\nQUILLET-INPLACE-BACKUP-END " + QByteArray::number(old.size()) + ' ' +
           QByteArray::number(CheckValue::of(old), 16) + ' ' + QByteArray::number(mtimeNs) + '\n';
}

} // namespace TestBackups

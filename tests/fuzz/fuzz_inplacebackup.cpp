// libFuzzer target for the reader of in-place backups: the bytes are put in a file, since the
// reader takes a path, and are refused with a reason or read as a whole backup of an absolute
// path whose bytes match their check values, block by block.
#include "platform/CheckValue.h"
#include "files/InPlaceBackup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir dir; // in the run's own TMPDIR
    const QString path = dir.filePath(QStringLiteral("inplace-1.bak"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    const InPlaceBackup::ReadResult r = InPlaceBackup::Read(path);
    const bool whole = r.state == InPlaceBackup::State::Whole;
    if (!whole) {
        if (r.error.isEmpty())
            std::abort();
        return 0;
    }
    const InPlaceBackup::Contents& b = r.backup;
    if (!b.targetPath.isAbsolute())
        std::abort();
    if (b.version == 2) {
        if (CheckValue::of(InPlaceBackup::OldBytesOf(b)) != b.oldCheck)
            std::abort();
        return 0;
    }
    QByteArray old, fresh;
    if (!InPlaceBackup::OldBytes(b)(0, b.sides.oldLength, old) ||
        !InPlaceBackup::NewBytes(b)(0, b.sides.newLength, fresh) ||
        CutOffSave::BlockValues(old) != b.sides.oldBlocks ||
        CutOffSave::BlockValues(fresh) != b.sides.newBlocks)
        std::abort();
    return 0;
}

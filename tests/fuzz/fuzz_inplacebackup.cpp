// libFuzzer target for the reader of in-place backups: the bytes are put in a file, since the
// reader takes a path, and are refused with a reason or read as a whole backup of an absolute
// path whose bytes match their check value.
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
    if (whole ? !r.backup.targetPath.isAbsolute() ||
                    CheckValue::of(r.backup.oldBytes) != r.backup.check
              : r.error.isEmpty())
        std::abort();
    return 0;
}

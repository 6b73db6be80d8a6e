// libFuzzer target for the reader of in-place backups: the bytes are put in a file, since the
// reader takes a path, and are refused with a reason or read as a backup of an absolute path.
#include "files/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QString error;
    const std::optional<SafeWrite::InPlaceBackup> b = SafeWrite::ReadInPlaceBackup(path, &error);
    if (b ? !QFileInfo(b->targetPath).isAbsolute() : error.isEmpty())
        std::abort();
    return 0;
}

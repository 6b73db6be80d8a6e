#include "files/JournalWriter.h"

#include "files/PosixWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Journal {

using PosixWrite::Reason;

WriteResult WriteFile(const QString& path, const Entry& entry, const std::atomic_bool& cancel) {
    WriteResult r;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        r.error = u"Cannot write \"%1\": %2"_s.arg(QFile::decodeName(temp), Reason(errno));
        return r;
    }
    ::fchmod(fd, 0600); // an old temporary may have been made with other bits
    int err = 0;
    const bool written = Encode(entry, [&](QByteArrayView bytes) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        err = PosixWrite::WriteAll(fd, bytes.data(), bytes.size());
        return err == 0;
    });
    if (written && ::fdatasync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && written && err == 0)
        err = errno;
    if (!written || err != 0) {
        ::unlink(temp.constData());
        r.cancelled = err == 0;
        if (!r.cancelled)
            r.error = u"Cannot write \"%1\": %2"_s.arg(QFile::decodeName(temp), Reason(err));
        return r;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        r.error = u"Cannot write \"%1\": %2"_s.arg(path, Reason(errno));
        ::unlink(temp.constData());
        return r;
    }
    // The journal under its name is whole either way; a failed folder sync only risks the rename.
    (void)PosixWrite::SyncFolder(QFileInfo(path).path());
    r.ok = true;
    return r;
}

} // namespace Journal

/*
 * Puts encoded journals on disk. WriteFile streams EncodeBase's blocks through a sink into a
 * temporary file and renames it into place; Append adds records that were encoded beforehand to an
 * existing journal. Both report the resulting length, which is what a later Append needs as its
 * `length`, and both keep the errno of the first step that failed.
 */
#include "files/JournalWriter.h"

#include "files/PosixWrite.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Journal {

using PosixWrite::Reason;

namespace {

WriteResult failed(const QString& path, int err) {
    WriteResult r;
    r.reason = Reason(err);
    r.error = u"Cannot write \"%1\": %2"_s.arg(path, r.reason);
    return r;
}

} // namespace

WriteResult WriteFile(const QString& path, const Entry& entry, const std::atomic_bool& cancel) {
    const FileName target = FileName::fromPath(path);
    const FileName temp = FileName::fromBytes(target.bytes() + ".tmp");
    const int fd =
        ::open(temp.native(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failed(temp.path(), errno);
    ::fchmod(fd, 0600); // an old temporary may have been made with other bits
    int err = 0;
    qint64 length = 0;
    const std::optional<BaseInfo> base = EncodeBase(entry, [&](QByteArrayView bytes) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        err = PosixWrite::WriteAll(fd, bytes.data(), bytes.size());
        length += bytes.size();
        return err == 0;
    });
    // Synced before the rename, so that the name never points to a journal whose bytes are not yet
    // on disk.
    if (base && ::fdatasync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && base && err == 0)
        err = errno;
    if (!base || err != 0) {
        ::unlink(temp.native());
        // The sink stops for a write error or for `cancel`; with no errno recorded, it was the
        // latter.
        WriteResult r = err != 0 ? failed(temp.path(), err) : WriteResult{};
        r.cancelled = err == 0;
        return r;
    }
    if (::rename(temp.native(), target.native()) != 0) {
        // Taken before unlink, which may set errno itself.
        const int renameErr = errno;
        ::unlink(temp.native());
        return failed(path, renameErr);
    }
    // The journal under its name is whole either way; a failed folder sync only risks the rename.
    (void)PosixWrite::SyncFolder(target.folder());
    WriteResult r;
    r.ok = true;
    r.base = *base;
    r.length = length;
    return r;
}

WriteResult Append(const QString& path, qint64 length, QByteArrayView records, bool sync) {
    const int fd = ::open(FileName::fromPath(path).native(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed(path, errno);
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    // A record cut short by a full disk would hide every record after it.
    if (err == 0 && st.st_size != length && ::ftruncate(fd, length) != 0)
        err = errno;
    // The file is opened at position 0, so the offset is passed explicitly. With `length` 500 and
    // a file of 520 bytes, the last 20 are cut off, 40 bytes of records land at 500, and 540 is
    // returned.
    if (err == 0 && !records.isEmpty())
        err = PosixWrite::WriteAll(fd, records.data(), records.size(), length);
    if (err == 0 && sync && ::fdatasync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return failed(path, err);
    WriteResult r;
    r.ok = true;
    r.length = length + records.size();
    return r;
}

} // namespace Journal

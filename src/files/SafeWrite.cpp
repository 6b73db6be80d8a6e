#include "files/SafeWrite.h"

#include "platform/CheckValue.h"
#include "files/CutOffSave.h"
#include "files/InPlaceBackup.h"
#include "files/PosixWrite.h"
#include "files/RecoveryFolder.h"
#include "files/ReplacementFile.h"
#include "files/StaleTemporaries.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SafeWrite {
namespace {

constexpr qsizetype CopyBlock = 1 << 20;

using PosixWrite::Reason;
using PosixWrite::SyncFolder;
using PosixWrite::WriteAll;

// A descriptor closed when it goes out of scope, unless taken.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now, reporting the error a close can still give (a delayed write error).
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Reads up to `size` bytes at `offset`; gives the count, or -1 with errno set.
ssize_t readAt(int fd, char* data, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The permission bits a new file gets from this process's umask. Read from /proc, because
// umask() can only be read by setting it, which would race with other threads creating files.
mode_t newFileMode() {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
        }
    }
    return 0644;
}

// Copies the extended attributes of `from` (ACLs are among them) to the open file `to`. Those
// that cannot be read or set (a security label, a file system without them) are left behind.
void copyAttributes(const QByteArray& from, int to) {
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    size = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    names.truncate(size);
    QByteArray value;
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t n = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (n < 0)
            continue;
        value.resize(n);
        const ssize_t got = ::getxattr(from.constData(), name.constData(), value.data(), size_t(n));
        if (got < 0)
            continue;
        (void)::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0);
    }
}

// The file that a save of `path` writes: the final target of a symbolic link, kept as a link.
FileName resolveTarget(const FileName& path) {
    // A relative name in a working folder that cannot be told stays relative: the system still
    // reaches it, where a guessed folder ("/") would be another file.
    const FileName here = path.isAbsolute() ? FileName() : FileName::currentFolder();
    FileName absolute = (here.isEmpty() ? path : here.child(path.bytes())).cleaned();
    struct stat st {};
    if (::lstat(absolute.native(), &st) != 0 || !S_ISLNK(st.st_mode))
        return absolute;
    if (char* canonical = ::realpath(absolute.native(), nullptr)) {
        const FileName resolved = FileName::fromBytes(canonical);
        std::free(canonical);
        return resolved;
    }
    // Dangling: its target, which the save creates.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(absolute.native(), target.data(), size_t(target.size()));
    if (n < 0)
        return absolute;
    target.truncate(n);
    return (target.startsWith('/') ? FileName::fromBytes(target)
                                   : absolute.folder().child(target))
        .cleaned();
}

// Gives by pour(): the producer gave another number of bytes than it had promised.
constexpr int SizeMismatch = -1;

QString describeError(int err) {
    return err == SizeMismatch ? u"The text changed while it was being written"_s : Reason(err);
}

// Streams the producer into `fd`, telling `progress` and taking the check value of the bytes;
// gives 0, the errno of a failed write, ECANCELED when the progress callback stopped it, or
// SizeMismatch.
int pour(int fd, const Producer& produce, qint64 total, const Progress& progress, qint64* written,
         CheckValue* check, bool positioned) {
    QByteArray chunk;
    qint64 done = 0;
    while (produce(chunk)) {
        if (const int err = WriteAll(fd, chunk.constData(), chunk.size(), positioned ? done : -1))
            return err;
        check->add(chunk);
        done += chunk.size();
        if (progress && !progress(done, total))
            return ECANCELED;
    }
    *written = done;
    return total >= 0 && done != total ? SizeMismatch : 0;
}

// The outcome of the replacing write: done (whatever its result), or the file must be rewritten
// in place instead.
enum class Outcome { Done, InPlace };

class Writer {
public:
    Writer(const FileName& target, const Producer& produce, qint64 expectedSize,
           const Progress& progress, OldFileHook* oldFile)
        : m_target(target), m_produce(produce),
          m_expected(expectedSize), m_progress(progress), m_oldFile(oldFile) {}

    Result run() {
        errno = 0;
        m_exists = ::stat(m_target.native(), &m_old) == 0;
        if (!m_exists && errno != ENOENT)
            return fail(Reason(errno));
        if (m_exists && S_ISDIR(m_old.st_mode))
            return fail(u"It is a folder, not a file"_s);
        if (m_exists && !S_ISREG(m_old.st_mode))
            return fail(u"It is not a regular file"_s);
        // A file we may not write stays as it is, even where its folder would let us replace it.
        if (m_exists && ::faccessat(AT_FDCWD, m_target.native(), W_OK, AT_EACCESS) != 0)
            return fail(Reason(errno));
        // Other names of the file must show the new text too.
        if (m_exists && m_old.st_nlink > 1)
            return inPlace(m_produce);
        if (replace() == Outcome::Done)
            return m_result;
        if (!m_tempPath.isEmpty()) {
            // Every byte is already in the temporary file: rewrite the file from there.
            Fd source(::open(m_tempPath.native(), O_RDONLY | O_CLOEXEC));
            const int openErr = source ? 0 : errno;
            removeTemp();
            if (!source)
                return fail(Reason(openErr));
            qint64 offset = 0;
            int readErr = 0;
            const Producer fromTemp = [&](QByteArray& chunk) {
                chunk.resize(CopyBlock);
                const ssize_t n = readAt(source.get(), chunk.data(), chunk.size(), offset);
                if (n <= 0) {
                    readErr = n < 0 ? errno : 0;
                    return false;
                }
                chunk.truncate(n);
                offset += n;
                return true;
            };
            // The temporary file is unlinked but open: its bytes stay readable.
            m_progress = {};
            Result r = inPlace(fromTemp);
            if (r.ok && readErr != 0)
                r = fail(Reason(readErr)); // cannot happen after a complete write, but say so
            return r;
        }
        return inPlace(m_produce);
    }

private:
    Result fail(const QString& why) {
        m_result.ok = false;
        m_result.error = why;
        return m_result;
    }

    void removeTemp() {
        m_temp.remove();
        m_tempPath = FileName();
    }

    Outcome done(const QString& why) {
        fail(why);
        return Outcome::Done;
    }

    Outcome replace() {
        m_result.method = Method::Replace;
        const FileName folder = m_target.folder();
        // Created private, so no one can open the temporary file through wider permissions than
        // the file itself will have; the final mode is set once the last byte is written.
        if (const int createErr = m_temp.create(m_target)) {
            // A folder we may not write in: the file itself may still be writable.
            if (m_exists && (createErr == EACCES || createErr == EPERM))
                return Outcome::InPlace;
            // Save writes the file, never the folders above it: a folder gone since is said so.
            if (createErr == ENOENT || createErr == ENOTDIR)
                return done(u"The folder \"%1\" does not exist"_s.arg(folder.path()));
            return done(Reason(createErr));
        }
        const int fd = m_temp.fd();
        m_tempPath = m_temp.path();
        struct TempGuard {
            Writer* w;
            bool keep = false;
            ~TempGuard() {
                if (!keep)
                    w->removeTemp();
            }
        } guard{this};

        if (m_exists) {
            struct stat created {};
            if (::fstat(fd, &created) != 0)
                return done(Reason(errno));
            // The new file starts with our owner and our (or the folder's) group. An owner or a
            // group that cannot be kept is kept only by an in-place rewrite.
            if ((created.st_uid != m_old.st_uid || created.st_gid != m_old.st_gid) &&
                ::fchown(fd, m_old.st_uid, m_old.st_gid) != 0)
                return Outcome::InPlace;
            copyAttributes(m_target.bytes(), fd);
        }

        qint64 written = 0;
        CheckValue check;
        if (const int err =
                pour(fd, m_produce, m_expected, m_progress, &written, &check, false)) {
            if (err == ECANCELED) {
                m_result.cancelled = true;
                return done(QString());
            }
            return done(describeError(err));
        }
        // After the last write and the owner: both clear the set-user-ID and set-group-ID bits
        // of a process that may not keep them.
        if (::fchmod(fd, m_exists ? m_old.st_mode & 07777 : newFileMode()) != 0)
            return done(Reason(errno));
        // Data that never reaches the disk must not pass for saved.
        if (::fdatasync(fd) != 0)
            return done(Reason(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return done(Reason(errno));
        // An unnamed file gets its temporary name only now, just before the rename.
        if (const int err = m_temp.name())
            return done(Reason(err));
        m_tempPath = m_temp.path();
        if (const int err = m_temp.closeWriter())
            return done(Reason(err));
        if (m_exists && m_oldFile)
            m_oldFile->beforeReplace(m_target, m_old);
        const bool renamed = ::rename(m_tempPath.native(), m_target.native()) == 0;
        const int renameErr = errno;
        if (m_exists && m_oldFile)
            m_oldFile->replaced(renamed);
        if (!renamed) {
            const int err = renameErr;
            // A file mounted over (a bind mount) cannot be replaced, only rewritten.
            if (err == EBUSY && m_exists) {
                guard.keep = true;
                return Outcome::InPlace;
            }
            return done(Reason(err));
        }
        m_tempPath = FileName();
        m_temp.renamed();
        guard.keep = true;
        m_result.ok = true;
        m_result.error.clear();
        m_result.written = FileIdentity::Of(st);
        m_result.written.check = check.value();
        // The new file has the name now: whether the rename reached the disk is all that is left
        // in doubt.
        if (const int err = SyncFolder(folder))
            m_result.unconfirmed = Reason(err);
        return Outcome::Done;
    }

    Result inPlace(const Producer& produce) {
        m_result = Result();
        m_result.method = Method::InPlace;
        Fd fd(::open(m_target.native(), O_RDWR | O_CLOEXEC));
        if (!fd)
            return fail(Reason(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return fail(Reason(errno));
        const struct stat before = st;

        // The old bytes and the new ones go to the backup, with their block values, and reach
        // its disk before the file is touched: a start after a crash can then tell a torn file
        // from a finished save and from anyone else's later work.
        QString folderError;
        const QString folder = Recovery::InstanceFolder(&folderError);
        if (folder.isEmpty())
            return fail(u"Cannot keep a backup of the old text: %1"_s.arg(folderError));
        Fd backup;
        for (int n = 1; !backup; ++n) {
            m_backupPath =
                FileName::fromPath(folder).child("inplace-" + QByteArray::number(n) + ".bak");
            backup.reset(::open(m_backupPath.native(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!backup && errno != EEXIST)
                return fail(u"Cannot keep a backup of the old text in \"%1\": %2"_s.arg(
                    m_backupPath.path(), Reason(errno)));
        }
        auto dropBackup = [&] {
            backup.reset();
            ::unlink(m_backupPath.native());
        };
        auto backupFailed = [&](int err) {
            dropBackup();
            return fail(u"Cannot keep a backup of the old text in \"%1\": %2"_s.arg(
                m_backupPath.path(), describeError(err)));
        };
        const QByteArray header = InPlaceBackup::Header(m_target);
        if (const int err = WriteAll(backup.get(), header.constData(), header.size()))
            return backupFailed(err);
        InPlaceBackup::Contents contents;
        contents.targetPath = m_target;
        contents.mtimeNs = FileIdentity::Of(before).mtimeNs;
        contents.device = before.st_dev;
        contents.inode = before.st_ino;
        qint64 oldSize = 0;
        CutOffSave::BlockValuesOf oldBlocks;
        {
            QByteArray block(CopyBlock, Qt::Uninitialized);
            for (;;) {
                const ssize_t n = readAt(fd.get(), block.data(), block.size(), oldSize);
                if (n < 0)
                    return backupFailed(errno);
                if (n == 0)
                    break;
                if (const int err = WriteAll(backup.get(), block.constData(), n))
                    return backupFailed(err);
                oldBlocks.add(QByteArrayView(block.constData(), n));
                oldSize += n;
            }
        }
        qint64 written = 0;
        CheckValue check;
        CutOffSave::BlockValuesOf newBlocks;
        const Producer withValues = [&](QByteArray& chunk) {
            if (!produce(chunk))
                return false;
            newBlocks.add(chunk);
            return true;
        };
        if (const int err =
                pour(backup.get(), withValues, m_expected, m_progress, &written, &check, false)) {
            if (err != ECANCELED)
                return backupFailed(err);
            dropBackup();
            m_result.cancelled = true;
            return fail(QString());
        }
        contents.sides = {oldSize, written, oldBlocks.values(), newBlocks.values()};
        // Last, so that a backup cut short anywhere can be told from a whole one.
        const QByteArray trailer = InPlaceBackup::Trailer(contents);
        if (const int err = WriteAll(backup.get(), trailer.constData(), trailer.size()))
            return backupFailed(err);
        if (::fdatasync(backup.get()) != 0)
            return backupFailed(errno);
        if (const int err = SyncFolder(FileName::fromPath(folder)))
            return backupFailed(err);

        // Refuse before anything is overwritten when the new bytes plainly cannot fit.
        struct statvfs vfs {};
        if (written > qint64(st.st_blocks) * 512 && ::fstatvfs(fd.get(), &vfs) == 0) {
            const qint64 freeBlocks = ::geteuid() == 0 ? qint64(vfs.f_bfree) : qint64(vfs.f_bavail);
            if (written > qint64(st.st_blocks) * 512 + freeBlocks * qint64(vfs.f_frsize)) {
                dropBackup();
                return fail(Reason(ENOSPC));
            }
        }

        // From the first byte on, in order: a file cut off here is a new prefix and the old rest.
        int err = copyRange(backup.get(), qint64(header.size()) + oldSize, fd.get(), written);
        if (err == 0 && ::ftruncate(fd.get(), off_t(written)) != 0)
            err = errno;
        if (err == 0)
            keepMode(fd.get(), before);
        if (err == 0 && ::fdatasync(fd.get()) != 0)
            err = errno;
        if (err != 0)
            return restore(fd.get(), backup.get(), qint64(header.size()), oldSize, before, err);
        if (::fstat(fd.get(), &st) != 0)
            return restore(fd.get(), backup.get(), qint64(header.size()), oldSize, before, errno);
        // The new bytes are in the file and fdatasync said they are on disk: a late close error
        // only leaves that in doubt. The backup goes either way; a start that still found it
        // would see the new bytes, and leave them.
        if (const int closeErr = fd.close())
            m_result.unconfirmed = Reason(closeErr);
        if (m_oldFile)
            m_oldFile->rewritten(m_target, backup.get(), qint64(header.size()), oldSize);
        dropBackup();
        m_result.ok = true;
        m_result.written = FileIdentity::Of(st);
        m_result.written.check = check.value();
        return m_result;
    }

    // Copies `size` bytes from `offset` in `from` to the start of `to`, in order.
    static int copyRange(int from, qint64 offset, int to, qint64 size) {
        QByteArray block(CopyBlock, Qt::Uninitialized);
        for (qint64 done = 0; done < size;) {
            const ssize_t n = readAt(from, block.data(),
                                     std::min<qint64>(block.size(), size - done), offset + done);
            if (n <= 0)
                return n < 0 ? errno : EIO;
            if (const int err = WriteAll(to, block.constData(), n, done))
                return err;
            done += n;
        }
        return 0;
    }

    // Gives the rewritten file its mode again: a write by a process that may not keep them
    // clears the set-user-ID and set-group-ID bits. Only the owner can set them back, and the
    // set-group-ID bit only for a group it is in; for anyone else the kernel's clearing stands.
    static void keepMode(int fd, const struct stat& old) {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777))
            (void)::fchmod(fd, old.st_mode & 07777);
    }

    // Puts the old bytes back after a failed or cancelled rewrite; the backup is removed only when
    // they are safely back.
    Result restore(int fd, int backup, qint64 headerSize, qint64 oldSize, const struct stat& old,
                   int cause) {
        int err = 0;
        QByteArray block(CopyBlock, Qt::Uninitialized);
        for (qint64 done = 0; err == 0 && done < oldSize;) {
            const ssize_t n =
                readAt(backup, block.data(), std::min<qint64>(block.size(), oldSize - done),
                       headerSize + done);
            if (n <= 0) {
                err = n < 0 ? errno : EIO;
                break;
            }
            err = WriteAll(fd, block.constData(), n, done);
            done += n;
        }
        if (err == 0 && ::ftruncate(fd, off_t(oldSize)) != 0)
            err = errno;
        if (err == 0)
            keepMode(fd, old);
        // The old time too, so that the file is in every way as it was and no one takes the
        // failed attempt for a change (not possible on a file of another owner).
        const timespec times[2] = {old.st_atim, old.st_mtim};
        if (err == 0)
            (void)::futimens(fd, times);
        if (err == 0 && ::fdatasync(fd) != 0)
            err = errno;
        if (err != 0) {
            return fail(u"%1. The old text could not be put back (%2); it is kept in \"%3\""_s.arg(
                describeError(cause), Reason(err), m_backupPath.path()));
        }
        ::unlink(m_backupPath.native());
        if (cause == ECANCELED) {
            m_result.cancelled = true;
            return fail(QString());
        }
        return fail(describeError(cause));
    }

    FileName m_target;
    const Producer& m_produce;
    qint64 m_expected;
    Progress m_progress;
    OldFileHook* m_oldFile;
    bool m_exists = false;
    struct stat m_old {};
    FileName m_tempPath; // the replacement's name, once it has one
    ReplacementFile m_temp;
    FileName m_backupPath;
    Result m_result;
};

} // namespace

Result Write(const FileName& path, const Producer& produce, qint64 expectedSize,
             const Progress& progress, OldFileHook* oldFile) {
    const FileName target = resolveTarget(path);
    StaleTemporaries::Remove(target); // a killed save's, also one its recovery folder lacked
    return Writer(target, produce, expectedSize, progress, oldFile).run();
}

} // namespace SafeWrite

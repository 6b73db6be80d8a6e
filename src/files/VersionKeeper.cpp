#include "files/VersionKeeper.h"

#include "files/PosixWrite.h"

#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The mark of a file whose size has been said too large to keep: said once, then never again.
constexpr char ToldTooLarge[] = ".told-too-large";

// Gives `from` the name `to` unless that is taken: 0, or the errno.
int renameNoReplace(const FileName& from, const FileName& to) {
    if (::renameat2(AT_FDCWD, from.native(), AT_FDCWD, to.native(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second name, then the first goes.
    if (::link(from.native(), to.native()) != 0)
        return errno;
    ::unlink(from.native());
    return 0;
}

// Copies `size` bytes at `offset` of `from` to `to`, in the kernel where it can.
int copyBytes(int from, qint64 offset, qint64 size, int to) {
    off_t in = off_t(offset);
    qint64 done = 0;
    bool kernel = true;
    QByteArray block;
    while (done < size) {
        const size_t want = size_t(std::min<qint64>(size - done, qint64(1) << 24));
        ssize_t n;
        if (kernel) {
            n = ::copy_file_range(from, &in, to, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            block.resize(qsizetype(std::min<size_t>(want, 1 << 20)));
            n = ::pread(from, block.data(), size_t(block.size()), in);
            if (n > 0) {
                if (const int err = PosixWrite::WriteAll(to, block.constData(), n))
                    return err;
                in += n;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO; // shorter than it was: no half version
        done += n;
    }
    return 0;
}

// Makes the version `name` in `folder` of the bytes at [offset, offset + size) of `from`: written
// without a name where the file system allows, and named only once whole.
int copyVersion(int from, qint64 offset, qint64 size, const FileName& folder,
                const QByteArray& name, FileName* kept) {
    FileName part;
    // Made again where the limits took it away, empty, since the save.
    (void)::mkdir(folder.native(), 0700);
    int out = ::open(folder.native(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0) {
        part = folder.child(".part-" + QByteArray::number(::getpid()) + '-' + name);
        out = ::open(part.native(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0)
            return errno;
    }
    int err = copyBytes(from, offset, size, out);
    if (err == 0 && ::fdatasync(out) != 0)
        err = errno;
    for (int tries = 0; err == 0 && tries < 100; ++tries) {
        *kept = folder.child(FileVersions::FreeName(folder, name));
        if (part.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(out);
            err = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, kept->native(),
                           AT_SYMLINK_FOLLOW) == 0
                      ? 0
                      : errno;
        } else {
            err = renameNoReplace(part, *kept);
        }
        if (err != EEXIST)
            break;
        err = 0; // another took the name in the meantime: the next one
    }
    ::close(out);
    if (!part.isEmpty())
        ::unlink(part.native()); // gone already when it was named
    if (err != 0)
        *kept = FileName();
    return err;
}

// Whether this is the first time a file's size keeps its versions away: its mark is made now.
bool firstTold(const FileName& folder) {
    const int mark = ::open(folder.child(ToldTooLarge).native(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mark < 0)
        return false;
    ::close(mark);
    return true;
}

QString sizeText(qint64 bytes) {
    return QLocale::system().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

} // namespace

VersionKeeper::VersionKeeper(const FileName& file, const FileVersions::Limits& limits,
                             const QDateTime& now)
    : m_limits(limits), m_now(now) {
    const FileName canonical = FileVersions::CanonicalOf(file);
    m_title = canonical.fileName();
    FileVersions::SweepPending(FileVersions::FolderOf(canonical), canonical);
}

VersionKeeper::~VersionKeeper() {
    if (m_copyFrom >= 0)
        ::close(m_copyFrom);
    if (!m_pending.isEmpty())
        ::unlink(m_pending.native());
}

bool VersionKeeper::prepare(const FileName& target) {
    const FileName canonical = FileVersions::CanonicalOf(target);
    m_title = canonical.fileName();
    m_folder = FileVersions::MakeFolderOf(canonical, &m_error);
    if (m_folder.isEmpty())
        return false;
    m_name = FileVersions::FreeName(m_folder, FileVersions::NameOf(m_now));
    return true;
}

void VersionKeeper::beforeReplace(const FileName& target, const struct stat& old) {
    m_size = qint64(old.st_size);
    if (!prepare(target))
        return;
    m_pending = m_folder.child(".pending-" + QByteArray::number(::getpid()) + '-' + m_name);
    // Once more where the limits took the empty folder away since it was made.
    if (::link(target.native(), m_pending.native()) == 0 ||
        (errno == ENOENT && ::mkdir(m_folder.native(), 0700) == 0 &&
         ::link(target.native(), m_pending.native()) == 0))
        return;
    m_pending = FileName();
    // Refused (another owner, another file system): copied from the old file once replaced.
    if (qint64(old.st_size) > m_limits.copyBytes) {
        m_tooLarge = true;
        return;
    }
    m_copyFrom = ::open(target.native(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_copyFrom < 0) {
        m_error = PosixWrite::Reason(errno);
        return;
    }
}

void VersionKeeper::replaced(bool done) {
    if (!done) {
        // The file is still the old one: nothing to keep.
        if (!m_pending.isEmpty())
            ::unlink(m_pending.native());
        m_pending = FileName();
        if (m_copyFrom >= 0)
            ::close(m_copyFrom);
        m_copyFrom = -1;
        m_error.clear();
        m_tooLarge = false;
        return;
    }
    if (m_pending.isEmpty())
        return;
    for (int tries = 0; tries < 100; ++tries) {
        const FileName kept = m_folder.child(FileVersions::FreeName(m_folder, m_name));
        const int err = renameNoReplace(m_pending, kept);
        if (err == EEXIST)
            continue;
        if (err == 0)
            m_kept = kept;
        else
            m_error = PosixWrite::Reason(err);
        break;
    }
    if (m_kept.isEmpty())
        ::unlink(m_pending.native());
    m_pending = FileName();
}

void VersionKeeper::rewritten(const FileName& target, int backupFd, qint64 offset, qint64 size) {
    if (!prepare(target))
        return;
    if (size > m_limits.copyBytes) {
        m_tooLarge = true;
        return;
    }
    m_copyFrom = ::fcntl(backupFd, F_DUPFD_CLOEXEC, 0);
    if (m_copyFrom < 0) {
        m_error = PosixWrite::Reason(errno);
        return;
    }
    m_offset = offset;
    m_size = size;
}

VersionKeeper::Rest VersionKeeper::rest() {
    const int from = m_copyFrom;
    m_copyFrom = -1;
    return [from, offset = m_offset, size = m_size, folder = m_folder, name = m_name,
            kept = m_kept, limits = m_limits, now = m_now, title = m_title, error = m_error,
            tooLarge = m_tooLarge]() mutable {
        QString told;
        if (!error.isEmpty()) {
            told = u"The earlier version of \"%1\" could not be kept: %2"_s.arg(title, error);
        } else if (tooLarge) {
            if (firstTold(folder))
                told = u"Earlier versions of \"%1\" are not kept: it is larger than %2 and "
                       u"cannot be linked"_s.arg(title, sizeText(limits.copyBytes));
        } else if (from >= 0) {
            if (const int err = copyVersion(from, offset, size, folder, name, &kept))
                told = u"The earlier version of \"%1\" could not be kept: %2"_s.arg(
                    title, PosixWrite::Reason(err));
        }
        if (from >= 0)
            ::close(from);
        // A linked version has the file's own mode: readable by its owner alone, like a copy.
        // The file has another inode now, so this changes the version only.
        else if (!kept.isEmpty())
            (void)::chmod(kept.native(), 0600);
        // One that could never fit is not kept at the cost of all the others.
        if (!kept.isEmpty() && size > FileVersions::TotalLimit(limits)) {
            ::unlink(kept.native());
            if (firstTold(folder))
                told = u"Earlier versions of \"%1\" are not kept: it is larger than the space "
                       u"for versions (%2)"_s.arg(title, sizeText(FileVersions::TotalLimit(limits)));
        }
        if (!folder.isEmpty())
            FileVersions::Prune(limits, now);
        return told;
    };
}

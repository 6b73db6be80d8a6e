/*
 * Puts files aside in one of three subfolders of the recovery root, by moving, hard-linking or
 * copying them, and deletes them when their time is up. Every name given there starts with the UTC
 * time of the act, and expiry goes by that name, not by the file's own dates. No step replaces an
 * existing file: a taken name leads to the next number. LinkAside turns to CopyAside where a link
 * cannot be made. The functions that put a file aside return its new path, or an empty string with
 * the reason in the error argument if one was given.
 */
#include "files/AsideFolder.h"

#include "files/PosixWrite.h"
#include "files/RecoveryFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Recovery {
namespace {

// AsideTime reads this layout by fixed positions, with T at 8 and Z at 15, so the two must change
// together.
constexpr char TimeFormat[] = "yyyyMMdd'T'HHmmss'Z'";
constexpr qsizetype TimeLength = 16; // "20270105T033316Z"
// An unfinished copy this old was left by a start that was cut off, never one being made.
constexpr qint64 UnfinishedCopySeconds = 3600;
constexpr qsizetype CopyBlock = 1 << 20;

// These names are on disk: after a change, files in a folder of the old name would no longer
// expire.
const char* folderName(Aside kind) {
    switch (kind) {
    case Aside::Damaged:
        return "damaged";
    case Aside::Kept:
        return "kept";
    case Aside::Declined:
        return "declined";
    }
    return "kept";
}

QByteArray stamp(const QDateTime& now) {
    return now.toUTC().toString(QString::fromLatin1(TimeFormat)).toLatin1();
}

// "<time>-<name>", or "<time>-<n>-<name>" for the n-th of one name within one second.
QByteArray asideName(const QByteArray& time, const QByteArray& name, int n) {
    return time + '-' + (n == 1 ? QByteArray() : QByteArray::number(n) + '-') + name;
}

// Renames `from` to `to` only where no file has that name yet: whatever is there stays.
int renameNew(const FileName& from, const FileName& to) {
    // The check for an existing name and the rename are one step in the kernel, so no other
    // process can create the name in between.
    if (::renameat2(AT_FDCWD, from.native(), AT_FDCWD, to.native(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean the flag is not supported; others, such as EEXIST, go to the caller.
    // In the fallback the file has both names for a moment, so a cut between link and unlink loses
    // nothing.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: a link cannot replace either.
    if (::link(from.native(), to.native()) != 0)
        return errno;
    ::unlink(from.native());
    return 0;
}

// Moves `from` into `folder` under a new name for `name` and `time`; gives the new name or empty.
FileName moveInto(const FileName& folder, const FileName& from, const QByteArray& name,
                  const QByteArray& time, int* err) {
    // Only a taken name leads to another try. When all 9999 are taken the result is empty and err
    // is left at EEXIST.
    for (int n = 1; n < 10000; ++n) {
        const FileName to = folder.child(asideName(time, name, n));
        *err = renameNew(from, to);
        if (*err == 0)
            return to;
        if (*err != EEXIST)
            return {};
    }
    return {};
}

} // namespace

QString AsideFolder(Aside kind, QString* error) {
    const QString root = RootFolder(error);
    if (root.isEmpty())
        return {};
    const QString folder = root + u'/' + QLatin1StringView(folderName(kind));
    const FileName native = FileName::fromPath(folder);
    // A folder from an earlier run is fine. The mode given here counts only for a new one, hence
    // the chmod further down.
    if (::mkdir(native.native(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = PosixWrite::Reason(errno);
        return {};
    }
    // EEXIST also comes from a file or a symbolic link of this name. lstat does not follow a link,
    // so even a link to a folder is refused before anything is put through it.
    struct stat st {};
    if (::lstat(native.native(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = u"\"%1\" is not a folder"_s.arg(folder);
        return {};
    }
    ::chmod(native.native(), 0700);
    return folder;
}

QString MoveAside(Aside kind, const QString& file, QString* error, const QDateTime& now) {
    const QString folder = AsideFolder(kind, error);
    if (folder.isEmpty())
        return {};
    const FileName from = FileName::fromPath(file);
    int err = 0;
    const FileName to =
        moveInto(FileName::fromPath(folder), from, from.baseName(), stamp(now), &err);
    if (to.isEmpty()) {
        if (error)
            *error = PosixWrite::Reason(err);
        return {};
    }
    (void)PosixWrite::SyncFolder(FileName::fromPath(folder));
    (void)PosixWrite::SyncFolder(from.folder());
    // The file already has its new name, so the path is returned even if syncing either folder
    // failed.
    return to.path();
}

// The original stays where it is and gets a second name, without its data being copied. Both names
// are one file, so writing into it in place changes what was put aside too.
QString LinkAside(Aside kind, const QString& file, QString* error, const QDateTime& now) {
    const QString folder = AsideFolder(kind, error);
    if (folder.isEmpty())
        return {};
    const FileName from = FileName::fromPath(file);
    struct stat st {};
    if (::stat(from.native(), &st) != 0) {
        if (error)
            *error = PosixWrite::Reason(errno);
        return {};
    }
    const FileName native = FileName::fromPath(folder);
    // A count above 1 means another name exists, perhaps here from an earlier call, and then that
    // one is returned instead of adding another. With a count of 1 the folder need not be
    // searched.
    if (st.st_nlink > 1) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            const FileName there = native.child(QFile::encodeName(name));
            struct stat other {};
            // Inode numbers are unique only within one device, so both must match.
            if (::stat(there.native(), &other) == 0 && other.st_dev == st.st_dev &&
                other.st_ino == st.st_ino)
                return there.path();
        }
    }
    const QByteArray time = stamp(now);
    for (int n = 1; n < 10000; ++n) {
        const FileName to = native.child(asideName(time, from.baseName(), n));
        if (::link(from.native(), to.native()) == 0) {
            (void)PosixWrite::SyncFolder(native);
            return to.path();
        }
        if (errno == EEXIST)
            continue;
        // Links are not possible or not permitted here, the folder is on another file system, or
        // the file has its maximum of links. A copy can still work in these cases.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK)
            return CopyAside(kind, from, error, now);
        break;
    }
    if (error)
        *error = PosixWrite::Reason(errno);
    return {};
}

QString CopyAside(Aside kind, const FileName& file, QString* error, const QDateTime& now) {
    auto failed = [&](int err) {
        if (error)
            *error = PosixWrite::Reason(err);
        return QString();
    };
    const QString folderPath = AsideFolder(kind, error);
    if (folderPath.isEmpty())
        return {};
    const FileName folder = FileName::fromPath(folderPath);
    const QByteArray time = stamp(now);
    // A symbolic link as the last part of the path makes the open fail instead of being followed.
    const int source = ::open(file.native(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0)
        return failed(errno);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } sourceCloser{source};
    // Made under a hidden name and renamed when whole: a copy cut short is never taken for one.
    FileName temp;
    int fd = -1;
    for (int n = 1; fd < 0 && n < 10000; ++n) {
        temp = folder.child('.' + asideName(time, file.baseName(), n) + ".tmp");
        // O_EXCL refuses an existing file, so two copies made in the same second never write into
        // one. The leading dot and ".tmp" are what RemoveExpiredAside knows unfinished copies by.
        fd = ::open(temp.native(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    Closer tempCloser{fd};
    int err = 0;
    QByteArray block(CopyBlock, Qt::Uninitialized);
    // The offset moves on by what was really read, so short reads are fine and an interrupted one
    // is repeated at the same place. Reading 0 bytes is the end of the file.
    for (qint64 offset = 0; err == 0;) {
        const ssize_t n = ::pread(source, block.data(), size_t(block.size()), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        err = PosixWrite::WriteAll(fd, block.constData(), n);
        offset += n;
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    // Closed by hand to learn of late write errors; the closer must not close the same number
    // again. An earlier error is kept over one from close.
    tempCloser.fd = -1;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    FileName copy;
    if (err == 0)
        copy = moveInto(folder, temp, file.baseName(), time, &err);
    // Unlike in MoveAside, a failed sync fails the whole copy, which is then removed.
    if (err == 0)
        err = PosixWrite::SyncFolder(folder);
    // After a successful rename the hidden name is gone and its unlink does nothing. The source is
    // untouched in either case.
    if (err != 0) {
        ::unlink(temp.native());
        if (!copy.isEmpty())
            ::unlink(copy.native());
        return failed(err);
    }
    return copy.path();
}

QDateTime AsideTime(const QString& name) {
    // At least 18 characters are needed: the time, the dash and one of the name.
    // "20270105T033316Z-a.txt" has its dash at 16 and gives 2027-01-05 03:33:16 UTC; a name of
    // another form gives an invalid time.
    if (name.size() < TimeLength + 2 || name.at(TimeLength) != u'-')
        return {};
    // Read as date and time apart: as one local time, an hour skipped by daylight saving would
    // not be valid.
    const QDate date = QDate::fromString(name.left(8), u"yyyyMMdd"_s);
    const QTime time = QTime::fromString(name.mid(9, 6), u"HHmmss"_s);
    if (name.at(8) != u'T' || name.at(15) != u'Z' || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

void RemoveExpiredAside(const QDateTime& now) {
    const QString root = RootFolder();
    if (root.isEmpty())
        return;
    for (Aside kind : {Aside::Damaged, Aside::Kept, Aside::Declined}) {
        const FileName folder = FileName::fromPath(root + u'/' + QLatin1StringView(folderName(kind)));
        // Read by the names' bytes: a copy of a file whose name is no text has such a name too.
        DIR* dir = ::opendir(folder.native());
        if (!dir)
            continue;
        // The names are gathered first because the loop below renames and deletes in the same
        // folder, which could make readdir return a renamed file again.
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
        for (const QByteArray& name : names) {
            const FileName file = folder.child(name);
            struct stat st {};
            // Folders, symbolic links and other special entries are left alone.
            if (::lstat(file.native(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // The time is ASCII at the start; what follows may be any bytes.
            if (name.startsWith('.') && name.endsWith(".tmp")) {
                const QDateTime made = AsideTime(QString::fromLatin1(name.mid(1, TimeLength + 2)));
                // A younger one may still be being written by another process.
                if (!made.isValid() || made.secsTo(now) >= UnfinishedCopySeconds)
                    ::unlink(file.native());
                continue;
            }
            const QDateTime moved = AsideTime(QString::fromLatin1(name.left(TimeLength + 2)));
            // A file without a readable time gets the present one, so its term starts now: "a.txt"
            // becomes "20270105T033316Z-a.txt". If the rename fails it stays for the next call.
            if (!moved.isValid()) {
                int err = 0;
                (void)moveInto(folder, file, name, stamp(now), &err);
                continue;
            }
            // Only this name is deleted; a file put aside by a link lives on under its other
            // names.
            if (moved.addDays(AsideKeepDays) <= now)
                ::unlink(file.native());
        }
    }
}

} // namespace Recovery

/*
 * Builds the text that frames a file's old bytes in a backup, reads such a backup again, and
 * restores the target from it. Read works inwards: first line, path, end line, then length and
 * check value, and gives Whole only when they agree. PutBack gets bare Contents, which carry no
 * state, so its caller must have seen State::Whole first.
 */
#include "files/InPlaceBackup.h"

#include "platform/CheckValue.h"
#include "files/PosixWrite.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace InPlaceBackup {
namespace {

constexpr char EndMarker[] = "\nQUILLET-INPLACE-BACKUP-END ";

ReadResult notWhole(ReadResult r, const QString& why) {
    r.state = State::NotWhole;
    r.error = why;
    return r;
}

} // namespace

QByteArray Header(const FileName& targetPath) {
    return QByteArray(Magic) + '\n' + targetPath.bytes().toPercentEncoding() + '\n';
}

QByteArray Trailer(qint64 length, quint64 check, qint64 mtimeNs) {
    return EndMarker + QByteArray::number(length) + ' ' + QByteArray::number(check, 16) + ' ' +
           QByteArray::number(mtimeNs) + '\n';
}

// The early returns that only set an error leave the state at its default, NotABackup; notWhole is
// for a backup that is recognised but incomplete.
ReadResult Read(const QString& backupPath) {
    ReadResult r;
    QFile file(backupPath);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.error = file.errorString();
        return r;
    }
    const QByteArray magicLine = QByteArray(Magic) + '\n';
    if (!bytes.startsWith(magicLine)) {
        // Cut short within its first line: ours all the same.
        if (magicLine.startsWith(bytes))
            return notWhole(r, u"It was cut short before it named its file"_s);
        r.error = u"It is not a backup of a file rewritten in place"_s;
        return r;
    }
    const qsizetype pathEnd = bytes.indexOf('\n', magicLine.size());
    if (pathEnd < 0)
        return notWhole(r, u"It was cut short before it named its file"_s);
    // Percent-encoding turns an LF within the path into %0A, so the first LF after the magic line
    // does end the path.
    r.backup.targetPath = FileName::fromBytes(QByteArray::fromPercentEncoding(
        bytes.sliced(magicLine.size(), pathEnd - magicLine.size())));
    if (!r.backup.targetPath.isAbsolute()) {
        r.error = u"It names no file"_s;
        return r;
    }
    const qsizetype start = pathEnd + 1;
    // Searched from the back, because the old bytes may themselves contain the marker. A missing
    // marker gives -1, which is below `start` too.
    const qsizetype end = bytes.lastIndexOf(EndMarker);
    // The end line's LF comes right after the old bytes, which may be none.
    if (end < start || !bytes.endsWith('\n'))
        return notWhole(r, u"It was cut short"_s);
    const qsizetype bodyEnd = end;
    const QList<QByteArray> fields =
        bytes.sliced(end + qsizetype(std::strlen(EndMarker)))
            .chopped(1)
            .split(' ');
    bool okLength = false, okCheck = false, okTime = false;
    const qint64 length = fields.size() == 3 ? fields[0].toLongLong(&okLength) : -1;
    const quint64 check = fields.size() == 3 ? fields[1].toULongLong(&okCheck, 16) : 0;
    const qint64 mtime = fields.size() == 3 ? fields[2].toLongLong(&okTime) : 0;
    // The end line must agree with where it stands: with `start` at 60 and the marker at 75, the
    // length has to read 15.
    if (!okLength || !okCheck || !okTime || length != bodyEnd - start)
        return notWhole(r, u"It was cut short"_s);
    r.backup.oldBytes = bytes.sliced(start, bodyEnd - start);
    if (CheckValue::of(r.backup.oldBytes) != check)
        return notWhole(r, u"Its bytes do not match its check value"_s);
    r.backup.check = check;
    r.backup.mtimeNs = mtime;
    r.state = State::Whole;
    return r;
}

PutBackResult PutBack(const Contents& b) {
    PutBackResult r;
    // Never made anew: a file that is gone was removed by someone after the crash.
    const int fd = ::open(b.targetPath.native(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        r.error = PosixWrite::Reason(errno);
        return r;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = PosixWrite::Reason(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = u"It is not a regular file"_s;
        return r;
    }
    // The size is compared first, so that a file of another length need not be read for its check
    // value.
    if (qint64(st.st_size) == b.oldBytes.size() && CheckValue::ofFile(b.targetPath) == b.check) {
        r.ok = true; // the rewrite had not begun
        return r;
    }
    // The old bytes go over the new ones from offset 0, then the rest is cut: 10 old bytes over 25
    // new ones leave a tail of 15 for ftruncate to drop.
    int err = PosixWrite::WriteAll(fd, b.oldBytes.constData(), b.oldBytes.size(), 0);
    if (err == 0 && ::ftruncate(fd, off_t(b.oldBytes.size())) != 0)
        err = errno;
    // Set after the write and the truncation, since both move the modification time. 1500000002 ns
    // becomes 1 s and 500000002 ns. A failure here does not fail the restore, as the bytes are
    // back already.
    if (err == 0) {
        // As it was in every way, so that the document's journal knows the file again.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(b.mtimeNs / 1000000000), long(b.mtimeNs % 1000000000)}};
        (void)::futimens(fd, times);
    }
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    if (err != 0) {
        r.error = PosixWrite::Reason(err);
        return r;
    }
    r.ok = r.written = true;
    return r;
}

} // namespace InPlaceBackup

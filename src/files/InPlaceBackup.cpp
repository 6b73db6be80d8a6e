/*
 * Builds, checks and reads back the backup of a file that is rewritten in place, and restores the
 * old bytes from it. A backup is a header naming the target, the old bytes, the new bytes, a line
 * of block check values and an end line with the lengths and the file's identity. Read finds the
 * end line first, proves the layout from its numbers and then checks each block; the Contents it
 * fills tell OldBytes, NewBytes and PutBack where the bytes lie. A backup of version 2 has the old
 * bytes alone, under a single check value.
 */
#include "files/InPlaceBackup.h"

#include "files/PosixWrite.h"
#include "platform/CheckValue.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace InPlaceBackup {
namespace {

constexpr char MagicV2[] = "QUILLET-INPLACE-BACKUP 2";
// The version 2 marker is the beginning of this one, so a search for it would also hit a version 3
// end line. Read therefore chooses the version by the first line of the backup.
constexpr char EndMarker[] = "\nQUILLET-INPLACE-BACKUP-END 3 ";
constexpr char EndMarkerV2[] = "\nQUILLET-INPLACE-BACKUP-END ";
// A 64-bit value in hex, padded to full width. The values need no separators, and their place
// follows from their index.
constexpr qsizetype ValueDigits = 16;
// Longer than any end line: six numbers of at most 20 digits.
constexpr qint64 EndLineRoom = 256;
constexpr qint64 HeadRoom = 64 * 1024; // more than any percent-encoded path
constexpr qint64 PageSize = 4096;

// Rounds up, so a last, partly filled block counts: one byte more than BlockSize gives 2, and a
// length of 0 gives 0.
qint64 blockCount(qint64 length) {
    return (length + CutOffSave::BlockSize - 1) / CutOffSave::BlockSize;
}

// Marks a backup that is ours but incomplete or damaged. What was read before, such as the
// target's path, stays in the result, so the caller can still say which file it was for.
ReadResult notWhole(ReadResult r, const QString& why) {
    r.state = State::NotWhole;
    r.error = why;
    return r;
}

// A failed seek gives an empty array and a read at the end may come back short, so callers have to
// check the size or the content.
QByteArray readAt(QFile& file, qint64 offset, qint64 size) {
    if (!file.seek(offset))
        return {};
    return file.read(size);
}

// The old bytes and their values, from a backup of the earlier version (read whole, as that
// version did).
ReadResult readVersion2(ReadResult r, QFile& file, qint64 start) {
    r.backup.version = 2;
    if (!file.seek(0))
        return notWhole(r, file.errorString());
    const QByteArray bytes = file.readAll();
    // The last marker counts, since the old bytes may contain the same text themselves.
    const qsizetype end = bytes.lastIndexOf(EndMarkerV2);
    if (end < start || !bytes.endsWith('\n'))
        return notWhole(r, u"It was cut short"_s);
    const QList<QByteArray> fields =
        bytes.sliced(end + qsizetype(std::strlen(EndMarkerV2))).chopped(1).split(' ');
    bool okLength = false, okCheck = false, okTime = false;
    const qint64 length = fields.size() == 3 ? fields[0].toLongLong(&okLength) : -1;
    const quint64 check = fields.size() == 3 ? fields[1].toULongLong(&okCheck, 16) : 0;
    const qint64 mtime = fields.size() == 3 ? fields[2].toLongLong(&okTime) : 0;
    // The length has to equal the distance between the header and the marker. A wrong number of
    // fields leaves the three flags false and ends here too.
    if (!okLength || !okCheck || !okTime || length != end - start)
        return notWhole(r, u"It was cut short"_s);
    if (CheckValue::of(QByteArrayView(bytes).sliced(start, length)) != check)
        return notWhole(r, u"Its bytes do not match its check value"_s);
    r.backup.sides.oldLength = length;
    // -1 says that this version kept no new bytes; NewBytes turns it into an empty side.
    r.backup.sides.newLength = -1;
    r.backup.oldCheck = check;
    r.backup.mtimeNs = mtime;
    r.state = State::Whole;
    return r;
}

// The caller must have made sure that digits holds count times 16 characters. The loop stops at
// the first value that does not parse, so a later good one cannot set ok again; a count of 0 gives
// an empty list and true.
QList<quint64> parseValues(QByteArrayView digits, qint64 count, bool* ok) {
    QList<quint64> values;
    values.reserve(count);
    *ok = true;
    for (qint64 i = 0; i < count && *ok; ++i)
        values << digits.sliced(i * ValueDigits, ValueDigits).toByteArray().toULongLong(ok, 16);
    return values;
}

// Whether the `length` bytes at `offset` in `file` have the block values `values`.
bool matches(QFile& file, qint64 offset, qint64 length, const QList<quint64>& values) {
    for (qint64 i = 0; i < values.size(); ++i) {
        // The last block may be short: for a length of BlockSize + 10, the second pass reads and
        // checks 10 bytes.
        const qint64 size = std::min(CutOffSave::BlockSize, length - i * CutOffSave::BlockSize);
        const QByteArray block = readAt(file, offset + i * CutOffSave::BlockSize, size);
        if (block.size() != size || CheckValue::of(block) != values[i])
            return false;
    }
    return true;
}

// Gives a reader for one side of the backup, with offsets counted from the start of that side. The
// file is opened at the first call and then kept open, shared by copies of the reader, until the
// last of them is gone.
CutOffSave::Reader readerOf(const Contents& c, qint64 sideOffset, qint64 sideLength) {
    auto file = std::make_shared<QFile>(c.backupPath);
    return [file, sideOffset, sideLength](qint64 offset, qint64 size, QByteArray& out) {
        if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
            return false;
        // Keeps a read from running into what follows the side. In a side of 100 bytes, 50 asked
        // for at offset 90 become 10, and at offset 120 they become 0, which succeeds with
        // nothing.
        size = std::clamp<qint64>(std::min(size, sideLength - offset), 0, size);
        out = readAt(*file, sideOffset + offset, size);
        return out.size() == size;
    };
}

} // namespace

QByteArray Header(const FileName& targetPath) {
    // The encoding turns a line feed in a path into %0A, so the path stays on one line and Read
    // can end it at the first line feed. "/tmp/a b" is written as "%2Ftmp%2Fa%20b".
    return QByteArray(Magic) + '\n' + targetPath.bytes().toPercentEncoding() + '\n';
}

QByteArray Trailer(const Contents& c) {
    QByteArray values;
    values.reserve((c.sides.oldBlocks.size() + c.sides.newBlocks.size()) * ValueDigits);
    // Old values come before new ones, the order in which Read splits them. The value 0xab is
    // written as "00000000000000ab".
    for (const QList<quint64>* side : {&c.sides.oldBlocks, &c.sides.newBlocks})
        for (quint64 v : *side)
            values += QByteArray::number(v, 16).rightJustified(ValueDigits, '0');
    // The last number covers the digits of the values, not the file's bytes, so damage to the
    // values can be told from damage to the bytes. As the end line closes the backup, one that was
    // cut short lacks it.
    return '\n' + values + EndMarker + QByteArray::number(c.sides.oldLength) + ' ' +
           QByteArray::number(c.sides.newLength) + ' ' + QByteArray::number(c.mtimeNs) + ' ' +
           QByteArray::number(quint64(c.device)) + ' ' + QByteArray::number(quint64(c.inode)) +
           ' ' + QByteArray::number(CheckValue::of(values), 16) + '\n';
}

ReadResult Read(const QString& backupPath) {
    ReadResult r;
    r.backup.backupPath = backupPath;
    QFile file(backupPath);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    const qint64 size = file.size();
    const QByteArray head = file.read(std::min(size, HeadRoom));
    const QByteArray magicLine = QByteArray(Magic) + '\n';
    const QByteArray magicLineV2 = QByteArray(MagicV2) + '\n';
    const bool v3 = head.startsWith(magicLine);
    // An empty file passes the inner test as well, because every line starts with nothing, and so
    // counts as cut short.
    if (!v3 && !head.startsWith(magicLineV2)) {
        // Cut short within its first line: ours all the same.
        if (magicLine.startsWith(head) || magicLineV2.startsWith(head))
            return notWhole(r, u"It was cut short before it named its file"_s);
        r.error = u"It is not a backup of a file rewritten in place"_s;
        return r;
    }
    // The length of the current first line is used for both versions, so the two magic texts must
    // stay equally long.
    const qsizetype pathEnd = head.indexOf('\n', magicLine.size());
    if (pathEnd < 0)
        return notWhole(r, u"It was cut short before it named its file"_s);
    r.backup.targetPath = FileName::fromBytes(QByteArray::fromPercentEncoding(
        head.sliced(magicLine.size(), pathEnd - magicLine.size())));
    if (!r.backup.targetPath.isAbsolute()) {
        r.error = u"It names no file"_s;
        return r;
    }
    const qint64 start = pathEnd + 1;
    r.backup.oldOffset = start;
    if (!v3)
        return readVersion2(r, file, start);

    // Reading the tail alone avoids loading a large backup. The marker's 30 characters, six
    // numbers of 20 digits, five spaces and a line feed make 156, well within the 256 read. The
    // tail does not reach back into the header.
    const qint64 tailAt = std::max(start, size - EndLineRoom);
    const QByteArray tail = readAt(file, tailAt, size - tailAt);
    const qsizetype marker = tail.lastIndexOf(EndMarker);
    if (marker < 0 || !tail.endsWith('\n'))
        return notWhole(r, u"It was cut short"_s);
    const QList<QByteArray> fields =
        tail.sliced(marker + qsizetype(std::strlen(EndMarker))).chopped(1).split(' ');
    bool ok[6] = {};
    const qint64 oldLength = fields.size() == 6 ? fields[0].toLongLong(&ok[0]) : -1;
    const qint64 newLength = fields.size() == 6 ? fields[1].toLongLong(&ok[1]) : -1;
    const qint64 mtime = fields.size() == 6 ? fields[2].toLongLong(&ok[2]) : 0;
    const quint64 device = fields.size() == 6 ? fields[3].toULongLong(&ok[3]) : 0;
    const quint64 inode = fields.size() == 6 ? fields[4].toULongLong(&ok[4]) : 0;
    const quint64 valuesCheck = fields.size() == 6 ? fields[5].toULongLong(&ok[5], 16) : 0;
    const qint64 endAt = tailAt + marker; // the LF before the end line
    // Lengths are held to the backup's own size before they are used, so a damaged number cannot
    // overflow the sums below.
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || oldLength < 0 ||
        newLength < 0 || oldLength > size || newLength > size)
        return notWhole(r, u"It was cut short"_s);
    const qint64 oldCount = blockCount(oldLength), newCount = blockCount(newLength);
    const qint64 valuesAt = start + oldLength + newLength + 1;
    // The parts must fill the backup exactly. With start 60, 100 old bytes and 80 new ones, the
    // values begin at 60 + 100 + 80 + 1 = 241; with one block on each side they take 32 digits, so
    // the end line has to begin at 273.
    if (valuesAt + (oldCount + newCount) * ValueDigits != endAt)
        return notWhole(r, u"It was cut short"_s);
    const QByteArray values = readAt(file, valuesAt, endAt - valuesAt);
    if (values.size() != endAt - valuesAt || CheckValue::of(values) != valuesCheck)
        return notWhole(r, u"Its check values are damaged"_s);
    bool parsed = false;
    CutOffSave::Sides& sides = r.backup.sides;
    sides.oldLength = oldLength;
    sides.newLength = newLength;
    sides.oldBlocks = parseValues(values, oldCount, &parsed);
    if (parsed)
        sides.newBlocks =
            parseValues(QByteArrayView(values).sliced(oldCount * ValueDigits), newCount, &parsed);
    if (!parsed)
        return notWhole(r, u"Its check values are damaged"_s);
    // Both sides are read a block at a time, so the memory needed does not grow with the file.
    if (!matches(file, start, oldLength, sides.oldBlocks) ||
        !matches(file, start + oldLength, newLength, sides.newBlocks))
        return notWhole(r, u"Its bytes do not match its check values"_s);
    r.backup.mtimeNs = mtime;
    r.backup.device = dev_t(device);
    r.backup.inode = ino_t(inode);
    r.state = State::Whole;
    return r;
}

CutOffSave::Reader OldBytes(const Contents& c) {
    return readerOf(c, c.oldOffset, c.sides.oldLength);
}

CutOffSave::Reader NewBytes(const Contents& c) {
    return readerOf(c, c.oldOffset + c.sides.oldLength, std::max<qint64>(c.sides.newLength, 0));
}

QByteArray OldBytesOf(const Contents& c) {
    QByteArray bytes;
    // The result is empty when the read fails and also when the old file was empty.
    return OldBytes(c)(0, c.sides.oldLength, bytes) ? bytes : QByteArray();
}

// The tear is the number of leading bytes that already hold the new text; from there on the file
// is still old. The contents must come from a backup that Read found whole, as the block values
// are not checked again here. After an interruption the same call can be repeated, since it writes
// the same old bytes to the same places.
PutBackResult PutBack(const Contents& b, qint64 tear) {
    PutBackResult r;
    auto failed = [&](int err) {
        r.error = PosixWrite::Reason(err);
        return r;
    };
    // Never made anew: a file that is gone was removed by someone after the crash.
    const int fd = ::open(b.targetPath.native(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failed(errno);
    // Closes both descriptors on every way out. The failure code is passed by value before that,
    // so closing cannot change the reason reported.
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd}, backupCloser{::open(QFile::encodeName(b.backupPath).constData(),
                                      O_RDONLY | O_CLOEXEC)};
    if (backupCloser.fd < 0)
        return failed(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(errno);
    if (!S_ISREG(st.st_mode)) {
        r.error = u"It is not a regular file"_s;
        return r;
    }
    const qint64 oldLength = b.sides.oldLength;
    // The new bytes past the old end go first: what is left is the new prefix of a tear at the
    // old end.
    if (qint64(st.st_size) > oldLength && ::ftruncate(fd, off_t(oldLength)) != 0)
        return failed(errno);
    // Then a page at a time from the tear down: a page is written whole or not at all by a
    // process that is killed, so the file stays a new prefix and the old rest throughout.
    const qint64 upTo = std::min(oldLength, tear);
    QByteArray page(PageSize, Qt::Uninitialized);
    // Starts at the page that holds the last byte to restore. For upTo 10000 that is 9999 / 4096 *
    // 4096 = 8192, with 1808 bytes, followed by whole pages at 4096 and 0. For upTo 0 the division
    // would also give 0, so the separate test is what skips the loop.
    for (qint64 at = (upTo - 1) / PageSize * PageSize; upTo > 0 && at >= 0; at -= PageSize) {
        const qint64 size = std::min(PageSize, upTo - at);
        const ssize_t n =
            ::pread(backupCloser.fd, page.data(), size_t(size), off_t(b.oldOffset + at));
        // A short read sets no errno, so it is reported as EIO.
        if (n != size)
            return failed(n < 0 ? errno : EIO);
        if (const int err = PosixWrite::WriteAll(fd, page.constData(), size, at))
            return failed(err);
    }
    // As it was in every way, so that the document's journal knows the file again.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(b.mtimeNs / 1000000000), long(b.mtimeNs % 1000000000)}};
    (void)::futimens(fd, times);
    // Success is reported once the bytes are flushed; a time that could not be set back does not
    // make the call fail.
    if (::fdatasync(fd) != 0)
        return failed(errno);
    r.ok = true;
    return r;
}

} // namespace InPlaceBackup

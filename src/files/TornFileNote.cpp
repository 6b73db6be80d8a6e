/*
 * Records what a file was as a one-line note and later tells whether the file still is that. Now
 * combines the stat fields with a check value of the contents; Write turns such an identity into
 * text under the note's name, and Read parses it back. StillThe compares a parsed note with a
 * fresh Now, so a note that is missing, unknown or malformed leads to a refusal.
 */
#include "files/TornFileNote.h"

#include "files/PosixWrite.h"
#include "platform/CheckValue.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace TornFileNote {
namespace {

constexpr char Magic[] = "QUILLET-TORN-FILE 1 ";

} // namespace

QString PathFor(const QString& backupPath) {
    return backupPath + u".torn"_s;
}

std::optional<FileIdentity> Now(const FileName& path) {
    struct stat st {};
    if (::stat(path.native(), &st) != 0)
        return errno == ENOENT ? std::optional(FileIdentity::Absent()) : std::nullopt;
    FileIdentity id = FileIdentity::Of(st);
    // Other kinds, such as a FIFO or a device, have no fixed contents to read; their identity goes
    // without a check value, which Write puts down as "-".
    if (S_ISREG(st.st_mode))
        id.check = CheckValue::ofFile(path);
    return id;
}

bool Write(const QString& notePath, const std::optional<FileIdentity>& id, QString* error) {
    QByteArray line = Magic;
    if (!id)
        line += "unknown";
    else if (id->absent)
        line += "absent";
    else
        line += QByteArray::number(quint64(id->device)) + ' ' +
                QByteArray::number(quint64(id->inode)) + ' ' + QByteArray::number(id->size) + ' ' +
                QByteArray::number(id->mtimeNs) + ' ' +
                (id->check ? QByteArray::number(*id->check, 16) : QByteArray("-"));
    line += '\n';
    // Whole or not at all: a note cut short would let a later start take the file for another.
    const FileName note = FileName::fromPath(notePath);
    const QByteArray& target = note.bytes();
    const QByteArray temp = target + ".tmp";
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // err holds the first failure: later steps are skipped once it is set, but an opened
    // descriptor is closed either way.
    int err = fd < 0 ? errno : 0;
    if (err == 0)
        err = PosixWrite::WriteAll(fd, line.constData(), line.size());
    // The bytes must be on disk before the rename, or a crash could leave the note's name on an
    // empty or partial file.
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    if (fd >= 0 && ::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err == 0)
        err = PosixWrite::SyncFolder(note.folder());
    if (err != 0) {
        ::unlink(temp.constData());
        if (error)
            *error = PosixWrite::Reason(err);
        return false;
    }
    return true;
}

Noted Read(const QString& notePath) {
    Noted n;
    QFile f(notePath);
    if (!f.open(QIODevice::ReadOnly)) {
        // A note that is there but cannot be opened still counts as existing, with no identity.
        n.exists = f.exists();
        return n;
    }
    n.exists = true;
    const QByteArray bytes = f.readAll();
    // Write puts the newline last, so a line without it was cut short.
    if (!bytes.startsWith(Magic) || !bytes.endsWith('\n'))
        return n;
    const QByteArray rest = bytes.sliced(qsizetype(sizeof(Magic) - 1)).chopped(1);
    if (rest == "absent") {
        n.identity = FileIdentity::Absent();
        return n;
    }
    // "unknown" ends here, as one field instead of five.
    const QList<QByteArray> f5 = rest.split(' ');
    if (f5.size() != 5)
        return n;
    bool ok[5] = {};
    FileIdentity id;
    id.device = dev_t(f5[0].toULongLong(&ok[0]));
    id.inode = ino_t(f5[1].toULongLong(&ok[1]));
    id.size = f5[2].toLongLong(&ok[2]);
    id.mtimeNs = f5[3].toLongLong(&ok[3]);
    if (f5[4] == "-")
        ok[4] = true;
    else
        id.check = f5[4].toULongLong(&ok[4], 16);
    if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        n.identity = id;
    return n;
}

bool StillThe(const Noted& noted, const FileName& path) {
    if (!noted.identity)
        return false;
    const std::optional<FileIdentity> now = Now(path);
    // The check values take part too: a note with "-" matches only when Now again yields none.
    return now && *now == *noted.identity;
}

} // namespace TornFileNote

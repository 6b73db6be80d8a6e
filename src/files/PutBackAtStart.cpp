#include "files/PutBackAtStart.h"

#include "files/AsideFolder.h"
#include "files/CutOffSave.h"
#include "files/InPlaceBackup.h"
#include "platform/CheckValue.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Recovery {
namespace {

using CutOffSave::Found;

// Reads the file as it is now, by its name's bytes (which need not be text).
CutOffSave::Reader readerOf(const FileName& path) {
    struct Opened {
        int fd = -1;
        ~Opened() {
            if (fd >= 0)
                ::close(fd);
        }
    };
    auto opened = std::make_shared<Opened>();
    return [opened, path](qint64 offset, qint64 size, QByteArray& out) {
        if (opened->fd < 0)
            opened->fd = ::open(path.native(), O_RDONLY | O_CLOEXEC);
        if (opened->fd < 0)
            return false;
        out.resize(size);
        qint64 done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(opened->fd, out.data() + done, size_t(size - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        out.truncate(done);
        return done == size;
    };
}

// What the file is now, for a backup of the earlier version: its old bytes, or unknown.
Found judgeVersion2(const InPlaceBackup::Contents& b, const struct stat& st) {
    if (qint64(st.st_size) == b.sides.oldLength &&
        CheckValue::ofFile(b.targetPath) == std::optional(b.oldCheck))
        return Found::Untouched;
    return Found::Other;
}

// Moves the backup to "kept"; gives where it is now, which is where it was when it could not.
QString keep(const QString& backup) {
    const QString kept = MoveAside(Aside::Kept, backup);
    return kept.isEmpty() ? backup : kept;
}

} // namespace

void HandleBackup(const QString& file, CutOffSaves& out) {
    const InPlaceBackup::ReadResult r = InPlaceBackup::Read(file);
    const InPlaceBackup::Contents& b = r.backup;
    const QString target = b.targetPath.path();
    // Left beside the backup by an earlier version that could not put the old bytes back; this
    // one decides from the bytes alone.
    const QString earlierNote = file + u".torn"_s;
    switch (r.state) {
    case InPlaceBackup::State::NotABackup: {
        // Not ours to judge: kept, out of the way, as a damaged journal is.
        const QString moved = MoveAside(Aside::Damaged, file);
        out.unreadable << (moved.isEmpty()
                               ? u"Cannot read the recovery file \"%1\": %2"_s.arg(file, r.error)
                               : u"Cannot read the recovery file \"%1\": %2. It was moved to "
                                 u"\"%3\"."_s.arg(file, r.error, moved));
        return;
    }
    case InPlaceBackup::State::NotWhole:
        QFile::remove(file);
        QFile::remove(earlierNote);
        out.notes << (target.isEmpty()
                          ? u"A save that was cut off left an unfinished backup \"%1\" (%2); "
                            u"it had not changed any file yet, and has been removed."_s.arg(file,
                                                                                      r.error)
                          : u"A save of \"%1\" was cut off before it changed the file, which is "
                            u"whole; its unfinished backup (%2) has been removed."_s.arg(target,
                                                                                      r.error));
        return;
    case InPlaceBackup::State::Whole:
        break;
    }

    struct stat st {};
    const bool exists = ::stat(b.targetPath.native(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode);
    CutOffSave::Verdict verdict;
    if (regular && b.version == 2)
        verdict.found = judgeVersion2(b, st);
    else if (regular)
        verdict = CutOffSave::Decide(b.sides, qint64(st.st_size), readerOf(b.targetPath),
                                     InPlaceBackup::OldBytes(b), InPlaceBackup::NewBytes(b));
    // A tear is ours only in the file that we tore: the same bytes under another inode were put
    // there by someone.
    if (verdict.found == Found::Torn && (st.st_dev != b.device || st.st_ino != b.inode))
        verdict.found = Found::Other;

    switch (verdict.found) {
    case Found::Untouched:
        QFile::remove(file);
        QFile::remove(earlierNote);
        return;
    case Found::Completed:
        QFile::remove(file);
        QFile::remove(earlierNote);
        out.ours << b.targetPath;
        out.notes << u"A save of \"%1\" was cut off after it had written the whole new text; "
                     u"the file keeps it."_s.arg(target);
        return;
    case Found::Other: {
        const QString kept = keep(file);
        QFile::remove(earlierNote);
        if (!exists)
            out.notes << u"A save of \"%1\" was cut off, and the file is gone; nothing was "
                         u"written. The old and the new text are kept in \"%2\"."_s.arg(target,
                                                                                        kept);
        else if (b.version == 2)
            out.notes << u"A save of \"%1\" was cut off by an earlier version, whose backup "
                         u"cannot tell a torn file from a later change, so the file was left as "
                         u"it is. Its old text is kept in \"%2\"."_s.arg(target, kept);
        else
            out.notes << u"A save of \"%1\" was cut off, and the file has been changed since (by "
                         u"another program, or saved again), so it was left as it is. The old "
                         u"and the new text of the cut-off save are kept in \"%2\"."_s.arg(target,
                                                                                          kept);
        return;
    }
    case Found::Torn:
        break;
    }

    // Only what the file holds now, copied whole and on disk, may be written over.
    QString copyError;
    const QString copy = CopyAside(Aside::Kept, b.targetPath, &copyError);
    out.ours << b.targetPath;
    if (copy.isEmpty()) {
        out.failures << u"A save of \"%1\" was cut off in the middle, and the file was left as "
                        u"it is: what it holds could not be copied first (%2). The old and the "
                        u"new text are kept in \"%3\"; the next start tries again."_s.arg(
                            target, copyError, file);
        return;
    }
    const InPlaceBackup::PutBackResult put = InPlaceBackup::PutBack(b, verdict.tear);
    if (!put.ok) {
        // The backup stays where it is: a later start finds the file torn as before (or
        // changed by then, and leaves it).
        out.failures << u"A save of \"%1\" was cut off in the middle, and its old text could not "
                        u"be put back (%2). What the file holds is kept in \"%3\", the old and "
                        u"the new text in \"%4\"; the next start tries again."_s.arg(
                            target, put.error, copy, file);
        return;
    }
    out.ours.removeLast(); // the file is as the journal knew it again
    const QString kept = keep(file);
    QFile::remove(earlierNote);
    out.notes << u"A save of \"%1\" was cut off in the middle; the file has its old text again. "
                 u"What it held is kept in \"%2\", the old and the new text in \"%3\"."_s.arg(
                     target, copy, kept);
}

} // namespace Recovery

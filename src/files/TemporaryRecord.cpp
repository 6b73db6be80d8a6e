/*
 * Keeps a small note on disk naming a temporary file, for as long as the record holds it. The
 * record remembers only the note's own path, which is empty while nothing is noted. The cleanup
 * shares no state with it and works from the notes it finds in a folder.
 */
#include "files/TemporaryRecord.h"

#include "files/PosixWrite.h"
#include "files/RecoveryFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool TemporaryRecord::note(const FileName& tempPath) {
    if (m_path.isEmpty()) {
        const QString folder = Recovery::InstanceFolder();
        if (folder.isEmpty())
            return false;
        // Chosen once and kept until clear(), so a second note() truncates and rewrites the same
        // file. The padding gives a fixed width: 0x2a becomes 000000000000002a.
        m_path = FileName::fromPath(folder)
                     .child("temporary-" +
                            QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                .rightJustified(16, '0') +
                            ".path")
                     .bytes();
    }
    const int fd =
        ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_path.clear();
        return false;
    }
    const QByteArray& bytes = tempPath.bytes();
    // Not synced: it guards against a killed process, not against a lost disk cache, and a save
    // must not wait for it.
    const bool ok = PosixWrite::WriteAll(fd, bytes.constData(), bytes.size()) == 0;
    ::close(fd);
    // A partly written note would hold a cut-off path, so it is not left for a later start to
    // read.
    if (!ok)
        clear();
    return ok;
}

// Emptying the path makes a repeated call harmless, such as the destructor's after an explicit
// one.
void TemporaryRecord::clear() {
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
    m_path.clear();
}

namespace Recovery {

void RemoveStrayTemporaries(const QString& folder) {
    // The name a replacing save gives its temporary file: ".<name>.<8 hex digits>.tmp".
    static const QRegularExpression temporaryName(u"^\\..*\\.[0-9a-f]{8}\\.tmp$"_s,
                                                  QRegularExpression::DotMatchesEverythingOption);
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"temporary-*.path"_s}, QDir::Files | QDir::Hidden)) {
        const QString note = dir.filePath(name);
        QFile f(note);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray temp = f.readAll();
        f.close();
        struct stat st {};
        // Latin-1 gives one character per byte, so a name in any encoding can be matched:
        // ".a.txt.0012abcd.tmp" passes, ".a.txt.tmp" does not. lstat looks at a symbolic link
        // itself, which is then no regular file and stays.
        if (!temp.isEmpty() && temporaryName.match(QString::fromLatin1(FileName::fromBytes(temp).baseName())).hasMatch() &&
            ::lstat(temp.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(temp.constData());
        // The note goes even when its temporary was already gone or did not qualify.
        QFile::remove(note);
    }
}

} // namespace Recovery

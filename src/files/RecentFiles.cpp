/*
 * Keeps the list as one encoded name per line. Add and Remove pass their edit to change, which
 * locks the folder, reads the list afresh, applies the edit and writes everything back. List reads
 * without the lock, since the file is replaced as a whole and a reader finds either the old list
 * or the new one.
 */
#include "files/RecentFiles.h"

#include "platform/ConfigFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRecent, "quillet.recent")

namespace RecentFiles {

namespace {

// The config folder's lock, held while the list is read, changed and written back, so that
// two instances changing it at once keep each other's entries. Released when it goes.
class FolderLock {
public:
    // The lock is on the folder because each write puts a new file under the list's name; a lock
    // on the list itself would stay with the replaced file.
    explicit FolderLock(const QString& folder)
        : m_fd(::open(FileName::fromPath(folder).native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // flock waits while another instance holds the lock; a signal can interrupt that wait,
        // which then starts again.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

QList<FileName> read(const QString& path) {
    QList<FileName> names;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return names; // none yet
    // The line end after the last name yields an empty last piece, skipped below.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const FileName name = FileName::fromBytes(DecodeLine(line));
        // The first of two equal names stays, which is the more recent one.
        if (!names.contains(name) && names.size() < MaxEntries)
            names.append(name);
    }
    return names;
}

bool write(const QString& path, const QList<FileName>& names, QString& error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
        return false;
    }
    QByteArray bytes;
    for (const FileName& n : names)
        bytes += EncodeLine(n.bytes()) + '\n';
    // Until commit succeeds the old list stays in place; a QSaveFile destroyed without it discards
    // what was written.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

template <class Change> void change(Change&& apply) {
    QString error;
    const QString folder = MakeConfigFolder(&error);
    if (!folder.isEmpty()) {
        const FolderLock lock(folder);
        const QString path = StorePath();
        QList<FileName> names = read(path);
        apply(names);
        if (write(path, names, error))
            return;
    }
    qCWarning(lcRecent, "The recent files were not kept: %ls", qUtf16Printable(error));
}

} // namespace

QString StorePath() {
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + u"/recent-files"_s;
}

QList<FileName> List() {
    const QString path = StorePath();
    return path.isEmpty() ? QList<FileName>() : read(path);
}

void Add(const FileName& name) {
    if (name.isEmpty())
        return;
    change([&](QList<FileName>& names) {
        // Removed first, so that a name already listed moves to the front instead of appearing
        // twice; a new name added to ten makes eleven, and the oldest goes.
        names.removeAll(name);
        names.prepend(name);
        while (names.size() > MaxEntries)
            names.removeLast();
    });
}

void Remove(const FileName& name) {
    change([&](QList<FileName>& names) { names.removeAll(name); });
}

QByteArray EncodeLine(const QByteArray& name) {
    QByteArray line;
    line.reserve(name.size());
    for (const char c : name) {
        // Unsigned, as bytes from 0x80 up could otherwise be negative and pass for control
        // characters. The name "a%" followed by a line feed becomes "a%25%0A".
        const auto b = uchar(c);
        if (b == '%' || b < 0x20 || b == 0x7f)
            line += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            line += c;
    }
    return line;
}

QByteArray DecodeLine(const QByteArray& line) {
    return QByteArray::fromPercentEncoding(line);
}

} // namespace RecentFiles

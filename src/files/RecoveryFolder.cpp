#include "files/RecoveryFolder.h"
#include "platform/FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Recovery {
namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// mkdir -p with mode 0700 for the folders it makes; an existing last folder is narrowed to 0700.
bool makePrivateFolder(const QString& path, QString* error) {
    const QByteArray native = FileName::fromPath(path).bytes();
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        int err = errno;
        // The parent is made first, then this folder is tried once more: a file system that
        // answers ENOENT although the parent is there (proc) must not make this loop for ever.
        const QString parent = QFileInfo(path).path();
        if (err == ENOENT && parent != path && makePrivateFolder(parent, error)) {
            if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
                err = 0;
            else
                err = errno;
        }
        if (err != 0) {
            if (error && error->isEmpty())
                *error = u"Cannot make the folder \"%1\": %2"_s.arg(path, systemError(err));
            return false;
        }
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = u"\"%1\" is not a folder"_s.arg(path);
        return false;
    }
    return true;
}

// The lock of this process's folder: its descriptor stays open, and so the lock held, until the
// process ends or the folder is released.
struct InstanceLock {
    QMutex mutex;
    QString folder;
    QString error;
    int fd = -1;

    void acquire() {
        error.clear();
        const QString root = RootFolder(&error);
        if (root.isEmpty())
            return;
        const QString name =
            u"instance-%1-%2"_s.arg(::getpid())
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        // Made under a hidden name and renamed once locked, so that no other instance can ever
        // see the folder unlocked and take it for the folder of one that is gone.
        const QString making = root + u"/."_s + name;
        const QString candidate = root + u'/' + name;
        const QByteArray native = FileName::fromPath(making).bytes();
        if (::mkdir(native.constData(), 0700) != 0) {
            error = u"Cannot make the folder \"%1\": %2"_s.arg(making, systemError(errno));
            return;
        }
        const QByteArray lockPath = FileName::fromPath(making + u"/lock"_s).bytes();
        fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::rename(native.constData(), FileName::fromPath(candidate).native()) != 0) {
            error = u"Cannot lock \"%1\": %2"_s.arg(making, systemError(errno));
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            ::unlink(lockPath.constData());
            ::rmdir(native.constData());
            return;
        }
        folder = candidate;
    }

    // Whether the folder is still there: removed (with the whole state folder, say), nothing
    // can be written into it any more.
    bool stillThere() const {
        struct stat st {};
        return ::stat(FileName::fromPath(folder).native(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

// One per process, on purpose: the lock must live as long as the process does.
InstanceLock& instanceLock() {
    static InstanceLock lock;
    return lock;
}

} // namespace

QString RootFolder(QString* error) {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + u"/.local/state"_s;
    const QString root = state + u"/quillet/recovery"_s;
    QString why;
    if (!makePrivateFolder(root, &why)) {
        if (error)
            *error = why;
        return QString();
    }
    ::chmod(FileName::fromPath(root).native(), 0700);
    return root;
}

QString InstanceFolder(QString* error) {
    InstanceLock& lock = instanceLock();
    QMutexLocker locker(&lock.mutex);
    if (!lock.folder.isEmpty() && !lock.stillThere()) {
        // Gone while running: a new one is made, under the state folder made again.
        ::close(lock.fd);
        lock.fd = -1;
        lock.folder.clear();
    }
    if (lock.folder.isEmpty())
        lock.acquire();
    if (lock.folder.isEmpty() && error)
        *error = lock.error;
    return lock.folder;
}

void ReleaseInstanceFolder() {
    InstanceLock& lock = instanceLock();
    QMutexLocker locker(&lock.mutex);
    if (lock.folder.isEmpty())
        return;
    const QStringList left =
        QDir(lock.folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (left != QStringList{u"lock"_s})
        return;
    QFile::remove(lock.folder + u"/lock"_s);
    ::rmdir(FileName::fromPath(lock.folder).native());
    ::close(lock.fd);
    lock.fd = -1;
    lock.folder.clear();
}

bool IsHeld(const QString& folder) {
    const QByteArray lockPath = FileName::fromPath(folder + u"/lock"_s).bytes();
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // no lock file: nobody can be holding it
    // flock locks belong to the open file description: a second open in this process conflicts
    // with our own lock too, so this process's own folder also reads as held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace Recovery

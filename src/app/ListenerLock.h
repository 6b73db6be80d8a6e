#pragma once

#include <QString>

// Whoever holds it listens for the hand-overs of one user and display; an instance that does
// not hold it tries again until it does, so that when the listening one ends (or crashes:
// the kernel drops the lock with the process) another takes over. A file beside the socket,
// locked with flock(); removed by its holder as it lets go, so that nothing stays behind.
class ListenerLock {
public:
    explicit ListenerLock(QString path) : m_path(std::move(path)) {}
    ~ListenerLock() { release(); }
    ListenerLock(const ListenerLock&) = delete;
    ListenerLock& operator=(const ListenerLock&) = delete;

    // Takes it when nobody holds it; does not wait.
    bool tryTake();
    bool held() const { return m_fd >= 0; }
    // Removes the file and lets go; `keepFile` lets go only (another instance still listens
    // there, one that takes no lock).
    void release(bool keepFile = false);

private:
    QString m_path;
    int m_fd = -1;
};

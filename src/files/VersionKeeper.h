#pragma once

#include "files/FileVersions.h"
#include "files/SafeWrite.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Keeps the bytes a file had before one save as its newest version (see FileVersions), without
// ever making the save fail or wait.
//
// A replacing save's old file gets a hard link in the file's versions folder just before the
// rename: no byte is copied. Where the link is refused (another owner under
// protected_hardlinks, another file system), the old file is opened instead, and once the
// rename is done its bytes are copied from that descriptor, off the event thread. An in-place
// save's old bytes are copied from its backup's descriptor the same way. Copies are made only
// up to the copy limit; a larger file that cannot be linked is not kept, which the first such
// save says once.
class VersionKeeper final : public SafeWrite::OldFileHook {
public:
    // For a save of `file`, at `now`; what killed saves left in its versions folder goes first.
    explicit VersionKeeper(const FileName& file, const FileVersions::Limits& limits = {},
                           const QDateTime& now = QDateTime::currentDateTimeUtc());
    ~VersionKeeper() override;
    VersionKeeper(const VersionKeeper&) = delete;
    VersionKeeper& operator=(const VersionKeeper&) = delete;

    void beforeReplace(const FileName& target, const struct stat& old) override;
    void replaced(bool done) override;
    void rewritten(const FileName& target, int backupFd, qint64 offset, qint64 size) override;

    // What is left after the save, to run off the event thread: the copy to make and the limits
    // to apply. It gives what the status bar should say (empty when all went well). The keeper
    // gives up what it holds to it.
    using Rest = std::function<QString()>;
    Rest rest();

private:
    bool prepare(const FileName& target);

    FileVersions::Limits m_limits;
    QDateTime m_now;
    QString m_title;      // the file's name, for what the status bar says
    FileName m_folder;    // the file's versions folder, once made
    FileName m_pending;   // the link made before the rename
    QByteArray m_name;    // the version's name
    FileName m_kept;      // the version, once named
    int m_copyFrom = -1;  // a descriptor to copy the old bytes from, after the save
    qint64 m_offset = 0;
    qint64 m_size = 0;
    bool m_tooLarge = false;
    QString m_error;
};

#pragma once

#include "platform/FileName.h"

#include <QByteArray>
#include <QString>

// The temporary name of a replacing save's new file, noted in this instance's recovery folder
// before the file has that name, so that a later start can remove it when a crash left it
// behind. The note is
// "<instance folder>/temporary-<n>.path", holding the temporary's absolute path as raw bytes.
class TemporaryRecord {
public:
    TemporaryRecord() = default;
    TemporaryRecord(const TemporaryRecord&) = delete;
    TemporaryRecord& operator=(const TemporaryRecord&) = delete;
    ~TemporaryRecord() { clear(); }

    // Notes `tempPath`, replacing what was noted before. False when there is no recovery folder
    // or the note cannot be written: the save goes on without one.
    bool note(const FileName& tempPath);
    // The temporary file is gone, renamed or removed: so is the note.
    void clear();

private:
    QByteArray m_path;
};

namespace Recovery {

// Removes the temporaries noted in `folder`, the folder of an instance that is no longer
// running, and their notes. Only a regular file with a temporary's name is removed.
void RemoveStrayTemporaries(const QString& folder);

} // namespace Recovery

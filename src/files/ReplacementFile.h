#pragma once

#include "files/TemporaryRecord.h"
#include "platform/FileName.h"

// The new file of a replacing save, from its creation until it has been renamed over the old
// one. Where the file system can, it is made without a name (O_TMPFILE) and linked under a
// temporary name only just before the rename, so that a save killed while it writes leaves
// nothing; elsewhere it is made under that name from the start. Either way the name is noted in
// the recovery folder before it exists (TemporaryRecord) and the file is held under an exclusive
// flock() until it is renamed, which tells a later Open or Save that its save is not over
// (StaleTemporaries).
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Closes it; a named file that was not renamed stays (see remove()).
    ~ReplacementFile();

    // Makes it, for a save of `target`, in the target's folder, open for writing with mode 0600.
    // Gives 0 or the errno of the failure.
    int create(const FileName& target);
    int fd() const { return m_fd; }
    // Whether it was made without a name, and has none yet.
    bool unnamed() const { return m_path.isEmpty(); }
    // Gives it its temporary name (nothing to do where it has one). 0 or the errno.
    int name();
    // The temporary name; empty while it has none.
    const FileName& path() const { return m_path; }
    // Closes the descriptor it was written through, giving the error a close can still report;
    // the lock stays until renamed() or remove().
    int closeWriter();
    // It has been renamed over the file: the name and the note go, and the lock.
    void renamed();
    // The save did not get through: the file and its note go.
    void remove();

    // Whether the file system of `folder` makes files without a name (tried once per call).
    static bool UnnamedSupported(const FileName& folder);

private:
    int link(const FileName& name);
    void releaseLock();

    FileName m_target;
    int m_fd = -1;
    int m_lock = -1; // the same open file, so the lock outlives closeWriter()
    FileName m_path;
    TemporaryRecord m_record;
};

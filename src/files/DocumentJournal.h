#pragma once

#include "files/JournalWriter.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QTimer>

#include <memory>

class Form1;

namespace Recovery {

// The recovery journal of one document window, kept on disk while the document has unsaved
// changes so that a crash loses none of them.
//
// The first write after a change holds the whole text (its base); every later one appends only
// what changed since, found by comparing two snapshots of the text, and the caret and scroll
// position. Once the appended records outgrow the base, the next write starts a new base. Writes
// run on a worker thread, one at a time, each as soon as the one before has ended, so a killed
// process loses only the typing of the moment; each is flushed to disk with fdatasync at most
// once a second, so a power cut loses at most about the last second. The event thread never
// waits for the disk. The journal is removed as soon as the document has no unsaved changes
// (saved, or another file opened into it) and when the window goes away; after a crash it stays
// for the next start to offer. It lives in this instance's recovery folder, mode 0600; when that
// folder is gone (the state folder removed while running), the next write makes it again.
class DocumentJournal : public QObject {
    Q_OBJECT

public:
    // At most one fdatasync per this many milliseconds.
    static constexpr int SyncIntervalMs = 1000;
    // After a failed write, the next try.
    static constexpr int RetryMs = 1000;
    // Appended records smaller than this never start a new base, however small the text.
    static constexpr qint64 SmallestLogToCompact = 64 * 1024;

    // Watches `form`, which owns it.
    explicit DocumentJournal(Form1* form);
    ~DocumentJournal() override;

    // The journal's file; empty until it is first written.
    QString path() const { return m_path; }
    // The journal of `form`, if it has one.
    static DocumentJournal* of(const Form1* form);
    // Something it holds beside the text changed (how Save writes the file): written soon, as
    // a keystroke is.
    void documentChanged();
    // Its file is gone (removed with its folder, say): written anew, whole, soon, if the
    // document has unsaved changes.
    void writeAnew();
    // Writes what the journal lacks now, if the document has unsaved changes, flushed to disk,
    // and waits until it is; false when it could not be written.
    bool flush();
    // Takes the journal `file` of an instance that is gone, whose text this document was just
    // given, as its own: renamed into this instance's folder, so that whenever the process ends
    // the file is in one folder or the other, never in both, and so offered once at the next
    // start. The next write replaces it with a whole new base. False, with nothing moved, when
    // it cannot be renamed.
    bool adopt(const QString& file);
    // Why the latest write failed; empty while the journal is written.
    QString error() const { return m_error; }
    // Bytes written into journals so far, bases and appended records.
    qint64 bytesWritten() const { return m_bytesWritten; }

signals:
    // A write has ended, on disk or not.
    void written(bool ok);
    // error() has changed.
    void errorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the journal on disk holds, handed to the write in progress and back.
    struct OnDisk {
        bool exists = false;
        Journal::Entry entry; // the document as the journal gives it back
        Journal::BaseInfo base;
        qint64 length = 0;  // bytes known to be whole
        qint64 logBytes = 0; // appended after the base
        QElapsedTimer lastSync;
        bool unsynced = false; // records appended since the last fdatasync
    };
    struct Job {
        std::atomic_bool cancel{false};
        QString path; // the journal's file, a new one when the folder had gone
        OnDisk disk;
        Journal::Entry wanted;
        bool forceSync = false;
        Journal::WriteResult result;
        qint64 bytes = 0;
    };

    bool hasUnsavedChanges() const;
    void viewChanged();
    void timeout();
    void startWrite(bool forceSync);
    static void write(Job& job);
    static void writeBase(Job& job);
    void writeFinished(quint64 generation);
    void setError(const QString& reason);
    // No unsaved changes any more: no journal either.
    void discard();

    Form1* m_form;
    QTimer m_timer;
    QString m_path;
    OnDisk m_disk;
    QFuture<void> m_future;
    std::shared_ptr<Job> m_job;
    quint64 m_generation = 0;
    bool m_inFlight = false;
    bool m_writeWhenDone = false;
    bool m_anew = false; // the next write is a whole base, whatever the last one left
    QString m_error;
    qint64 m_bytesWritten = 0;
};

} // namespace Recovery

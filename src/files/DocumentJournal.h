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
// It is written about a second after the last change, and during continuous typing at least
// every five seconds, on a worker thread from a snapshot of the text: the event thread never
// waits for it. It is removed as soon as the document has no unsaved changes (saved, or another
// file opened into it) and when the window goes away; after a crash it stays for the next start
// to offer. The journal lives in this instance's recovery folder, mode 0600.
class DocumentJournal : public QObject {
    Q_OBJECT

public:
    static constexpr int IdleDelayMs = 1000;
    static constexpr int LongestDelayMs = 5000;

    // Watches `form`, which owns it.
    explicit DocumentJournal(Form1* form);
    ~DocumentJournal() override;

    // The journal's file; empty until it is first written.
    QString path() const { return m_path; }
    // Writes the journal now, if the document has unsaved changes, and waits until it is on
    // disk; false when it could not be written.
    bool flush();

signals:
    // A write has ended, on disk or not.
    void written(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job {
        std::atomic_bool cancel{false};
        Journal::WriteResult result;
    };

    bool hasUnsavedChanges() const;
    void documentChanged();
    void timeout();
    void startWrite();
    void writeFinished(quint64 generation);
    // No unsaved changes any more: no journal either.
    void discard();

    Form1* m_form;
    QTimer m_timer;
    QElapsedTimer m_pendingSince; // valid while changes wait to be written
    QString m_path;
    QFuture<void> m_future;
    std::shared_ptr<Job> m_job;
    quint64 m_generation = 0;
    bool m_inFlight = false;
    bool m_writeWhenDone = false;
    bool m_warned = false;
};

} // namespace Recovery

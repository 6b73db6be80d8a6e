#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <optional>

class QWidget;

namespace Platform {

class Dialogs;

// The progress dialog of one long job, on the event thread, asked for once the job has run
// for a while (Dialogs::progressDelayMs) and shown at once.
class Progress {
public:
    virtual ~Progress() = default;
    // `done` of `total` are done; false once the user has chosen Cancel.
    virtual bool update(qint64 done, qint64 total) = 0;
};

// What a running job tells and hears: written by the job's thread, read by the event thread.
class ProgressSink {
public:
    // From the job; false once it is asked to stop.
    bool report(qint64 done, qint64 total) {
        m_done.store(done, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
        return !m_cancelled.load(std::memory_order_relaxed);
    }
    bool cancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled.store(true); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_done{0}, m_total{0};
    std::atomic<bool> m_cancelled{false};
};

// The progress of work done in steps on the event thread. Between two steps the work calls
// next(); once the work has run for the dialogs' delay, the progress dialog shows, and the
// events it needs (painting, Cancel) are handled there, and only there.
class ProgressSteps {
public:
    ProgressSteps(Dialogs& dialogs, QWidget* parent, QString label);
    ~ProgressSteps();
    // `done` of `total` are done; false once the user has chosen Cancel.
    bool next(qint64 done, qint64 total);

private:
    Dialogs& m_dialogs;
    QWidget* m_parent;
    QString m_label;
    QElapsedTimer m_clock;
    std::unique_ptr<Progress> m_progress;
    bool m_asked = false;
};

// Waits on the event thread for `work`, which runs elsewhere and reports to `sink`. The
// windows keep painting, but take no input: after the dialogs' delay the modal progress dialog
// of `dialogs` shows, and its Cancel asks the job to stop. Returns once the work has ended.
void WaitWithProgress(Dialogs& dialogs, QWidget* parent, const QString& label, ProgressSink& sink,
                      QFuture<void> work);

// Tells that there was not enough memory for a job, which then changed nothing.
void TellOutOfMemory(Dialogs& dialogs, QWidget* parent);

// Runs `job` on another thread as WaitWithProgress waits for it; nothing when it was
// cancelled, or when it ran out of memory (which is told). The job must check its sink often and
// return soon once it says stop.
template <class R>
std::optional<R> RunWithProgress(Dialogs& dialogs, QWidget* parent, const QString& label,
                                 const std::function<R(ProgressSink&)>& job) {
    ProgressSink sink;
    std::optional<R> result;
    bool outOfMemory = false;
    WaitWithProgress(dialogs, parent, label, sink, QtConcurrent::run([&] {
                         try {
                             result.emplace(job(sink));
                         } catch (const std::bad_alloc&) {
                             outOfMemory = true; // told on the event thread below
                         }
                     }));
    if (outOfMemory)
        TellOutOfMemory(dialogs, parent);
    if (sink.cancelled())
        return std::nullopt;
    return result;
}

} // namespace Platform

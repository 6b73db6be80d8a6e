#include "platform/Progress.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <memory>

namespace Platform {

void WaitWithProgress(Dialogs& dialogs, QWidget* parent, const QString& label, ProgressSink& sink,
                      QFuture<void> work) {
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(work);

    std::unique_ptr<Progress> progress; // asked for once the work has run for the delay
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(50);
    const auto look = [&] {
        if (!progress) {
            if (clock.elapsed() < dialogs.progressDelayMs())
                return;
            progress = dialogs.progress(parent, label);
            loop.quit(); // again, now with the input that the dialog's Cancel needs
        }
        if (progress && !sink.cancelled() && !progress->update(sink.done(), sink.total()))
            sink.cancel();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, look);
    tick.start();
    look(); // with no delay at all, the dialog comes at once
    // Until the modal dialog is up, neither input nor sockets (a file handed over by another
    // instance) are heard, so that no command starts beside the work; once it is up, the input
    // is for it, and whoever opens files waits for it to close.
    while (!work.isFinished())
        loop.exec(progress
                      ? QEventLoop::AllEvents
                      : QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    work.waitForFinished();
}

ProgressSteps::ProgressSteps(Dialogs& dialogs, QWidget* parent, QString label)
    : m_dialogs(dialogs), m_parent(parent), m_label(std::move(label)) {
    m_clock.start();
}

ProgressSteps::~ProgressSteps() = default;

bool ProgressSteps::next(qint64 done, qint64 total) {
    if (!m_progress) {
        if (m_asked || m_clock.elapsed() < m_dialogs.progressDelayMs())
            return true;
        m_asked = true;
        m_progress = m_dialogs.progress(m_parent, m_label);
        if (!m_progress)
            return true;
    }
    const bool go = m_progress->update(done, total);
    // The dialog is modal: the input that comes now is for it, and it paints.
    QCoreApplication::processEvents();
    return go;
}

void TellOutOfMemory(Dialogs& dialogs, QWidget* parent) {
    dialogs.messageBox(parent, QStringLiteral("There is not enough memory for this."),
                       MessageButtons::Ok);
}

std::unique_ptr<Progress> Dialogs::progress(QWidget*, const QString&) {
    return nullptr;
}

} // namespace Platform

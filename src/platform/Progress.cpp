#include "platform/Progress.h"

#include "platform/Dialogs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <memory>

namespace Platform {

void WaitWithProgress(Dialogs& dialogs, QWidget* parent, const QString& label,
                      ProgressSink& sink, QFuture<void> work) {
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(work);

    std::unique_ptr<Progress> progress = dialogs.progress(parent, label);
    QElapsedTimer clock;
    clock.start();
    bool open = false; // past the delay: the dialog is up and takes the input
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (progress && !sink.cancelled() && !progress->update(sink.done(), sink.total()))
            sink.cancel();
        if (!open && clock.elapsed() >= Progress::ShowAfterMs) {
            open = true;
            loop.quit(); // again, now with the input the dialog's Cancel needs
        }
    });
    tick.start();
    while (!work.isFinished())
        loop.exec(open ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    work.waitForFinished();
}

std::unique_ptr<Progress> Dialogs::progress(QWidget*, const QString&) {
    return nullptr;
}

} // namespace Platform

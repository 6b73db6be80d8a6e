#include "files/VersionKeeping.h"

#include "documents/MainWindow.h"

#include <QCoreApplication>

VersionKeeping& VersionKeeping::Of(MainWindow& main) {
    if (auto* keeping = main.findChild<VersionKeeping*>(QString(), Qt::FindDirectChildrenOnly))
        return *keeping;
    return *new VersionKeeping(main); // owned by the main window
}

VersionKeeping::VersionKeeping(MainWindow& main) : QObject(&main), m_main(main) {
    m_pool.setMaxThreadCount(1); // in the order of the saves, and one disk copy at a time
}

VersionKeeping::~VersionKeeping() {
    m_pool.waitForDone();
}

void VersionKeeping::run(VersionKeeper::Rest rest) {
    m_pool.start([this, rest = std::move(rest)] {
        const QString told = rest();
        if (told.isEmpty())
            return;
        // Dropped unheard when this goes first: it waits for the job, not for the event.
        QMetaObject::invokeMethod(
            this, [this, told] { m_main.showStatusMessage(told); }, Qt::QueuedConnection);
    });
}

void VersionKeeping::waitForDone() {
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

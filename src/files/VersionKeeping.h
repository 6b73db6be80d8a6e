#pragma once

#include "files/VersionKeeper.h"

#include <QObject>
#include <QThreadPool>

class MainWindow;

// The work that keeping versions leaves after each save (copies, the limits), done one job at a
// time off the event thread, in the order of the saves; what a job has to say is shown in the
// main window's status bar. A child of the main window, which waits for the last job as it goes.
class VersionKeeping : public QObject {
    Q_OBJECT

public:
    // The main window's, made at first use.
    static VersionKeeping& Of(MainWindow& main);

    explicit VersionKeeping(MainWindow& main);
    ~VersionKeeping() override;

    void run(VersionKeeper::Rest rest);
    // Until every job handed over is done and has told the status bar.
    void waitForDone();

private:
    MainWindow& m_main;
    QThreadPool m_pool;
};

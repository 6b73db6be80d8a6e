#include "support/IsolatedHome.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// The widgets measured need an application; the offscreen platform is used when none is set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // HOME and the XDG folders of this run, on disk: the recovery journals of the documents
    // measured among them, and nothing in the real home.
    IsolatedHome home;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

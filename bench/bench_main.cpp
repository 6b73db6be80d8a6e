#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The widgets measured need an application; the offscreen platform is used when none is set.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The recovery journals of the documents measured go to a folder of this run, on disk.
    QTemporaryDir state(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

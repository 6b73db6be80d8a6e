#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/Launch.h"
#include "app/MDIForm1.h"
#include "files/Recovery.h"
#include "platform/ConfigFolder.h"
#include "platform/QtDialogs.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // --help, --version and wrong options need no display.
    if (const auto code = EarlyCommandLineExit(argc, argv))
        return *code;
    // Read before QApplication, which takes them out of the environment: a start that hands its
    // files over still has its startup notification completed by the running instance.
    const StartupIds startup = StartupIds::FromEnvironment();
    // Takes Qt's own options (-platform and the like) out of the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // Lets the desktop find the program's entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillet.Quillet"));
    // The file dialog's history goes beside the recent files, not into a QtProject.conf.
    KeepQtSettingsInConfigFolder();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("io.github.quillet.Quillet"), AppIcon()));
    // QApplication has taken its own options out of argv.
    Launch launch(CommandLine::ArgumentsOf(argc, argv), startup);
    if (const auto code = launch.exitCode())
        return *code; // handed to the running instance, or help
    Platform::QtDialogs dialogs;
    MDIForm1 window(dialogs);
    window.show();
    Recovery::OfferRecovery(window);
    launch.openFiles(window);
    return QApplication::exec();
}

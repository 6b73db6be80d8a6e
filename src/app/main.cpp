#include "app/AppIcon.h"
#include "app/MDIForm1.h"
#include "files/Recovery.h"
#include "platform/QtDialogs.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt's own options (-platform and the like) are taken; the program itself reads no
    // command line.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    // Lets the desktop find the program's entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillet.Quillet"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("io.github.quillet.Quillet"), AppIcon()));
    Platform::QtDialogs dialogs;
    MDIForm1 window(dialogs);
    window.show();
    Recovery::OfferRecovery(window);
    return QApplication::exec();
}

#include "app/MDIForm1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt's own options (-platform and the like) are taken; the program itself reads no
    // command line.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    MDIForm1 window;
    window.show();
    return QApplication::exec();
}

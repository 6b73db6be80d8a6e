#include "app/MDIForm1.h"

#include <QMdiArea>

using namespace Qt::StringLiterals;

MDIForm1::MDIForm1(QWidget* parent) : QMainWindow(parent), m_mdiArea(new QMdiArea(this)) {
    setWindowTitle(u"Quillet"_s);
    setCentralWidget(m_mdiArea);
}

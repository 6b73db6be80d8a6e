#include "editing/SearchDialogParts.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"

#include <QPushButton>

#include <algorithm>

namespace SearchDialogParts {

QPushButton* plainButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void growToFit(std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) {
        const QSize hint = w->sizeHint();
        if (hint.width() > w->width() || hint.height() > w->height())
            w->resize(std::max(hint.width(), w->width()), std::max(hint.height(), w->height()));
    }
}

void chainTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

bool noDocuments() {
    return !Module1::MainForm || !Module1::MainForm->isVisible();
}

} // namespace SearchDialogParts

/*
 * Lays out dialog controls from their current geometry: they grow to their size hints, neighbours
 * are pushed clear, and the dialog is measured around the result. Each step reads what the last
 * one left, so growing comes before aligning and sizeToHold comes last.
 */
#include "editing/SearchDialogParts.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"

#include <QPushButton>

#include <algorithm>
#include <climits>

namespace SearchDialogParts {

QPushButton* plainButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    // Qt makes a button inside a QDialog auto-default unless told otherwise, and Enter would then
    // press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void growToFit(std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) {
        QSize hint = w->sizeHint();
        // A wrapped label's hint is one guess at a width; what counts is its lines at its own.
        if (w->hasHeightForWidth())
            hint = QSize(0, w->heightForWidth(w->width()));
        // A wrapped label's hint has width 0, so it keeps its width and grows only in height.
        if (hint.width() > w->width() || hint.height() > w->height())
            w->resize(std::max(hint.width(), w->width()), std::max(hint.height(), w->height()));
    }
}

void growColumn(std::initializer_list<QWidget*> column) {
    int shift = 0;
    for (QWidget* w : column) {
        // Moved by the growth so far, before its own is added: if the first two grow by 4 and 6,
        // the third moves down 10.
        w->move(w->x(), w->y() + shift);
        const int before = w->height();
        growToFit({w});
        shift += w->height() - before;
    }
}

void sameWidth(std::initializer_list<QWidget*> controls) {
    int widest = 0;
    for (const QWidget* w : controls)
        widest = std::max(widest, w->width());
    for (QWidget* w : controls)
        w->resize(widest, w->height());
}

void keepRightOf(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right,
                 int gap) {
    // QRect::right() is the last pixel inside, hence the + 1. A left control at x 10, 100 wide,
    // with a gap of 8 reaches 118; a right group starting at 112 moves by 6.
    int reach = 0, start = INT_MAX;
    for (const QWidget* w : left)
        reach = std::max(reach, w->geometry().right() + 1 + gap);
    for (const QWidget* w : right)
        start = std::min(start, w->x());
    if (reach > start)
        for (QWidget* w : right)
            w->move(w->x() + reach - start, w->y());
}

void keepBelow(std::initializer_list<QWidget*> above, QWidget* below, int gap) {
    int reach = 0;
    for (const QWidget* w : above)
        reach = std::max(reach, w->geometry().bottom() + 1 + gap);
    if (reach > below->y())
        below->move(below->x(), reach);
}

QSize sizeToHold(const QWidget* dialog, QSize design, int margin) {
    QSize need = design;
    // Deeper children are left out because their geometry is relative to their own parent.
    for (const QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        need = need.expandedTo(QSize(g.right() + 1 + margin, g.bottom() + 1 + margin));
    }
    return need;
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

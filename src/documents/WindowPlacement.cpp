/*
 * Chooses a new window's position by going through the area's windows from newest to oldest and
 * stepping from the first that still counts.
 */
#include "documents/WindowPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

void PlaceNewWindow(QMdiSubWindow* window) {
    QMdiArea* area = window->mdiArea();
    if (!area)
        return;
    const QRect workspace = area->viewport()->rect();
    const int step = std::max(1, window->contentsMargins().top()); // the title bar's height
    QPoint at(0, 0);
    const QList<QMdiSubWindow*> list = area->subWindowList(QMdiArea::CreationOrder);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const QMdiSubWindow* other = *it;
        // Minimized and maximized windows have left the cascade.
        if (other == window || other->isHidden() || other->isMinimized() || other->isMaximized())
            continue;
        const QPoint next = other->pos() + QPoint(step, step);
        // In a workspace 600 high, a window 400 high that would start at 210 ends at 610, so it
        // stays at (0, 0).
        if (workspace.contains(QRect(next, window->size())))
            at = next;
        break;
    }
    window->move(at);
}

/*
 * Lays out the document windows of an MDI area and moves the focus between documents in slot
 * order. The menu handlers pass the main window's area to Arrange, which picks the layout; each
 * layout takes its windows from the slot table in Module1, so slot order, not stacking order,
 * decides the places. Next and Previous walk the same table from the active slot and wrap round at
 * its ends.
 */
#include "documents/WindowCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "textbox/TextBox.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace Module1;

namespace {

// The document windows in slot order, minimized ones apart.
QList<QMdiSubWindow*> windows(QMdiArea* area, bool minimized) {
    QList<QMdiSubWindow*> out;
    for (short s = 1; s <= MaxDocuments; ++s) {
        Form1* f = Documents[s];
        // A slot whose window is gone reads as null; hidden windows and those of another area are
        // left out too.
        if (f && f->mdiArea() == area && f->isVisible() && f->isMinimized() == minimized)
            out << f;
    }
    return out;
}

// Lines the minimized windows up along the bottom, left to right, in rows upwards; gives the
// height they take.
int lineUpIcons(QMdiArea* area) {
    const QRect client = area->viewport()->rect();
    // y is the top of the current row, and starts just below the area. A rowHeight of 0 means that
    // the next window opens a row and sets its height.
    int x = 0, y = client.bottom() + 1, rowHeight = 0;
    for (QMdiSubWindow* w : windows(area, true)) {
        const QSize size = w->size();
        if (x > 0 && x + size.width() > client.width()) { // a new row above
            x = 0;
            rowHeight = 0;
        }
        if (rowHeight == 0) {
            y -= size.height();
            rowHeight = size.height();
        }
        w->move(x, y);
        x += size.width();
    }
    // The sum of the row heights, 0 without minimized windows. In an area 500 wide, three windows
    // of 200 by 30 make rows of two and one, which gives 60.
    return client.bottom() + 1 - y;
}

void tile(QMdiArea* area, bool oneAboveAnother) {
    const QList<QMdiSubWindow*> list = windows(area, false);
    if (list.isEmpty())
        return;
    // The minimized windows are lined up first, because the tiles share only the height left above
    // them.
    const int icons = windows(area, true).isEmpty() ? 0 : lineUpIcons(area);
    QRect client = area->viewport()->rect();
    client.setHeight(std::max(client.height() - icons, 1));
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = list[i];
        if (w->isMaximized())
            w->showNormal();
        QRect r;
        if (oneAboveAnother) {
            // Multiplying before dividing spreads the remainder, and each tile begins where the
            // last one ended: a height of 100 for three windows gives edges 0, 33, 66 and 100,
            // with no gap.
            const int top = client.height() * i / n, bottom = client.height() * (i + 1) / n;
            r = QRect(0, top, client.width(), bottom - top);
        } else {
            const int left = client.width() * i / n, right = client.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, client.height());
        }
        w->setGeometry(r);
    }
}

void cascade(QMdiArea* area) {
    QList<QMdiSubWindow*> list = windows(area, false);
    if (list.isEmpty())
        return;
    // The active window goes last: in front, where no other window covers it and every other
    // title bar shows above it; the typing stays where the user sees it.
    QMdiSubWindow* const active = area->activeSubWindow();
    if (list.removeOne(active))
        list << active;
    const QRect client = area->viewport()->rect();
    // Each window one title bar lower and to the right of the one before.
    const int step = std::max(1, list.front()->contentsMargins().top());
    const QSize size(std::max(client.width() * 2 / 3, 120), std::max(client.height() * 2 / 3, 80));
    int k = 0;
    for (QMdiSubWindow* w : list) {
        if (w->isMaximized())
            w->showNormal();
        QPoint at(k * step, k * step);
        // A window that would stick out starts again at the top left. With an area of 900 by 600,
        // windows of 600 by 400 and a step of 30, the eighth does so, as 210 + 400 exceeds 600.
        if (at.x() + size.width() > client.width() || at.y() + size.height() > client.height()) {
            k = 0;
            at = QPoint(0, 0);
        }
        w->setGeometry(QRect(at, size));
        w->raise();
        ++k;
    }
    // An active window that is minimized was not cascaded, so it is neither activated nor given
    // the focus here.
    if (auto* form = qobject_cast<Form1*>(active); form && list.contains(active)) {
        area->setActiveSubWindow(form);
        form->Text1->setFocus();
    }
}

// Gives the focus to the window of slot s, which makes it the active document window.
void focusSlot(short s) {
    // The slot must hold a window: the callers check this first.
    Form1* f = Documents[s];
    f->bringToFront();
    f->Text1->setFocus();
}

} // namespace

void Arrange(QMdiArea* area, Arrangement how) {
    switch (how) {
    case Arrangement::Cascade:
        cascade(area);
        break;
    case Arrangement::TileHorizontally:
        tile(area, true);
        break;
    case Arrangement::TileVertically:
        tile(area, false);
        break;
    case Arrangement::ArrangeIcons:
        lineUpIcons(area);
        break;
    }
}

void mnuCascade_Click() {
    if (MainForm)
        Arrange(MainForm->mdiArea(), Arrangement::Cascade);
}

void mnuArrHoriz_Click() {
    if (MainForm)
        Arrange(MainForm->mdiArea(), Arrangement::TileHorizontally);
}

void mnuArrVert_Click() {
    if (MainForm)
        Arrange(MainForm->mdiArea(), Arrangement::TileVertically);
}

void mnuArrIcons_Click() {
    if (MainForm)
        Arrange(MainForm->mdiArea(), Arrangement::ArrangeIcons);
}

void mnuMinimizeAll_Click() {
    for (short s = 1; s <= MaxDocuments; ++s)
        if (SlotInUse[s] && Documents[s])
            Documents[s]->showMinimized();
}

void mnuNextDoc_Click() {
    // With no document open this creates one; below 1 means that none could be had.
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    for (short s = a + 1; s <= MaxDocuments; ++s)
        if (SlotInUse[s] && Documents[s])
            return focusSlot(s);
    // Wraps to the lowest slots: with 2, 5 and 9 in use, Next goes from 5 to 9, then to 2. A lone
    // document finds no other slot and nothing happens.
    for (short s = 1; s < a; ++s)
        if (SlotInUse[s] && Documents[s])
            return focusSlot(s);
}

void mnuPreviousDoc_Click() {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    for (short s = a - 1; s >= 1; --s)
        if (SlotInUse[s] && Documents[s])
            return focusSlot(s);
    // Wraps to the highest slot in use, stopping short of the active one.
    for (short s = MaxDocuments; s > a; --s)
        if (SlotInUse[s] && Documents[s])
            return focusSlot(s);
}

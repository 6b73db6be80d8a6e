#include "documents/Form1.h"

#include "documents/DiskChangeBar.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "documents/RememberedView.h"
#include "documents/WindowPlacement.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "platform/WidgetAccessibility.h"
#include "textbox/PrimarySelection.h"
#include "textbox/TextBox.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QMdiArea>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The designed client area, in twips.
constexpr int DesignWidthTwips = 4680;
constexpr int DesignHeightTwips = 3135;

} // namespace

Form1::Form1(QMdiArea* area)
    : QMdiSubWindow(nullptr), Text1(new TextControl::TextBox(this)),
      DiskBar(new DiskChangeBar(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    Platform::InstallSubWindowAccessibility();
    Text1->setObjectName(u"Text1"_s);
    // The layouts keep the text area filling the client area, below the bar while it shows.
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(DiskBar);
    column->addWidget(Text1, 1);
    client->setFocusProxy(Text1);
    setWidget(client);
    // The system menu's own shortcuts (Close is Ctrl+W here) would take keys of the main menu.
    for (QAction* a : systemMenu()->actions())
        a->setShortcut(QKeySequence());
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this] { QMetaObject::invokeMethod(this, &Form1::retellFocus, Qt::QueuedConnection); });
    connect(Text1, &TextControl::TextBox::Change, this, &Form1::Text1_Change);
    connect(Text1, &TextControl::TextBox::primaryPasteRequested, this, &Form1::Text1_PrimaryPaste);
    RememberedView::of(area).follow(Text1);
    area->addSubWindow(this);
    const QMargins frame = contentsMargins();
    resize(Platform::Twips(this).size(DesignWidthTwips, DesignHeightTwips) +
           QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    PlaceNewWindow(this);
}

void Form1::Text1_Change() {
    using namespace Module1;
    if (!UndoGuard) {
        const short a = ActiveDocIndex();
        if (a >= 1)
            UndoText[a].clear();
    }
    Redo.reset(); // an edit after Undo: what Undo replaced is not put back over it
    const short s = slot();
    if (!LoadingText && !Modified[s]) {
        Modified[s] = true;
        setWindowTitle(u"*"_s + windowTitle());
    }
    LoadingText = false;
}

void Form1::Text1_PrimaryPaste(qsizetype pos) {
    const std::optional<QString> text = TextControl::PrimarySelectionText();
    if (!text || text->isEmpty())
        return;
    bringToFront(); // the undo snapshot is the active document's
    Module1::TakeUndoSnapshot();
    Text1->SetSelStart(pos);
    Text1->SetSelText(*text);
}

void Form1::bringToFront() {
    if (isMinimized())
        showNormal();
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
}

Platform::MessageAnswer Form1::askToSave() {
    using namespace Module1;
    bringToFront(); // Exit and Close All ask about windows that may be behind others
    return MainForm->dialogs().messageBox(
        MainForm, u"This Document has been changed.  Do you wish to save?"_s,
        Platform::MessageButtons::YesNoCancel);
}

// A click on the title bar gives the focus to the window itself: the text takes it, as it does
// from the keys.
void Form1::focusInEvent(QFocusEvent* e) {
    QMdiSubWindow::focusInEvent(e);
    if (QApplication::focusWidget() == this && Text1->isVisible())
        Text1->setFocus(e->reason());
}

// Maximising or restoring tells a screen reader that this window took the focus, though the text
// keeps it, and the reader then no longer hears the caret: it is told again where the focus is.
void Form1::retellFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) {
        QAccessibleEvent event(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void Form1::closeEvent(QCloseEvent* e) {
    if (m_unloaded) {
        e->accept();
        return;
    }
    bool cancel = false;
    Form_Unload(cancel);
    if (cancel) {
        e->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(e);
}

void Form1::Form_Unload(bool& cancel) {
    using namespace Module1;
    cancel = false;
    const short s = slot();
    if (Modified[s] && MainForm) {
        const auto answer = askToSave();
        if (answer == Platform::MessageAnswer::Cancel) {
            cancel = true;
            return;
        }
        if (answer == Platform::MessageAnswer::Yes &&
            !(MainForm && MainForm->saveBeforeClosing(*this))) {
            cancel = true; // a save that failed or was cancelled must not lose the text
            return;
        }
    }
    Documents[s] = nullptr;
    SlotInUse[s] = false;
    m_unloaded = true;
}

/*
 * Builds the main frame window around a QMdiArea and answers the requests that lower layers make
 * through MainWindow. The constructor sets up its helpers in dependency order, turns the rows of
 * MenuTable() into menus and actions, and last opens the first document. A menu action runs its
 * plain function inside a RunningCommand scope, so that the work done there can be put under the
 * command's name. Closing goes the other way: closeEvent() asks the document windows one by one,
 * and a single refusal keeps the frame open.
 */
#include "app/MDIForm1.h"

#include "app/FileDrops.h"
#include "app/MenuAccessKeys.h"
#include "app/MenuTable.h"
#include "app/RecentFilesMenu.h"
#include "app/StatusBar.h"
#include "documents/DocumentCommands.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/Form3.h"
#include "editing/RunningCommand.h"
#include "editing/UndoHistory.h"
#include "files/DocumentJournal.h"
#include "files/DiskChanges.h"
#include "files/FileCommands.h"
#include "files/NewDocumentLineEnds.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

// The designed client area, in twips.
constexpr int DesignWidthTwips = 7635;
// A twip is 1/1440 inch, so at 96 dots per inch the area is 7635 / 15 = 509 by 5175 / 15 = 345
// pixels.
constexpr int DesignHeightTwips = 5175;

} // namespace

// CommonDialog1 is declared before m_dialogs and so is initialised first: it has to take the
// parameter `dialogs`, not the member. m_dialogs is a reference, so the caller's object must
// outlive this window.
MDIForm1::MDIForm1(Platform::Dialogs& dialogs, Platform::Clock clock, QWidget* parent)
    : MainWindow(parent), CommonDialog1(dialogs, this), m_dialogs(dialogs),
      m_clock(std::move(clock)), m_mdiArea(new QMdiArea(this)) {
    setWindowTitle(u"Quillet"_s);
    m_mdiArea->setObjectName(u"mdiArea"_s);
    setCentralWidget(m_mdiArea);
    new RunningCommand(this); // owned by the main window; the menu names its commands to it
    // Needs the RunningCommand made just above, which buildMenu() looks up once and hands to the
    // actions. The calls below in turn need the finished menu: the recent files submenu is found
    // by the object name buildMenu() gave it.
    buildMenu();
    FollowRecentFiles(menuBar()->findChild<QMenu*>(u"mnuRecentFiles"_s));
    KeepSharedAccessKeysInOrder(menuBar());
    setStatusBar(new StatusBar(m_mdiArea, menuBar(), this));
    new DiskChanges(m_mdiArea, this); // owned by the main window
    // The designed size leaves out the menu bar and the status bar, so their heights are added.
    // Both must be in place by now, or their size hints would not count what they hold.
    resize(Platform::Twips(this).size(DesignWidthTwips, DesignHeightTwips) +
           QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height()));
    AcceptFileDrops(this);
    // Comes last because it opens a document, which calls for the menu, the status bar and the
    // helpers above.
    MDIForm_Load();
}

// Defaulted here and not in the header, where QPrinter is only declared: unique_ptr needs the
// whole type to delete it.
MDIForm1::~MDIForm1() = default;

QPrinter& MDIForm1::printer() {
    // Made on first use and then kept, so later callers get the same object with the settings made
    // on it. The reference holds as long as the window does.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void MDIForm1::showStatusMessage(const QString& text) {
    statusBar()->showMessage(text);
}

// Form3Instance is a QPointer, so this gives null by itself once the dialog has been deleted.
QDialog* MDIForm1::findDialog() const {
    return Form3Instance;
}

void MDIForm1::setFindDialog(QDialog* dialog) {
    // The cast gives null for a null pointer and for a dialog that is not a Form3, so either one
    // clears the stored dialog.
    Form3Instance = qobject_cast<Form3*>(dialog);
}

bool MDIForm1::saveBeforeClosing(Form1& form) {
    return SaveBeforeClosing(form);
}

void MDIForm1::documentCreated(Form1& form) {
    new Recovery::DocumentJournal(&form); // owned by the window
    new UndoHistory(&form, RunningCommand::of(this)); // owned by the window
    // A starting value only: openOne() sets AsRead instead for a document made from text that was
    // handed over.
    form.LineEndsChoice = NewDocumentLineEnds::ForNewDocument();
}

// Walks the table once, looking one row ahead to tell a submenu from a command. `menus` has room
// for depths 0 to 2, and a row may be only one level deeper than the row before it, or its parent
// menu would be null or a stale one.
void MDIForm1::buildMenu() {
    QMenu* menus[3] = {nullptr, nullptr, nullptr}; // the menu at each depth
    QString submenu; // the caption of the submenu being filled: what its items' commands are
    RunningCommand* running = RunningCommand::of(this);
    const auto table = MenuTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const MenuEntry& e = table[i];
        const QString name = QString::fromLatin1(e.name);
        const QString caption = QString::fromLatin1(e.caption);
        const bool opensSubmenu = i + 1 < table.size() && table[i + 1].depth > e.depth;
        // A row that opens a menu ends at the `continue` below: a handler or shortcut in it would
        // have no effect.
        if (e.depth == 0 || opensSubmenu) {
            QMenu* menu =
                e.depth == 0 ? menuBar()->addMenu(caption) : menus[e.depth - 1]->addMenu(caption);
            menu->setObjectName(name);
            // The menu and the action that stands for it both carry the name, so findChild() finds
            // either by its type.
            menu->menuAction()->setObjectName(name);
            menus[e.depth] = menu;
            submenu = caption;
            continue;
        }
        QMenu* parentMenu = menus[e.depth - 1];
        QAction* action =
            caption == u"-" ? parentMenu->addSeparator() : parentMenu->addAction(caption);
        action->setObjectName(name);
        if (*e.shortcut) {
            // The list splits at "; ", so "Ctrl+Y; Ctrl+Shift+Z" gives Redo two shortcuts.
            // PortableText reads the key names the same way in every language.
            action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(e.shortcut),
                                                              QKeySequence::PortableText));
            // The whole window, document windows included: the keys reach the menu first.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // In a submenu the command is named after the submenu, since an item's caption alone may
        // say too little: Insert has "&Short" under both "&Date" and "&Time", and these run as the
        // names made from "&Date" and "&Time". At depth 1 `submenu` may still hold an earlier
        // submenu's caption, so the item's own is taken.
        if (e.handler)
            connect(action, &QAction::triggered, this,
                    [h = e.handler, running,
                     name = RunningCommand::nameOf(e.depth > 1 ? submenu : caption)] {
                        // Lives until the handler returns, so the name covers all that the handler
                        // does directly.
                        const RunningCommand::Scope named(running, name);
                        h();
                    });
    }
}

void MDIForm1::MDIForm_Load() {
    // The document state is shared and mnuNew_Click() takes no window, so the state must be reset
    // for this window before the first document is made.
    Module1::Reset(this);
    Module1::NewDocIndex = 0;
    mnuNew_Click();
}

void MDIForm1::closeEvent(QCloseEvent* e) {
    // Every document window's close path runs first, one at a time; a cancel stops it all.
    const QScopedValueRollback closing(m_closing, true);
    // `this->` is needed because the local rollback object hides the signal of the same name. That
    // object resets m_closing only on return, so a slot called directly by closing(false) below
    // still sees isClosing() true.
    emit this->closing(true);
    for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // Windows that closed before the cancel stay closed: with three documents and a cancel at
        // the second, the first is gone and the third is never asked. The list is a copy, so
        // closing windows does not disturb the loop.
        if (!w->close()) {
            e->ignore();
            emit this->closing(false);
            return;
        }
    }
    e->accept();
}

void mnuExit_Click() {
    // Goes through close() so that closeEvent() runs and the documents can still refuse.
    if (Module1::MainForm)
        Module1::MainForm->close();
}

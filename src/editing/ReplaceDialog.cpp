/*
 * Lets the user search and replace from a modeless window. Each edit of the search text or toggle
 * of an option is stored where the search commands share it, then goes through searchChanged,
 * which checks the pattern, enables or disables the buttons and restarts the match count. A button
 * press is checked by canSearch and run through runCommand, which mutes selectionChanged until the
 * command is over. The stored values outlive the dialog, so the next one opens with the same
 * search.
 */
#include "editing/ReplaceDialog.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/ActiveDocumentWatch.h"
#include "editing/MatchCount.h"
#include "editing/RunningCommand.h"
#include "editing/SearchCommands.h"
#include "editing/SearchDialogParts.h"
#include "editing/SearchSettings.h"
#include "textbox/TextBox.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::StringLiterals;

using SearchDialogParts::noDocuments;
using SearchDialogParts::plainButton;

ReplaceDialog::ReplaceDialog(QWidget* mainWindow)
    : QDialog(mainWindow, SearchDialogParts::WindowFlags),
      Label1(new QLabel(u"Fi&nd What:"_s, this)), Text1(new QLineEdit(this)),
      Label2(new QLabel(u"R&eplace With:"_s, this)), Text2(new QLineEdit(this)),
      Check1(new QCheckBox(u"&Match Case"_s, this)),
      Check2(new QCheckBox(u"Whole &Word"_s, this)),
      Check3(new QCheckBox(u"Regular E&xpression"_s, this)),
      Check4(new QCheckBox(u"In &Selection"_s, this)), Command1(plainButton(u"&Find Next"_s, this)),
      Command5(plainButton(u"Find &Previous"_s, this)),
      Command2(plainButton(u"&Replace"_s, this)), Command3(plainButton(u"Replace &All"_s, this)),
      Command4(plainButton(u"Cancel"_s, this)), Label3(new QLabel(this)),
      Matches(new MatchCount(this, [this] { return pattern(); })),
      m_document(new ActiveDocumentWatch(this)) {
    // close() therefore destroys the dialog with its child widgets; a pointer kept to it past that
    // point would dangle.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(u"Replace"_s);
    setObjectName(u"ReplaceDialog"_s);
    Label1->setObjectName(u"Label1"_s);
    Text1->setObjectName(u"Text1"_s);
    Label2->setObjectName(u"Label2"_s);
    Text2->setObjectName(u"Text2"_s);
    Check1->setObjectName(u"Check1"_s);
    Check2->setObjectName(u"Check2"_s);
    Check3->setObjectName(u"Check3"_s);
    Check4->setObjectName(u"Check4"_s);
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    Command3->setObjectName(u"Command3"_s);
    Command4->setObjectName(u"Command4"_s);
    Command5->setObjectName(u"Command5"_s);
    Label3->setObjectName(u"Label3"_s);
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    // Enter in either box is Find Next.
    Command1->setDefault(true);
    // A reason holding characters such as "<" is shown as written, not read as markup.
    Label3->setTextFormat(Qt::PlainText);
    Label3->setWordWrap(true);
    // The text colour of the dialog itself: readable on its background in any palette.
    Label3->setForegroundRole(QPalette::WindowText);
    Label3->setAutoFillBackground(false);

    layOut();
    // Follows the order on screen, not the numbers: Command5 sits between Command1 and Command2.
    SearchDialogParts::chainTabOrder({Text1, Text2, Check1, Check2, Check3, Check4, Command1,
                                      Command5, Command2, Command3, Command4});

    // Connected before Form_Load, so restored values pass through the same handlers as typed ones.
    connect(Text1, &QLineEdit::textChanged, this, &ReplaceDialog::Text1_Change);
    connect(Check1, &QCheckBox::toggled, this, &ReplaceDialog::Check1_Click);
    connect(Check2, &QCheckBox::toggled, this, &ReplaceDialog::Check2_Click);
    connect(Check3, &QCheckBox::toggled, this, &ReplaceDialog::Check3_Click);
    connect(Command1, &QPushButton::clicked, this, &ReplaceDialog::Command1_Click);
    connect(Command5, &QPushButton::clicked, this, &ReplaceDialog::Command5_Click);
    connect(Command2, &QPushButton::clicked, this, &ReplaceDialog::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ReplaceDialog::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ReplaceDialog::Command4_Click);
    connect(m_document, &ActiveDocumentWatch::documentChanged, this,
            &ReplaceDialog::selectionChanged);
    connect(m_document, &ActiveDocumentWatch::selectionChanged, this,
            &ReplaceDialog::selectionChanged);
    Form_Load();
    // Called outright because Form_Load emits no signal when the text is empty and no box gets
    // checked; the buttons, Label3 and "In Selection" would then miss their first state.
    selectionChanged();
    searchChanged();
    activate();
}

// Can run again at any time: it starts from the fixed rectangles, so growth from an earlier run
// never adds up. The order counts: columns grow first, then the buttons move clear of the boxes,
// then Label3 below both.
void ReplaceDialog::layOut() {
    // The Find dialog's layout, with two more boxes, three more buttons, and the buttons wide
    // enough for "Find Previous"; what a larger font needs moves the rest down and right.
    const Platform::Twips t(this);
    Label1->setGeometry(t.rect(120, 120, 1695, 255));
    Text1->setGeometry(t.rect(120, 360, 3615, 285));
    Label2->setGeometry(t.rect(120, 780, 1695, 255));
    Text2->setGeometry(t.rect(120, 1020, 3615, 285));
    Check1->setGeometry(t.rect(120, 1500, 1695, 195));
    Check2->setGeometry(t.rect(120, 1740, 1695, 195));
    Check3->setGeometry(t.rect(120, 1980, 2055, 195));
    Check4->setGeometry(t.rect(120, 2220, 1695, 195));
    Command1->setGeometry(t.rect(3840, 120, 1335, 375));
    Command5->setGeometry(t.rect(3840, 600, 1335, 375));
    Command2->setGeometry(t.rect(3840, 1080, 1335, 375));
    Command3->setGeometry(t.rect(3840, 1560, 1335, 375));
    Command4->setGeometry(t.rect(3840, 2040, 1335, 375));
    Label3->setGeometry(t.rect(120, 2520, 5085, 495));
    SearchDialogParts::growColumn({Label1, Text1, Label2, Text2, Check1, Check2, Check3, Check4});
    SearchDialogParts::growColumn({Command1, Command5, Command2, Command3, Command4});
    SearchDialogParts::sameWidth({Command1, Command5, Command2, Command3, Command4});
    // The 105 is the gap of the base layout: the text boxes end at 120 + 3615 = 3735 and the
    // buttons begin at 3840. Likewise downwards: Check4 and Command4 both end at 2415, and Label3
    // begins at 2520.
    SearchDialogParts::keepRightOf({Label1, Text1, Label2, Text2, Check1, Check2, Check3, Check4},
                                   {Command1, Command5, Command2, Command3, Command4}, t.x(105));
    SearchDialogParts::keepBelow({Check4, Command4}, Label3, t.y(105));
    // QRect::right() is x + width - 1, hence the + 1. Label3 is widened to the buttons' right edge
    // before its height is fitted, because the width decides where its text wraps.
    int right = 0;
    for (const QPushButton* b : {Command1, Command5, Command2, Command3, Command4})
        right = std::max(right, b->geometry().right() + 1);
    Label3->resize(std::max(Label3->width(), right - Label3->x()), Label3->height());
    SearchDialogParts::growToFit({Label3});
    setFixedSize(SearchDialogParts::sizeToHold(this, t.size(5325, 3135), t.x(120)));
}

// The sizes worked out in layOut depend on the font, so a new font needs a new layout.
void ReplaceDialog::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        layOut();
}

void ReplaceDialog::activate() {
    Text1->selectAll(); // typing replaces the text kept from the last search
    Text1->setFocus();
}

// Each setter may run a handler while later boxes are still unset. That is harmless because a
// handler stores only its own value; one that stored all the boxes would overwrite settings not
// yet restored here.
void ReplaceDialog::Form_Load() {
    Module1::FindPos = 0;
    Text1->setText(Module1::FindText);
    if (Module1::MatchCase)
        Check1->setChecked(true);
    if (const SearchSettings* s = SearchSettings::current()) {
        Check2->setChecked(s->wholeWord);
        Check3->setChecked(s->regularExpression);
    }
}

void ReplaceDialog::Text1_Change() {
    Module1::FindText = Text1->text();
    searchChanged();
}

void ReplaceDialog::Check1_Click() {
    Module1::MatchCase = Check1->isChecked();
    searchChanged();
}

void ReplaceDialog::Check2_Click() {
    if (SearchSettings* s = SearchSettings::current())
        s->wholeWord = Check2->isChecked();
    searchChanged();
}

void ReplaceDialog::Check3_Click() {
    if (SearchSettings* s = SearchSettings::current())
        s->regularExpression = Check3->isChecked();
    searchChanged();
}

// Read from the widgets, not the stored settings, so the boxes count even when
// SearchSettings::current() gives none. The options go in the order match case, whole word,
// regular expression.
Search::Pattern ReplaceDialog::pattern() const {
    return Search::Pattern(Text1->text(),
                           {Check1->isChecked(), Check2->isChecked(), Check3->isChecked()});
}

void ReplaceDialog::searchChanged() {
    const QString error = pattern().error();
    // Laid out again only when the reason changes, not at every keystroke.
    if (error != Label3->text()) {
        Label3->setText(error);
        layOut(); // a long reason takes more lines than the dialog keeps for it
    }
    Label3->setVisible(!error.isEmpty());
    for (QPushButton* b : {Command1, Command5, Command2, Command3})
        b->setEnabled(error.isEmpty());
    Matches->restart();
}

void ReplaceDialog::selectionChanged() {
    if (m_commandRunning)
        return; // a command's passing states are not the user's selection; asked again after
    const TextControl::TextBox* text = m_document->text();
    const bool selected = text && text->SelLength() > 0;
    // Unchecked as well as disabled: Command3_Click reads only isChecked(), so a check left on a
    // disabled box would still limit Replace All to a selection.
    if (!selected)
        Check4->setChecked(false);
    Check4->setEnabled(selected);
}

// The inner block ends before selectionChanged is called; with the flag still set, that call would
// return at once and "In Selection" would keep its old state.
void ReplaceDialog::runCommand(const std::function<void()>& command) {
    {
        const QScopedValueRollback running(m_commandRunning, true);
        command();
    }
    selectionChanged(); // the selection the command left
}

// Asked at each click, since the buttons are enabled by the pattern alone and the last document
// may have closed meanwhile.
bool ReplaceDialog::canSearch() const {
    return !noDocuments() && pattern().error().isEmpty();
}

void ReplaceDialog::Command1_Click() {
    if (canSearch())
        runCommand([&] { FindNextWithOptions(Text1->text()); });
}

void ReplaceDialog::Command5_Click() {
    if (canSearch())
        runCommand([&] { FindPreviousWithOptions(Text1->text()); });
}

void ReplaceDialog::Command2_Click() {
    if (canSearch())
        runCommand([&] {
            const RunningCommand::Scope named(u"Replace"_s);
            ReplaceWithOptions(Text1->text(), Text2->text());
        });
}

// The one command that heeds "In Selection"; the box is read before anything is replaced.
void ReplaceDialog::Command3_Click() {
    if (canSearch())
        runCommand([&] {
            const RunningCommand::Scope named(u"Replace All"_s);
            ReplaceAllWithOptions(Text1->text(), Text2->text(), Check4->isChecked());
        });
}

void ReplaceDialog::Command4_Click() {
    close();
}

void ReplaceDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Accepted, so the key does not travel on to the parent widget.
        e->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(e); // Enter presses the default button, Find Next
}

void mnuReplace_Click() {
    MainWindow* main = Module1::MainForm;
    if (!main)
        return;
    ReplaceDialog* dialog = nullptr;
    for (ReplaceDialog* d : main->findChildren<ReplaceDialog*>(Qt::FindDirectChildrenOnly)) {
        if (!d->isHidden()) // a closed one is only waiting to be deleted
            dialog = d;
    }
    // A new dialog calls activate() in its constructor, so only a reused one needs it here. A
    // reused one also keeps its boxes and FindPos, as Form_Load does not run again.
    if (!dialog)
        dialog = new ReplaceDialog(main); // deletes itself when closed
    else
        dialog->activate();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

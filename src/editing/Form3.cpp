/*
 * Builds the Find dialog, keeps the shared search state in step with it, and opens it from the
 * menu. Typing and ticking write at once to FindText and MatchCase in Module1, while the Find Next
 * button passes the typed text to FindNextStep. A MatchCount owned by the dialog follows the same
 * two controls to count the matches. The menu command asks the main window for a dialog that is
 * already there before it makes one.
 */
#include "editing/Form3.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "editing/MatchCount.h"
#include "editing/SearchDialogParts.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

using SearchDialogParts::plainButton;

Form3::Form3(QWidget* mainWindow)
    : QDialog(mainWindow, SearchDialogParts::WindowFlags),
      Label1(new QLabel(u"Find What:"_s, this)), Text1(new QLineEdit(this)),
      Check1(new QCheckBox(u"&Match Case"_s, this)), Command1(plainButton(u"&Find Next"_s, this)),
      Command2(plainButton(u"Cancel"_s, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(u"Find"_s);
    setObjectName(u"Form3"_s);
    Label1->setObjectName(u"Label1"_s);
    Text1->setObjectName(u"Text1"_s);
    Check1->setObjectName(u"Check1"_s);
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    // A screen reader announces the box by its label.
    Label1->setBuddy(Text1);
    Text1->setAccessibleName(Label1->text());

    const Platform::Twips t(this);
    setFixedSize(t.size(5085, 1290));
    Label1->setGeometry(t.rect(120, 120, 1695, 255));
    Text1->setGeometry(t.rect(120, 360, 3615, 285));
    Check1->setGeometry(t.rect(120, 840, 1335, 195));
    Command1->setGeometry(t.rect(3840, 120, 1095, 375));
    Command2->setGeometry(t.rect(3840, 600, 1095, 375));
    SearchDialogParts::growToFit({Label1, Check1, Command1, Command2});
    SearchDialogParts::chainTabOrder({Text1, Check1, Command1, Command2});

    connect(Text1, &QLineEdit::textChanged, this, &Form3::Text1_Change);
    connect(Check1, &QCheckBox::toggled, this, &Form3::Check1_Click);
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
    // Runs after the connections above, so ticking Check1 here also goes through Check1_Click,
    // which writes back the value just read.
    Form_Load();
    Text1->setFocus();

    // While it is open, the matches of its search are counted in the status bar.
    Matches = new MatchCount(this, [this] {
        return Search::Pattern(Text1->text(), {Check1->isChecked(), false, false});
    });
    connect(Text1, &QLineEdit::textChanged, Matches, &MatchCount::restart);
    connect(Check1, &QCheckBox::toggled, Matches, &MatchCount::restart);
    // Form_Load ran before these two connections were made, so the first count is started by hand.
    Matches->restart();
}

void Form3::Form_Load() {
    // Drops the place of the last hit, so a newly opened dialog does not search on from it.
    Module1::FindPos = 0;
    if (Module1::MatchCase)
        Check1->setChecked(true);
}

void Form3::Text1_Change() {
    Module1::FindText = Text1->text();
}

void Form3::Check1_Click() {
    Module1::MatchCase = Check1->isChecked();
}

void Form3::Command1_Click() {
    if (!SearchDialogParts::noDocuments())
        FindNextStep(Text1->text());
}

void Form3::Command2_Click() {
    close();
}

void Form3::keyPressEvent(QKeyEvent* e) {
    // Enter and Esc press neither button and do not close the dialog.
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Handled here, the key does not reach QDialog, which would reject the dialog on Esc and
        // click a default button on Enter.
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void mnuFind_Click() {
    MainWindow* main = Module1::MainForm;
    if (!main)
        return;
    // Null when there is no dialog or it is of another class; either way a new Form3 is made and
    // registered.
    auto* dialog = qobject_cast<Form3*>(main->findDialog());
    if (!dialog) {
        dialog = new Form3(main); // deletes itself when closed
        main->setFindDialog(dialog);
    }
    dialog->show();
    // show() alone would leave a dialog that is already open behind other windows.
    dialog->raise();
    dialog->activateWindow();
}

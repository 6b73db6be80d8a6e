#include "editing/ReplaceDialog.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "editing/ReplaceCommands.h"
#include "editing/SearchDialogParts.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

using SearchDialogParts::noDocuments;
using SearchDialogParts::plainButton;

ReplaceDialog::ReplaceDialog(QWidget* mainWindow)
    : QDialog(mainWindow, SearchDialogParts::WindowFlags),
      Label1(new QLabel(u"Find What:"_s, this)), Text1(new QLineEdit(this)),
      Label2(new QLabel(u"Replace With:"_s, this)), Text2(new QLineEdit(this)),
      Check1(new QCheckBox(u"Match &Case"_s, this)), Command1(plainButton(u"&Find Next"_s, this)),
      Command2(plainButton(u"&Replace"_s, this)), Command3(plainButton(u"Replace &All"_s, this)),
      Command4(plainButton(u"Cancel"_s, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(u"Replace"_s);
    setObjectName(u"ReplaceDialog"_s);
    Label1->setObjectName(u"Label1"_s);
    Text1->setObjectName(u"Text1"_s);
    Label2->setObjectName(u"Label2"_s);
    Text2->setObjectName(u"Text2"_s);
    Check1->setObjectName(u"Check1"_s);
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    Command3->setObjectName(u"Command3"_s);
    Command4->setObjectName(u"Command4"_s);
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);

    // The Find dialog's layout, one box and one button taller.
    const Platform::Twips t(this);
    setFixedSize(t.size(5085, 2055));
    Label1->setGeometry(t.rect(120, 120, 1695, 255));
    Text1->setGeometry(t.rect(120, 360, 3615, 285));
    Label2->setGeometry(t.rect(120, 780, 1695, 255));
    Text2->setGeometry(t.rect(120, 1020, 3615, 285));
    Check1->setGeometry(t.rect(120, 1500, 1335, 195));
    Command1->setGeometry(t.rect(3840, 120, 1095, 375));
    Command2->setGeometry(t.rect(3840, 600, 1095, 375));
    Command3->setGeometry(t.rect(3840, 1080, 1095, 375));
    Command4->setGeometry(t.rect(3840, 1560, 1095, 375));
    SearchDialogParts::growToFit({Label1, Label2, Check1, Command1, Command2, Command3, Command4});
    SearchDialogParts::chainTabOrder(
        {Text1, Text2, Check1, Command1, Command2, Command3, Command4});

    connect(Text1, &QLineEdit::textChanged, this, &ReplaceDialog::Text1_Change);
    connect(Check1, &QCheckBox::toggled, this, &ReplaceDialog::Check1_Click);
    connect(Command1, &QPushButton::clicked, this, &ReplaceDialog::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ReplaceDialog::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ReplaceDialog::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ReplaceDialog::Command4_Click);
    Form_Load();
    Text1->selectAll(); // typing replaces the text kept from the last search
    Text1->setFocus();
}

void ReplaceDialog::Form_Load() {
    Module1::FindPos = 0;
    Text1->setText(Module1::FindText);
    if (Module1::MatchCase)
        Check1->setChecked(true);
}

void ReplaceDialog::Text1_Change() {
    Module1::FindText = Text1->text();
}

void ReplaceDialog::Check1_Click() {
    Module1::MatchCase = Check1->isChecked();
}

void ReplaceDialog::Command1_Click() {
    if (!noDocuments())
        FindNextStep(Text1->text());
}

void ReplaceDialog::Command2_Click() {
    if (!noDocuments())
        ReplaceStep(Text1->text(), Text2->text());
}

void ReplaceDialog::Command3_Click() {
    if (!noDocuments())
        ReplaceAllStep(Text1->text(), Text2->text());
}

void ReplaceDialog::Command4_Click() {
    close();
}

void ReplaceDialog::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        e->accept();
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept(); // no default button
        return;
    default:
        QDialog::keyPressEvent(e);
    }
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
    if (!dialog)
        dialog = new ReplaceDialog(main); // deletes itself when closed
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

/*
 * Keeps the program's open documents in parallel tables indexed by slot number, and hands out the
 * slots. CreateDocument claims a slot, builds the window and then resets that slot's entries, so
 * the tables and the window's Tag agree from then on. Commands go the other way: ActiveDocIndex
 * takes the current window and reads the slot back from its Tag, making a document first when
 * there is none.
 */
#include "documents/Module1.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QMdiArea>

using namespace Qt::StringLiterals;

namespace Module1 {

// A QPointer turns null when its window is destroyed, so an entry is tested before use even where
// SlotInUse marks the slot as taken.
SlotTable<QPointer<Form1>> Documents;
SlotTable<bool> SlotInUse;
SlotTable<TextControl::TextSnapshot> UndoText;
SlotTable<bool> Modified;
SlotTable<QString> DocFileTitle;
SlotTable<FileName> DocFilePath;

bool UndoGuard = false;
qsizetype FindPos = 0;
QString FindText;
bool MatchCase = false;
bool LoadingText = false;
short NewDocIndex = 0;

QPointer<MainWindow> MainForm;

void Reset(MainWindow* mainForm) {
    Documents.fill(nullptr);
    SlotInUse.fill(false);
    UndoText.fill(TextControl::TextSnapshot());
    Modified.fill(false);
    DocFileTitle.fill(QString());
    DocFilePath.fill(FileName());
    UndoGuard = false;
    FindPos = 0;
    FindText.clear();
    MatchCase = false;
    LoadingText = false;
    NewDocIndex = 0;
    MainForm = mainForm;
}

short FindFreeSlot() {
    for (short s = 1; s <= MaxDocuments; ++s) {
        if (!SlotInUse[s]) {
            SlotInUse[s] = true;
            return s;
        }
    }
    return -1;
}

void CreateDocument() {
    if (!MainForm)
        return;
    NewDocIndex = FindFreeSlot();
    if (NewDocIndex == -1) {
        MainForm->dialogs().messageBox(MainForm,
                                       u"You are only allowed 30 documents opened at one time."_s,
                                       Platform::MessageButtons::Ok);
        return;
    }
    const short s = NewDocIndex;
    Form1* form = new Form1(MainForm->mdiArea()); // owned by the MDI area
    MainForm->documentCreated(*form); // after the window's own change handler, on purpose
    Documents[s] = form;
    form->setWindowTitle(u"Document "_s + QString::number(s));
    form->Tag = QString::number(s);
    // The slot may have served an earlier document, whose undo text, file name and change mark
    // must not carry over.
    UndoText[s].clear();
    DocFileTitle[s].clear();
    DocFilePath[s] = FileName();
    Modified[s] = false;
    form->show();
    MainForm->mdiArea()->setActiveSubWindow(form);
    form->Text1->setFocus();
}

Form1* ActiveForm() {
    if (!MainForm)
        return nullptr;
    // The current window, unlike the active one, stays the same while a dialog has the focus.
    return qobject_cast<Form1*>(MainForm->mdiArea()->currentSubWindow());
}

short ActiveDocIndex() {
    Form1* form = ActiveForm();
    if (!form) {
        CreateDocument();
        // Asked again, since CreateDocument may have found no free slot.
        form = ActiveForm();
    }
    return form ? form->Tag.toShort() : short(-1);
}

void TakeUndoSnapshot() {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    // Must run before the command edits the text: both the snapshot and the change mark are taken
    // as they stand now.
    UndoText[a] = Documents[a]->Text1->Snapshot();
    UndoGuard = true;
    Documents[a]->UndoModified = Modified[a];
    // A new step: the file Open replaced and what the last Undo replaced belong to older ones.
    Documents[a]->UndoTie.reset();
    Documents[a]->Redo.reset();
}

} // namespace Module1

#include "editing/EditCommands.h"

#include "documents/FileTie.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "documents/UndoSteps.h"
#include "platform/Clipboard.h"
#include "textbox/TextBox.h"

using namespace Module1;

namespace {

// The active document's text area, or none when no window can be had.
TextControl::TextBox* activeText() {
    const short a = ActiveDocIndex();
    return a >= 1 ? Documents[a]->Text1 : nullptr;
}

// The text is again what its file holds: no "*".
void markUnmodified(short a) {
    if (!Modified[a])
        return;
    Modified[a] = false; // first: the caption's change tells the journal to go
    Documents[a]->setWindowTitle(Documents[a]->windowTitle().mid(1));
}

} // namespace

void mnuUndo_Click() {
    ActiveDocIndex(); // creates a document when none is open
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Form1* form = Documents[a];
    TextControl::TextBox* text = form->Text1;
    const TextControl::TextBox::OneNotice heardOnce(text);
    if (UndoText[a].isEmpty()) {
        form->Redo.reset(); // the control's own undo is no step that Redo takes back
        text->Undo();
        return;
    }
    const FileTie now = TieOf(a);
    const bool retie = form->UndoTie && *form->UndoTie != now;
    if (!retie && text->buffer().equals(UndoText[a]))
        return; // nothing to give back, so what Redo would restore stays as it is
    RedoStep replaced{text->Snapshot(), text->SelStart(), text->SelLength(),
                      retie ? std::optional(now) : std::nullopt, Modified[a]};
    if (retie)
        Retie(a, *form->UndoTie); // first, so that the change mark lands on its caption
    text->RestoreText(UndoText[a]); // the caret goes to what Undo gave back
    if (!form->UndoModified)
        markUnmodified(a);
    form->Redo = std::move(replaced); // after the assignment, whose change drops any older one
}

void mnuRedo_Click() {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Form1* form = Documents[a];
    if (!form->Redo)
        return;
    const RedoStep step = std::move(*form->Redo);
    form->Redo.reset();
    if (step.tie)
        Retie(a, *step.tie);
    TextControl::TextBox* text = form->Text1;
    const TextControl::TextBox::OneNotice heardOnce(text);
    text->SetText(step.text);
    text->SetSelStart(step.selStart);
    text->SetSelLength(step.selLength);
    if (!step.modified) // a Reload or an Open taken up again
        markUnmodified(a);
}

void mnuCut_Click() {
    TakeUndoSnapshot();
    TextControl::TextBox* text = activeText();
    if (!text || !Platform::Clipboard::Clear())
        return;
    if (!Platform::Clipboard::SetText(text->SelText()))
        return;
    text->SetSelText(QString());
}

void mnuCopy_Click() {
    if (TextControl::TextBox* text = activeText())
        Platform::Clipboard::SetText(text->SelText());
}

void mnuPaste_Click() {
    TakeUndoSnapshot();
    TextControl::TextBox* text = activeText();
    if (!text)
        return;
    if (const auto clip = Platform::Clipboard::GetText())
        text->SetSelText(*clip);
}

void mnuDelete_Click() {
    TakeUndoSnapshot();
    if (TextControl::TextBox* text = activeText())
        text->SetSelText(QString());
}

void mnuSelectAll_Click() {
    if (TextControl::TextBox* text = activeText()) {
        const TextControl::TextBox::OneNotice heardOnce(text);
        text->SetSelStart(0);
        text->SetSelLength(text->length());
    }
}

#include "editing/EditCommands.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "platform/Clipboard.h"
#include "textbox/TextBox.h"

using namespace Module1;

namespace {

// The active document's text area, or none when no window can be had.
TextControl::TextBox* activeText() {
    const short a = ActiveDocIndex();
    return a >= 1 ? Documents[a]->Text1 : nullptr;
}

} // namespace

void mnuUndo_Click() {
    ActiveDocIndex(); // creates a document when none is open
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    if (!UndoText[a].isEmpty())
        Documents[a]->Text1->SetText(UndoText[a]);
    else
        Documents[a]->Text1->Undo(); // the control's own undo of its latest edit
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
        text->SetSelStart(0);
        text->SetSelLength(text->length());
    }
}

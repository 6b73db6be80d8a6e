#include "files/ReloadCommands.h"

#include "documents/DiskChangeBar.h"
#include "documents/FileTie.h"
#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/FileCommands.h"
#include "platform/Dialogs.h"

using namespace Qt::StringLiterals;
using namespace Module1;

bool ReloadDocument(Form1* form, std::optional<TextFile::Encoding> encoding, const char* command) {
    if (!form || !MainForm)
        return false;
    const short a = form->slot();
    if (DocFilePath[a].isEmpty()) {
        QString title = form->windowTitle();
        if (Modified[a])
            title.remove(0, 1);
        MainForm->dialogs().messageBox(
            MainForm,
            u"\"%1\" has no file to %2: it has not been saved yet."_s.arg(
                title, QString::fromLatin1(command)),
            Platform::MessageButtons::Ok);
        return false;
    }
    if (Modified[a]) {
        form->bringToFront();
        // Not the save prompt: its Yes would write over the other program's change.
        const auto answer = MainForm->dialogs().question(
            MainForm, u"Quillet2"_s,
            u"Reload \"%1\" and drop your unsaved changes? Undo brings them back."_s.arg(
                DocFileTitle[a]),
            Platform::MessageAnswer::No);
        if (answer != Platform::MessageAnswer::Yes)
            return false;
    }
    // A chosen encoding that the bytes cannot tell is kept for the next reading.
    if (!encoding && !TextFile::IsDetected(form->Encoding))
        encoding = form->Encoding;
    const FileName path = DocFilePath[a];
    std::optional<TextFile::ReadResult> r = ReadDocumentFile(path, encoding);
    if (!r || !form)
        return false;
    // The text as it was comes back with Undo; it is taken only once the new text is at hand.
    form->bringToFront();
    TakeUndoSnapshot();
    FileTie before = TieOf(a);
    PutFileIntoDocument(a, path, DocFileTitle[a], std::move(*r));
    form->LineEndsChoice = before.lineEndsChoice; // the same file: its Line Ends choice stays
    // Undo gives back the text as it was read, in its encoding; the file is still the one on
    // disk now, so that a Save after Undo asks only when it changes again.
    before.identity = form->DiskIdentity;
    form->UndoTie = std::move(before);
    form->UndoModified = true; // the file holds the text read now
    form->DiskBar->hide();
    return true;
}

void mnuReload_Click() {
    const short a = ActiveDocIndex();
    if (a >= 1)
        ReloadDocument(Documents[a], std::nullopt);
}

void ReopenWithEncoding(TextFile::Encoding encoding) {
    const short a = ActiveDocIndex();
    if (a >= 1)
        ReloadDocument(Documents[a], encoding, "reopen");
}

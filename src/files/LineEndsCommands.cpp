/*
 * Sets how the active document's line breaks will be saved, and can hand that choice to
 * NewDocumentLineEnds as the default for later documents. Both commands do nothing when
 * ActiveDocIndex() is below 1.
 */
#include "files/LineEndsCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/DocumentJournal.h"
#include "files/LineEndsRule.h"
#include "files/NewDocumentLineEnds.h"
#include "platform/Dialogs.h"

using namespace Qt::StringLiterals;
using namespace Module1;

void SetLineEnds(TextFile::LineEndsChoice choice) {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Form1* form = Documents[a];
    // Picking the choice already set neither marks the document changed nor calls on its journal.
    if (form->LineEndsChoice == choice)
        return;
    form->LineEndsChoice = choice;
    // The file Save writes will differ from the one on disk: closing must ask.
    if (!Modified[a] && !DocFilePath[a].isEmpty()) {
        // Reached only from the unmodified state, so the title gains one asterisk here however
        // many choices follow.
        Modified[a] = true;
        form->setWindowTitle(u"*"_s + form->windowTitle());
    }
    // A crash must not take the choice with it: the recovered text is saved the same way.
    if (Recovery::DocumentJournal* journal = Recovery::DocumentJournal::of(form))
        journal->documentChanged();
}

void mnuLineEndsForNewDocuments_Click() {
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    const Form1* form = Documents[a];
    const TextFile::LineEndsChoice chosen = form->LineEndsChoice;
    QString error;
    if (!NewDocumentLineEnds::Set(chosen, &error)) {
        MainForm->dialogs().messageBox(
            MainForm, u"Cannot keep the line ends for new documents: %1"_s.arg(error),
            Platform::MessageButtons::Ok);
        return;
    }
    // As Read is labelled as CrLf, the kind Set keeps for it: a document read with LF and left at
    // As Read still reports CRLF.
    const QString label = TextFile::LineEndsLabel(
        TextFile::LineEnds::CrLf,
        chosen == TextFile::LineEndsChoice::AsRead ? TextFile::LineEndsChoice::CrLf : chosen);
    MainForm->showStatusMessage(u"New documents will be saved with %1 line ends"_s.arg(label));
}

#include "files/LineEndsCommands.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/DocumentJournal.h"

using namespace Qt::StringLiterals;
using namespace Module1;

void SetLineEnds(TextFile::LineEndsChoice choice) {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Form1* form = Documents[a];
    if (form->LineEndsChoice == choice)
        return;
    form->LineEndsChoice = choice;
    // The file Save writes will differ from the one on disk: closing must ask.
    if (!Modified[a] && !DocFilePath[a].isEmpty()) {
        Modified[a] = true;
        form->setWindowTitle(u"*"_s + form->windowTitle());
    }
    // A crash must not take the choice with it: the recovered text is saved the same way.
    if (Recovery::DocumentJournal* journal = Recovery::DocumentJournal::of(form))
        journal->documentChanged();
}

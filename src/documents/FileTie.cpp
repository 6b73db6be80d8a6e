/*
 * Gathers a document's file details, split between Module1's per-slot arrays and its Form1, into
 * one value, and puts such a value back; both need a window in the slot.
 */
#include "documents/FileTie.h"

#include "documents/Form1.h"
#include "documents/Module1.h"

using namespace Qt::StringLiterals;
using namespace Module1;

FileTie TieOf(short s) {
    const Form1* form = Documents[s];
    // Filled by position, so the values must follow the order of FileTie's fields.
    return {DocFileTitle[s], DocFilePath[s],     form->Encoding,
            form->LineEnds,  form->DiskIdentity, form->LineEndsChoice};
}

void Retie(short s, const FileTie& tie) {
    Form1* form = Documents[s];
    DocFileTitle[s] = tie.title;
    DocFilePath[s] = tie.path;
    form->Encoding = tie.encoding;
    form->LineEnds = tie.lineEnds;
    form->LineEndsChoice = tie.lineEndsChoice;
    form->DiskIdentity = tie.identity;
    const QString caption = tie.title.isEmpty() ? u"Document "_s + form->Tag : tie.title;
    form->setWindowTitle(Modified[s] ? u"*"_s + caption : caption);
}

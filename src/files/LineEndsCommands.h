#pragma once

#include "files/TextFile.h"

// Format > Line Ends: how Save writes the active document's line breaks. The text in the window
// stays as it is; a document with a file is marked changed, since its file will be.
void SetLineEnds(TextFile::LineEndsChoice choice);
template <TextFile::LineEndsChoice C> void mnuLineEnds_Click() {
    SetLineEnds(C);
}

// Format > Line Ends > Use for New Documents: the active document's line ends (As Read is CR LF)
// become those of every new document, in this run and the next ones.
void mnuLineEndsForNewDocuments_Click();

/*
 * Opens a new document, closes the active one or closes them all, leaving the question about
 * unsaved text to each window's own close handling.
 */
#include "documents/DocumentCommands.h"

#include "documents/Form1.h"
#include "documents/Module1.h"

void mnuNew_Click() {
    Module1::CreateDocument();
}

void mnuClose_Click() {
    const short a = Module1::ActiveDocIndex();
    if (a >= 1)
        Module1::Documents[a]->close();
}

void mnuCloseAll_Click() {
    using namespace Module1;
    for (short s = 1; s <= MaxDocuments; ++s)
        if (SlotInUse[s] && Documents[s])
            Documents[s]->close(); // a cancelled close leaves that window; go on
}

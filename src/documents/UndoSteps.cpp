/*
 * Copies a slot's undo state from the tables and its window, and writes it back on restore.
 */
#include "documents/UndoSteps.h"

#include "documents/Form1.h"
#include "documents/Module1.h"

using namespace Module1;

// The window must exist here; restore copes with one closed since.
KeptUndo::KeptUndo(short s)
    : m_slot(s), m_text(UndoText[s]), m_guard(UndoGuard), m_tie(Documents[s]->UndoTie),
      m_undoModified(Documents[s]->UndoModified), m_redo(Documents[s]->Redo) {}

void KeptUndo::restore() const {
    UndoText[m_slot] = m_text;
    UndoGuard = m_guard;
    if (Form1* form = Documents[m_slot]) {
        form->UndoTie = m_tie;
        form->UndoModified = m_undoModified;
        form->Redo = m_redo;
    }
}

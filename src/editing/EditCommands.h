#pragma once

// Undo, Redo and the clipboard commands of the Edit menu.
void mnuUndo_Click();
// Puts back what the latest Undo replaced: the text with its selection, and the file tie when
// that Undo gave back the file of an earlier Open. Nothing after a later edit.
void mnuRedo_Click();
void mnuCut_Click();
void mnuCopy_Click();
void mnuPaste_Click();
void mnuDelete_Click();
void mnuSelectAll_Click();

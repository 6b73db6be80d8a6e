#pragma once

// Undo and the clipboard commands of the Edit menu.
void mnuUndo_Click();
void mnuCut_Click();
void mnuCopy_Click();
void mnuPaste_Click();
void mnuDelete_Click();
void mnuSelectAll_Click();

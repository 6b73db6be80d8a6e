#pragma once

#include <QString>

// Edit > Find Next: searches again for the text last typed into the Find dialog.
void mnuFindNext_Click();

// The search step shared by the dialog's button and Find Next: searches the active document
// for `what` from one character after the last hit, selects a hit, and tells a miss.
void FindNextStep(const QString& what);

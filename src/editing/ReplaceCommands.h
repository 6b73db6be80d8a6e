#pragma once

#include <QString>

// Replaces the selection of the active document with `with` when the selection is a match for
// `what` (under the Match Case rule of Find), then finds the next match after it.
void ReplaceStep(const QString& what, const QString& with);
// Replaces every match of `what` in the active document, from its start to its end, with
// `with`, in one assignment after one undo snapshot, and tells the count in the status bar.
void ReplaceAllStep(const QString& what, const QString& with);

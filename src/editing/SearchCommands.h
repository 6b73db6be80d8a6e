#pragma once

#include <QString>

// Edit > Find Previous: searches backwards for the last search text with the Replace dialog's
// options.
void mnuFindPrevious_Click();

// The searches of the Replace dialog, with its options. With neither Whole Word nor Regular
// Expression on they are Find's own steps (FindNextStep, ReplaceStep, ReplaceAllStep).
//
// Find Next goes on from FindPos as Find does. Find Previous searches backwards from the
// selection's start, and after its "Cannot Find" from the end; it sets FindPos to its hit.
void FindNextWithOptions(const QString& what);
void FindPreviousWithOptions(const QString& what);
void ReplaceWithOptions(const QString& what, const QString& with);
// Replaces every match in the whole text, or only in the selection with `inSelection`.
void ReplaceAllWithOptions(const QString& what, const QString& with, bool inSelection);

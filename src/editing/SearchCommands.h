#pragma once

#include <QString>

// Edit > Find Previous: searches backwards for the last search text with the Replace dialog's
// options.
void mnuFindPrevious_Click();

// The searches of the Replace dialog, with its options. With neither Whole Word nor Regular
// Expression on they are Find's own steps (FindNextStep, ReplaceStep, ReplaceAllStep).
//
// They start at the caret: Find Next one character after the selection's start while the
// selection is a match (as Find goes on after a hit), else at its end; Find Previous before the
// selection's start, and after its "Cannot Find" from the end while the selection stayed. Each
// sets FindPos to its hit, so that F3 goes on from there. Replace replaces the selection when
// it is the match found there, and finds the next from right after the replacement (one
// character further after an empty match, which is so replaced once).
void FindNextWithOptions(const QString& what);
void FindPreviousWithOptions(const QString& what);
void ReplaceWithOptions(const QString& what, const QString& with);
// Replaces every match in the whole text, or only in the selection with `inSelection`.
void ReplaceAllWithOptions(const QString& what, const QString& with, bool inSelection);

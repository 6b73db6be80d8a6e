#pragma once

class MainWindow;

namespace Recovery {

// Run once at start, after the main window has loaded and made Document 1. When instances that
// are no longer running left journals of unsaved documents, or backups of files whose in-place
// save never finished, asks whether to recover them, naming each (title, size, age): Yes gives
// each back as a document window (the untouched empty Document 1 takes the first), with its text
// exactly, its file and encoding, its caret and scroll position, marked changed; No deletes
// them. A journal that cannot be read is named once and moved to the folder "damaged" beside
// the instances' folders. The folders they were in are removed afterwards.
//
// It also makes this instance's own recovery folder, and removes it again when `main` goes away
// with nothing left in it.
void OfferRecovery(MainWindow& main);

} // namespace Recovery

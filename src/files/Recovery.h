#pragma once

class MainWindow;

namespace Recovery {

// Run once at start, after the main window has loaded and made Document 1. First settles every
// in-place save that a crash cut off (see PutBackAtStart: a torn file gets its old bytes back,
// anything else is left alone and the backup kept aside), and removes the temporary files of
// replacing saves that never finished. Then, when instances that are no longer running left
// journals of unsaved documents, asks whether to recover them, naming each (title, size, age):
// Yes gives each back as a document window (the untouched empty Document 1 takes the first),
// with its text exactly, its file and encoding, its caret and scroll position, marked changed;
// No moves them to the folder "declined". A file whose old bytes could not be put back is named
// in the question, and its backup kept whatever the answer. A journal that cannot be read is
// named once and moved to the folder "damaged". What those folders and "kept" hold goes a week
// after it was put there (see AsideFolder). The folders the journals were in are removed
// afterwards, when nothing of value is left in them.
//
// It also makes this instance's own recovery folder, and removes it again when `main` goes away
// with nothing left in it.
void OfferRecovery(MainWindow& main);

} // namespace Recovery

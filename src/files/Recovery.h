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
// named once and moved to the folder "damaged"; one readable only up to a damaged record is
// offered up to there, the question saying so, and its bytes kept in "damaged" too. What those
// folders and "kept" hold goes a week after it was put there (see AsideFolder). A recovered
// journal is renamed into this instance's folder, so that a start cut off at any moment leaves
// each document to be offered once. The folders they were in are removed
// afterwards, when nothing of value is left in them.
//
// It also makes this instance's own recovery folder, makes it again whenever it is removed while
// `main` is there (each unsaved document then writes its journal anew), and removes it when
// `main` goes away with nothing left in it.
void OfferRecovery(MainWindow& main);

} // namespace Recovery

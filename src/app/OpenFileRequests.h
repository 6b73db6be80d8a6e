#pragma once

#include "app/FileRequest.h"

class DocumentWait;
class StreamedText;

// Opens what was handed from outside the program in the main window's document windows, in
// order, each as the Open command reads a file and with its messages: the first into the
// untouched empty Document 1, every other into a new window. A file that is open already has
// its window activated instead. When all 30 documents are in use, that message is shown once
// and the rest is not opened. The last window opened or activated is the active one.
// Requests handed over while a message is shown wait until the earlier ones are done, and
// while another modal dialog is open, until it has closed. A request with a line puts the caret
// there. `wait`, when given, is told each window a request went into and when all are done.
// `stream`, when given, fills the request at its index: an untitled window that opens empty.
void OpenFileRequests(const FileRequests& requests, DocumentWait* wait = nullptr,
                      StreamedText* stream = nullptr);

#pragma once

#include "platform/FileFormat.h"

#include <QString>

namespace TextFile {

// How Save writes the line breaks of a document whose file was read (or last saved as read)
// with `read` line ends, under the Line Ends choice `choice`. A chosen kind is every break. As
// Read keeps each break as the text holds it (a lone CR was made CR LF by the reading, typed
// breaks are CR LF), except in a document read with LF only: there every break becomes LF, so
// that a line added to a Unix file does not end with CR LF. The result is a choice for the
// encoder, whose As Read writes the text as it stands.
LineEndsChoice WrittenLineEnds(LineEnds read, LineEndsChoice choice);

// What the status bar shows of it: "CRLF", "LF", "CR", or "Mixed" where Save keeps breaks of
// more than one kind as they stand.
QString LineEndsLabel(LineEnds read, LineEndsChoice choice);

} // namespace TextFile

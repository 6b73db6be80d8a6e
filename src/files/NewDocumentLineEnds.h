#pragma once

#include "platform/FileFormat.h"

#include <QString>

// The line ends that Save writes in a new document, kept in the config folder between runs:
// CR LF unless Format > Line Ends > Use for New Documents chose another kind.
namespace NewDocumentLineEnds {

// The file that keeps it; empty when there is no config folder.
QString StorePath();

// The kind kept: CrLf, Lf or Cr; CrLf when none is kept or the file cannot be read.
TextFile::LineEndsChoice Get();

// The Line Ends choice a new document starts with: As Read, which is CR LF for it, or the kind
// kept.
TextFile::LineEndsChoice ForNewDocument();

// Keeps `choice` for new documents; As Read is CR LF, what a new document reads as. False, with
// the reason in `error`, when it could not be kept.
bool Set(TextFile::LineEndsChoice choice, QString* error = nullptr);

} // namespace NewDocumentLineEnds

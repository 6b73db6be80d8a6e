#pragma once

#include "platform/FileFormat.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

// What ties a document to its file: the name it shows and saves to, how the file is encoded and
// its lines end, and what the file was when the document last read or wrote it.
struct FileTie {
    QString title;
    FileName path;
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    TextFile::LineEnds lineEnds = TextFile::LineEnds::CrLf;
    std::optional<FileIdentity> identity;
    TextFile::LineEndsChoice lineEndsChoice = TextFile::LineEndsChoice::AsRead;

    bool operator==(const FileTie&) const = default;
};

// The tie of the document in slot `s` now.
FileTie TieOf(short s);
// Ties the document in slot `s` to `tie`. Its caption becomes the tie's title, or "Document"
// and the slot number when the tie names no file, with the "*" kept on a modified document.
void Retie(short s, const FileTie& tie);

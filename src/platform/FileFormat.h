#pragma once

// What a document keeps of the file it was read from, so that it is saved the way it was read.
// Plain values, below the documents that hold them; the format itself is files/TextFile.h.
namespace TextFile {

// How a file's bytes are characters. Files that are valid UTF-8 (or begin with its mark) are
// UTF-8; any other file is Windows-1252, in which every byte is a character.
enum class Encoding { Utf8, Utf8WithMark, Windows1252 };
// The line ends a file was written with, before the reading rule: all CR LF, all LF, all lone CR,
// or more than one kind. A file with no line end at all counts as CR LF.
enum class LineEnds { CrLf, Lf, Cr, Mixed };

} // namespace TextFile

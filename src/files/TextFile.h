#pragma once

#include "files/FileIdentity.h"
#include "files/SafeWrite.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The editor's one file format: plain text whose line breaks load as CR LF.
namespace TextFile {

// How a file's bytes are characters. Files that are valid UTF-8 (or begin with its mark) are
// UTF-8; any other file is Windows-1252, in which every byte is a character.
enum class Encoding { Utf8, Utf8WithMark, Windows1252 };
// The line ends a file was written with, before the reading rule: all CR LF, all LF, all lone CR,
// or more than one kind. A file with no line end at all counts as CR LF.
enum class LineEnds { CrLf, Lf, Cr, Mixed };

struct ReadResult {
    bool ok = false;
    QString text;
    Encoding encoding = Encoding::Utf8;
    LineEnds lineEnds = LineEnds::CrLf;
    QString error; // the system's reason, when not ok
    // The file as it was when reading began, where the reader knows it.
    std::optional<FileIdentity> identity;
};

struct WriteResult {
    bool ok = false;
    bool cancelled = false; // stopped through the progress callback; the old file is unchanged
    QString error;
    // The encoding the file was written in: Windows-1252 text holding a character that it
    // cannot represent is written as UTF-8 instead.
    Encoding encoding = Encoding::Utf8;
    SafeWrite::WrittenFile written; // the file as written
};

// A text read piece by piece, so that a large document can be written without one string of it:
// its length, and a function that appends the characters [pos, pos + n) to `out`.
struct TextSource {
    qsizetype length = 0;
    std::function<void(QString& out, qsizetype pos, qsizetype n)> appendTo;
};

// A source over a string that outlives it.
TextSource SourceOf(QStringView text);

// The characters of a file's bytes, and their encoding.
ReadResult Decode(const QByteArray& bytes);
// The kind of line ends in a file's characters.
LineEnds DetectLineEnds(QStringView text);
// A loaded text: every line, ended at CR LF, a lone CR or the end, followed by CR LF.
QString ApplyLineRule(QStringView text);
// The bytes that save `text`: its characters followed by CR LF unless it already ends with
// CR LF. Fails (empty optional error set) when a character has no encoding at all.
struct Encoded {
    bool ok = false;
    QByteArray bytes;
    Encoding encoding = Encoding::Utf8;
};
Encoded Encode(QStringView text, Encoding preferred);

// Reads a whole file. Anything but a regular file (a folder, a FIFO, a device) and a file too
// large for the text control are refused without being read.
ReadResult Read(const QString& path, qsizetype maxCharacters);

// Writes `text` as Save writes it, so that the old file stays intact unless the whole new one is
// safely on disk (see SafeWrite). The text is encoded and written block by block.
WriteResult Write(const QString& path, const TextSource& text, Encoding preferred,
                  const SafeWrite::Progress& progress = {});
WriteResult Write(const QString& path, QStringView text, Encoding preferred);

} // namespace TextFile

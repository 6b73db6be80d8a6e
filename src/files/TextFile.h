#pragma once

#include "files/Encodings.h"
#include "files/SafeWrite.h"
#include "platform/FileFormat.h"
#include "platform/FileIdentity.h"
#include "textbox/LineIndex.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The editor's one file format: plain text whose line breaks load as CR LF.
namespace TextFile {

// Encoding and LineEnds, which a document keeps of its file, are in platform/FileFormat.h.

struct ReadResult {
    bool ok = false;
    QString text;
    // The line index of `text`, made while it was read, for the text control to take with it.
    TextControl::LineIndex lines;
    Encoding encoding = Encoding::Utf8;
    LineEnds lineEnds = LineEnds::CrLf;
    QString error; // the system's reason, when not ok
    bool cancelled = false; // the reading was stopped on request; nothing to tell
    // The file as it was when reading began, where the reader knows it.
    std::optional<FileIdentity> identity;
};

struct WriteResult {
    bool ok = false;
    bool cancelled = false; // stopped through the progress callback; the old file is unchanged
    QString error;
    // Saved, but the system could not confirm that the bytes reached the disk: its reason.
    QString unconfirmed;
    // The encoding the file was written in: text holding a character that the preferred
    // encoding cannot represent is written as UTF-8 instead.
    Encoding encoding = Encoding::Utf8;
    // The line ends of the bytes written, which differ from those read where the text had lone
    // CRs or a last line without a line end.
    LineEnds lineEnds = LineEnds::CrLf;
    FileIdentity written; // the file as written
};

// A character of a text that the file would not give back as it is, in an encoding converted by
// iconv (a decomposed form that reads back composed, a yen sign that reads back as a backslash).
struct ReadBackChange {
    qsizetype position = 0; // in the text
    QString written;        // the character, with the marks after it
    QString readBack;       // what the file gives back there; empty when nothing
};
// What Save does about such a character, asked before anything is written.
enum class ReadBackChoice { Utf8, Anyway, Cancel };
using ReadBackQuestion = std::function<ReadBackChoice(const ReadBackChange&)>;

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
// The loaded text of a file's bytes already in memory, exactly as Read gives it from the file:
// decoded, its line ends noted and the line rule applied. A file that starts with a UTF-16 mark
// is UTF-16; otherwise UTF-8, else Windows-1252, in one pass. With `encoding`, in that one:
// bytes that are no text in it, or that would not be written back the same, are refused with
// the reason.
ReadResult Load(QByteArrayView bytes, std::optional<Encoding> encoding = std::nullopt);
// The kind of line ends in a file's characters.
LineEnds DetectLineEnds(QStringView text);
// A loaded text: every line, ended at CR LF, a lone CR or the end, followed by CR LF; a text
// whose last character is LF (a file with LF line ends) is kept as it is.
QString ApplyLineRule(QStringView text);
// The bytes that save `text`: its characters followed by CR LF unless it already ends with
// a line end (CR LF, or the LF of a file with LF line ends). Fails when a character has no
// encoding at all.
struct Encoded {
    bool ok = false;
    QByteArray bytes;
    Encoding encoding = Encoding::Utf8;
};
Encoded Encode(QStringView text, Encoding preferred,
               LineEndsChoice ends = LineEndsChoice::AsRead);

struct ReadOptions {
    qsizetype maxCharacters = 0;
    // Read in this encoding rather than the one the bytes tell (see Load).
    std::optional<Encoding> encoding;
    // Bytes read at a time; progress is told and Cancel heard once per block.
    qsizetype blockSize = 256 * 1024;
    // The memory the text may take, in bytes; read from the system when not given.
    std::optional<qint64> memoryAvailable;
    // Told (done, total) in bytes after every block, from the reading thread; false stops.
    std::function<bool(qint64 done, qint64 total)> progress;
};

// Reads a whole file in one pass. Anything but a regular file (a folder, a FIFO, a device), a
// file too large for the text control and one whose text would not fit in the memory
// available are refused without being read.
ReadResult Read(const FileName& path, const ReadOptions& options);
ReadResult Read(const FileName& path, qsizetype maxCharacters);

// The bytes of memory that a file of `bytes` takes once loaded, line index included.
qint64 MemoryToLoad(qint64 bytes);

// Writes `text` as Save writes it, so that the old file stays intact unless the whole new one is
// safely on disk (see SafeWrite). The text is encoded and written block by block. When a
// character would not read back as it is, `ask` is asked first (without it, the text is written
// so anyway); Cancel gives a cancelled result, the file untouched.
WriteResult Write(const FileName& path, const TextSource& text, Encoding preferred,
                  LineEndsChoice ends = LineEndsChoice::AsRead,
                  const SafeWrite::Progress& progress = {}, const ReadBackQuestion& ask = {},
                  SafeWrite::OldFileHook* oldFile = nullptr);
WriteResult Write(const FileName& path, QStringView text, Encoding preferred,
                  LineEndsChoice ends = LineEndsChoice::AsRead);

} // namespace TextFile

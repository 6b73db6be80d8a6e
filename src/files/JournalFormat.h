#pragma once

#include "files/TextFile.h"
#include "platform/TextSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The recovery journal of one document: what it takes to give a document back exactly as it was
// after a crash.
//
// On disk: a header of text lines, each ended by LF, then the text's bytes, then an end line:
//   QUILLET-JOURNAL 1
//   path <file path, percent-encoded UTF-8; empty for an untitled document>
//   title <file title, percent-encoded UTF-8>
//   encoding utf-8 | utf-8-bom | windows-1252
//   line-ends crlf | lf | cr | mixed
//   slot <the document's slot number>
//   disk <device> <inode> <size> <modification time in ns> [<check value, hex>] | absent
//        (optional: the file as the document last read or wrote it, so that Save still notices
//        another program's change)
//   text utf-8 | utf-16le <length of the text in UTF-16 code units>
//   <the text's bytes>
//   LF QUILLET-JOURNAL-END LF
// The text is UTF-8 unless it holds a lone surrogate, which only UTF-16 keeps; a file cut short
// anywhere is refused.
namespace Journal {

struct Entry {
    QString filePath;
    QString fileTitle;
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    TextFile::LineEnds lineEnds = TextFile::LineEnds::CrLf;
    short slot = 0;
    Platform::TextSnapshot text;
    std::optional<FileIdentity> diskIdentity;
};

// Takes the next bytes of a journal; false stops the encoding.
using Sink = std::function<bool(QByteArrayView bytes)>;

// Gives the journal's bytes to `sink` in blocks of about a megabyte, so that no copy of the whole
// text is ever made; false when the sink stopped it.
bool Encode(const Entry& entry, const Sink& sink);
QByteArray Encode(const Entry& entry);

// The entry of a journal's bytes; nothing, with the reason in `error`, when they are not a whole
// journal.
std::optional<Entry> Decode(QByteArrayView bytes, QString* error);

} // namespace Journal

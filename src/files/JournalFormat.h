#pragma once

#include "files/TextFile.h"
#include "platform/FileIdentity.h"
#include "textbox/TextDifference.h"
#include "textbox/TextSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The recovery journal of one document: what it takes to give a document back exactly as it was
// after a crash. A base, written once, holds the document's file and its text; the edits made
// since are appended to it, so that typing costs what it types, not the length of the text.
//
// On disk: a header of text lines, each ended by LF, then the base text's bytes:
//   QUILLET-JOURNAL 2
//   path <the file's name as the system spells it, raw bytes percent-encoded; empty: untitled>
//   title <file title, percent-encoded UTF-8>
//   encoding <the name of the file's encoding, percent-encoded>
//   line-ends crlf | lf | cr | mixed
//   write-line-ends as-read | crlf | lf | cr   (optional: how Save writes them; as-read if absent)
//   slot <the document's slot number>
//   disk <device> <inode> <size> <modification time in ns> [<check value, hex>] | absent
//        (optional: the file as the document last read or wrote it, with the check value of its
//        bytes where known, so that Save still notices another program's change)
//   base utf-8 | utf-16le <length in UTF-16 code units> <length in bytes>
//   <the base text's bytes>
//   end-of-base <check value of everything before this line, 16 hex digits>
// then records, each checked with a value seeded by the base's, so that none can be taken for
// part of another journal:
//   edit <pos> <removed> utf-8 | utf-16le <inserted length in code units> <bytes> <check>
//   <the inserted text's bytes>
//   view <selection start> <selection length> <horizontal scroll> <vertical scroll> <check>
// where a record's check value covers its line up to the check value and its bytes. A record
// that is cut short or does not match its check value is where a write was cut off: it and
// whatever follows is not part of the journal. A text is UTF-8 unless it holds a lone surrogate,
// which only UTF-16 keeps.
namespace Journal {

// Where the document's caret and view were.
struct View {
    qsizetype selStart = 0;
    qsizetype selLength = 0;
    int scrollX = 0;
    int scrollY = 0;
    friend bool operator==(const View&, const View&) = default;
};

struct Entry {
    FileName filePath; // as the system gave it
    QString fileTitle;
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    TextFile::LineEnds lineEnds = TextFile::LineEnds::CrLf;
    TextFile::LineEndsChoice lineEndsChoice = TextFile::LineEndsChoice::AsRead;
    short slot = 0;
    TextControl::TextSnapshot text;
    std::optional<FileIdentity> diskIdentity;
    View view;

    // Everything but the text and the view: what a base holds once and records never change.
    bool sameDocument(const Entry& o) const;
};

// Takes the next bytes of a journal; false stops the encoding.
using Sink = std::function<bool(QByteArrayView bytes)>;

// What a base written says of itself.
struct BaseInfo {
    quint64 check = 0; // the seed of the records' check values
    qint64 textBytes = 0;
};

// Gives the base of `entry` to `sink` in blocks of about a megabyte, so that no copy of the whole
// text is ever made, followed by the record of its view; nothing when the sink stopped it.
std::optional<BaseInfo> EncodeBase(const Entry& entry, const Sink& sink);
// The records of an edit and of a view, in a journal whose base has the check value `seed`.
QByteArray EncodeEdit(const TextControl::TextEdit& edit, quint64 seed);
QByteArray EncodeView(const View& view, quint64 seed);
// A whole journal of `entry`: its base and view.
QByteArray Encode(const Entry& entry);

// The entry of a journal's bytes, its edits and latest view applied; nothing, with the reason in
// `error`, when they hold no whole base. `readTo` gets how many bytes from the start were read:
// fewer than all when a record is damaged or cut short, whose changes and any after it are lost.
std::optional<Entry> Decode(QByteArrayView bytes, QString* error, qsizetype* readTo = nullptr);

} // namespace Journal

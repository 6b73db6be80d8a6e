#pragma once

#include "files/TextFile.h"
#include "platform/FileName.h"

#include <QString>

#include <optional>

class Form1;

void mnuOpen_Click();
void mnuSave_Click();
void mnuSaveAs_Click();

// Before a save of `form` to its own file `path`: when another program changed or replaced the
// file since the document read or wrote it, asks whether to overwrite it (No the default). True
// when the save may go on; a file that is gone is written again without a question.
bool ConfirmOverwrite(Form1* form, const FileName& path);

// Writes the text of `form` to `path` as Save writes it. A failure, or a change of encoding
// that the user must know about, is told in a message; gives whether the file was written.
// `progress` is told of the bytes written and may cancel, which leaves the file as it was and
// gives false without a message.
bool WriteDocumentFile(Form1* form, const FileName& path, const SafeWrite::Progress& progress = {});

// Reads `path` as Open reads a file, off the event thread and with a progress dialog when it
// takes long. When it cannot be read, the user is told (`Cannot open "<path>": <reason>`) and
// nothing is given; nothing is given either when the user cancelled the reading. With
// `encoding`, the file is read in that one rather than the one its bytes tell.
std::optional<TextFile::ReadResult>
ReadDocumentFile(const FileName& path, std::optional<TextFile::Encoding> encoding = std::nullopt);
// Puts a file's text, read whole beforehand, into the document of slot `a` as Open does: the
// caption becomes `fileTitle`, the text is assigned without marking the document, and the
// document is tied to `fileName`.
void PutFileIntoDocument(short a, const FileName& fileName, const QString& fileTitle,
                         const TextFile::ReadResult& file);
// The same, taking the text over without a copy.
void PutFileIntoDocument(short a, const FileName& fileName, const QString& fileTitle,
                         TextFile::ReadResult&& file);

// The save of the close prompt's Yes, always of `form`'s own text (Close All and Exit close
// windows that are not active): to its file, or to the one the save dialog picks. False when the
// text was not saved (failed, or no file chosen) and the window must stay open.
bool SaveBeforeClosing(Form1& form);

// Shows the main window's shared file dialog, set up for text files, as an open or a save
// dialog; false when no file was chosen. The choice is in CommonDialog1's FileName and FileTitle.
bool ShowTextFileDialog(bool save);

#pragma once

#include <QString>

class Form1;

void mnuOpen_Click();
void mnuSave_Click();
void mnuSaveAs_Click();

// Writes the text of `form` to `path` as Save writes it. A failure, or a change of encoding
// that the user must know about, is told in a message; gives whether the file was written.
bool WriteDocumentFile(Form1* form, const QString& path);

// Shows the main window's shared file dialog, set up for text files, as an open or a save
// dialog; false when no file was chosen. The choice is in CommonDialog1's FileName and FileTitle.
bool ShowTextFileDialog(bool save);

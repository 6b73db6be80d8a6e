#pragma once

#include "documents/UndoSteps.h"
#include "platform/Dialogs.h"
#include "platform/FileFormat.h"
#include "platform/FileIdentity.h"

#include <QMdiSubWindow>

class DiskChangeBar;
class QMdiArea;

namespace TextControl {
class TextBox;
}

// A document window: one text area filling the window.
class Form1 : public QMdiSubWindow {
    Q_OBJECT

public:
    // Adds the window to `area`, which owns it.
    explicit Form1(QMdiArea* area);

    // The slot number in decimal, set once when the window is created.
    QString Tag;
    TextControl::TextBox* Text1;
    // How the document's file is encoded, so that it is saved the way it was read.
    TextFile::Encoding Encoding = TextFile::Encoding::Utf8;
    // The line ends of the file as it was read, or saved under As Read (CR LF for a new
    // document): what As Read writes (files/LineEndsRule.h).
    TextFile::LineEnds LineEnds = TextFile::LineEnds::CrLf;
    // How Save writes the line breaks: as read, or all of one kind.
    TextFile::LineEndsChoice LineEndsChoice = TextFile::LineEndsChoice::AsRead;
    // The file as this document last read or wrote it, to tell another program's change.
    std::optional<FileIdentity> DiskIdentity;
    // The file that Undo gives back with the slot's UndoText: the one whose text Open replaced.
    std::optional<FileTie> UndoTie;
    // Whether the slot's UndoText held unsaved changes; false while its file holds that text,
    // so that Undo to it leaves no "*".
    bool UndoModified = true;
    // What the latest Undo replaced, for Redo; any other change of the text drops it.
    std::optional<RedoStep> Redo;

    // Across the top, hidden until the file changes on disk.
    DiskChangeBar* DiskBar;

    short slot() const { return Tag.toShort(); }
    // Makes this the active document window, restored if it was minimized: before a question
    // about it, or when it is asked to open again.
    void bringToFront();
    // The close path's question about unsaved changes ("Do you wish to save?", Yes, No,
    // Cancel), asked with this window in front.
    Platform::MessageAnswer askToSave();

protected:
    void closeEvent(QCloseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void retellFocus();
    void Text1_Change();
    // A middle click pastes the X11 selection where it was clicked, as Paste does.
    void Text1_PrimaryPaste(qsizetype pos);
    // The close path; sets `cancel` to keep the window open.
    void Form_Unload(bool& cancel);

    bool m_unloaded = false; // the slot is freed once, however often close is asked
};

/*
 * Shows the kept versions of the active document's file in a modal dialog and opens the chosen one
 * as a document of its own. The dialog gets a snapshot of the text on screen, so unsaved edits
 * count in its comparison. Its choice is read after it closes and handed to OpenVersion, which
 * makes the window first and fills it only once the file has been read.
 */
#include "files/VersionsCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/FileCommands.h"
#include "files/VersionKeeping.h"
#include "files/VersionsDialog.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

using namespace Qt::StringLiterals;
using namespace Module1;

void mnuVersions_Click() {
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    Form1* form = Documents[a];
    QString title = DocFileTitle[a];
    if (DocFilePath[a].isEmpty()) {
        title = form->windowTitle();
        // A modified document's window title starts with a one-character mark, which the message
        // leaves out.
        if (Modified[a])
            title.remove(0, 1);
        MainForm->dialogs().messageBox(
            MainForm, u"\"%1\" has no earlier versions: it has not been saved yet."_s.arg(title),
            Platform::MessageButtons::Ok);
        return;
    }
    VersionKeeping::Of(*MainForm).waitForDone(); // the last save's version is listed too
    const QList<FileVersions::Version> versions =
        FileVersions::List(FileVersions::CanonicalOf(DocFilePath[a]));
    if (versions.isEmpty()) {
        const QString why =
            FileVersions::Enabled()
                ? u"No earlier version of \"%1\" is kept yet: each save keeps one."_s.arg(title)
                : u"No earlier version of \"%1\" is kept: keeping them is turned off in \"%2\"."_s
                      .arg(title, FileVersions::SettingPath());
        MainForm->dialogs().messageBox(MainForm, why, Platform::MessageButtons::Ok);
        return;
    }
    VersionsDialog dialog(title, versions, form->Text1->Snapshot(), MainForm);
    MainForm->dialogs().showModal(dialog);
    if (const std::optional<FileVersions::Version> chosen = dialog.chosen())
        OpenVersion(*chosen, title);
}

void OpenVersion(const FileVersions::Version& version, const QString& fileTitle) {
    if (!MainForm)
        return;
    CreateDocument();
    // Copied before the read below, so that the slot stays known even if NewDocIndex changes
    // meanwhile.
    const short s = NewDocIndex;
    if (s < 1)
        return; // every slot taken: New said so
    // Goes null if the window is destroyed during the read; the check after the read depends on
    // that.
    QPointer<Form1> form = Documents[s];
    std::optional<TextFile::ReadResult> r = ReadDocumentFile(version.path);
    if (!form)
        return;
    if (!r) {
        form->close(); // told why, or cancelled: the empty window goes again
        return;
    }
    const TextControl::TextBox::OneNotice heardOnce(form->Text1);
    LoadingText = true;
    // Only the text and its lines are moved out of the result; its encoding and line ends are
    // still read below.
    form->Text1->SetText(std::move(r->text), std::move(r->lines));
    LoadingText = false;
    form->Encoding = r->encoding;
    form->LineEnds = r->lineEnds;
    form->LineEndsChoice = TextFile::LineEndsChoice::AsRead;
    MainForm->showStatusMessage(
        u"Version of %1, %2"_s.arg(fileTitle, VersionsDialog::TimeText(version.time)));
}

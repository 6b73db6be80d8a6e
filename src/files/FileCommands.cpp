#include "files/FileCommands.h"

#include "documents/DiskChangeBar.h"
#include "documents/FileTie.h"
#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/LineEndsRule.h"
#include "files/RecentFiles.h"
#include "files/StaleTemporaries.h"
#include "files/TextFile.h"
#include "files/VersionKeeping.h"
#include "platform/CommonDialog.h"
#include "platform/Dialogs.h"
#include "platform/FileIdentity.h"
#include "platform/Progress.h"
#include "textbox/TextBox.h"

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

void tell(const QString& text) {
    if (MainForm)
        MainForm->dialogs().messageBox(MainForm, text, Platform::MessageButtons::Ok);
}

void ClearModified(short a) {
    if (!Modified[a])
        return;
    Modified[a] = false;
    Form1* form = Documents[a];
    form->setWindowTitle(form->windowTitle().mid(1));
}

// The code points of `text`, as "U+0041 U+0323".
QString codePoints(const QString& text) {
    QStringList points;
    for (const char32_t c : text.toUcs4())
        points.append(u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0')).toUpper());
    return points.join(u' ');
}

// Asks what to do about a character of `form` that its encoding would not read back as it is;
// on Cancel the character is selected, to be seen and mended.
TextFile::ReadBackChoice askAboutReadBack(Form1* form, const FileName& path,
                                          const TextFile::ReadBackChange& change) {
    const QString encoding = TextFile::LabelOf(form->Encoding);
    const qsizetype line = form->Text1->buffer().lineOf(change.position) + 1;
    const QString back = change.readBack.isEmpty()
                             ? u"would be left out"_s
                             : u"would read back as \"%1\" (%2)"_s.arg(change.readBack,
                                                                        codePoints(change.readBack));
    const QString text =
        u"\"%1\" would not read back as it is in %2: \"%3\" (%4) on line %5 %6.\n\n"
        u"Save it as UTF-8 instead? No saves it in %2 anyway."_s.arg(
            path.path(), encoding, change.written, codePoints(change.written),
            QString::number(line), back);
    switch (MainForm->dialogs().messageBox(MainForm, text, Platform::MessageButtons::YesNoCancel)) {
    case Platform::MessageAnswer::Yes:
        return TextFile::ReadBackChoice::Utf8;
    case Platform::MessageAnswer::No:
        return TextFile::ReadBackChoice::Anyway;
    default:
        if (form) {
            form->Text1->SetSelStart(change.position);
            form->Text1->SetSelLength(change.written.size());
        }
        return TextFile::ReadBackChoice::Cancel;
    }
}

} // namespace

bool ShowTextFileDialog(bool save) {
    Platform::CommonDialog& d = MainForm->commonDialog();
    d.Filter = u"Text Files (*.TXT)|*.txt|All Files (*.*)|*.*"_s;
    d.Flags = Platform::CommonDialog::HideReadOnly;
    return save ? d.ShowSave() : d.ShowOpen();
}

bool SaveBeforeClosing(Form1& form) {
    const short s = form.slot();
    if (!DocFileTitle[s].isEmpty())
        return ConfirmOverwrite(&form, DocFilePath[s]) && WriteDocumentFile(&form, DocFilePath[s]);
    if (!ShowTextFileDialog(true))
        return false; // no file chosen: the close stops as at Cancel, the text is not lost
    return WriteDocumentFile(&form, FileName::fromPath(MainForm->commonDialog().FileName));
}

bool ConfirmOverwrite(Form1* form, const FileName& path) {
    if (!ChangedSince(form->DiskIdentity, path))
        return true;
    if (!MainForm)
        return false;
    return MainForm->dialogs().question(
               MainForm, u"Quillet2"_s,
               u"\"%1\" was changed by another program since it was opened or saved. "
               u"Overwrite it?"_s.arg(path.path()),
               Platform::MessageAnswer::No) == Platform::MessageAnswer::Yes;
}

bool WriteDocumentFile(Form1* form, const FileName& path, const SafeWrite::Progress& progress) {
    const std::optional<FileIdentity> before = FileIdentity::Of(path);
    // Straight from the text control's pieces: no copy of the whole text is made.
    const TextControl::TextBuffer& buffer = form->Text1->buffer();
    const TextFile::TextSource source{
        buffer.length(),
        [&buffer](QString& out, qsizetype pos, qsizetype n) { buffer.appendTo(out, pos, n); }};
    // A long save shows its progress and can be cancelled, leaving the old file as it was.
    std::optional<Platform::ProgressSteps> steps;
    SafeWrite::Progress told = progress;
    if (!told && MainForm) {
        steps.emplace(MainForm->dialogs(), MainForm,
                      u"Saving \"%1\"\u2026"_s.arg(path.fileName()));
        told = [&steps](qint64 done, qint64 total) { return steps->next(done, total); };
    }
    // A character that would not read back as it is is asked about before anything is written.
    bool choseUtf8 = false;
    TextFile::ReadBackQuestion ask;
    if (MainForm)
        ask = [&](const TextFile::ReadBackChange& change) {
            const TextFile::ReadBackChoice choice = askAboutReadBack(form, path, change);
            choseUtf8 = choice == TextFile::ReadBackChoice::Utf8;
            return choice;
        };
    // The file's bytes before the save are kept as its newest earlier version.
    std::optional<VersionKeeper> keeper;
    if (MainForm && FileVersions::Enabled())
        keeper.emplace(path);
    const TextFile::WriteResult w =
        TextFile::Write(path, source, form->Encoding,
                        TextFile::WrittenLineEnds(form->LineEnds, form->LineEndsChoice), told, ask,
                        keeper ? &*keeper : nullptr);
    if (keeper && w.ok)
        VersionKeeping::Of(*MainForm).run(keeper->rest());
    if (w.cancelled)
        return false; // the user's own choice: the file is as it was, nothing to tell
    if (!w.ok) {
        tell(u"Cannot save \"%1\": %2"_s.arg(path.path(), w.error));
        return false;
    }
    // Our own write is no other program's change, also for other documents that were in step
    // with the file.
    const FileIdentity after = w.written;
    for (short s = 1; s <= MaxDocuments; ++s) {
        Form1* other = Documents[s];
        if (other && other != form && before && other->DiskIdentity &&
            other->DiskIdentity->sameStat(*before))
            other->DiskIdentity = after;
    }
    form->DiskIdentity = after;
    // The bytes are in the file, only their way to the disk is in doubt: the save counts as done.
    if (!w.unconfirmed.isEmpty())
        tell(u"\"%1\" was saved, but the system could not confirm that it reached the disk: %2"_s
                 .arg(path.path(), w.unconfirmed));
    // Undo and Redo that tie the text to this same file must know it as now written.
    for (std::optional<FileTie>* tie : {&form->UndoTie, form->Redo ? &form->Redo->tie : nullptr})
        if (tie && *tie && (*tie)->path == path)
            (*tie)->identity = after;
    // The file no longer holds what Redo would put back, if it was this file's text.
    if (form->Redo && (!form->Redo->tie || form->Redo->tie->path == path))
        form->Redo->modified = true;
    // The file holds what Undo would put back, if it was this file's text, only when that is
    // the text just written.
    if (!form->UndoTie || form->UndoTie->path == path)
        form->UndoModified = !buffer.equals(UndoText[form->slot()]);
    form->DiskBar->hide(); // the file is what this document wrote
    if (w.encoding != form->Encoding && !choseUtf8)
        tell(u"\"%1\" was saved as UTF-8, because the text holds characters that "
             u"%2 cannot store."_s.arg(path.path(), TextFile::LabelOf(form->Encoding)));
    form->Encoding = w.encoding;
    // As read, the file now has the line ends written. A chosen kind leaves those read, so that
    // choosing As Read again goes back to them.
    if (form->LineEndsChoice == TextFile::LineEndsChoice::AsRead)
        form->LineEnds = w.lineEnds;
    RecentFiles::Add(path);
    return true;
}

std::optional<TextFile::ReadResult> ReadDocumentFile(const FileName& path,
                                                     std::optional<TextFile::Encoding> encoding) {
    TextFile::ReadOptions options;
    options.maxCharacters = TextControl::TextBox::MaxLength;
    options.encoding = encoding;
    const auto read = [&](Platform::ProgressSink& sink) {
        options.progress = [&sink](qint64 done, qint64 total) { return sink.report(done, total); };
        return TextFile::Read(path, options);
    };
    std::optional<TextFile::ReadResult> r;
    if (MainForm) {
        // Off the event thread, so that the windows keep painting and Cancel is heard.
        r = Platform::RunWithProgress<TextFile::ReadResult>(
            MainForm->dialogs(), MainForm,
            u"Opening \"%1\"\u2026"_s.arg(path.fileName()), read);
    } else {
        r = TextFile::Read(path, options);
    }
    if (!r || r->cancelled)
        return std::nullopt; // cancelled: nothing changes, nothing to tell
    if (!r->ok) {
        tell(u"Cannot open \"%1\": %2"_s.arg(path.path(), r->error));
        return std::nullopt;
    }
    return r;
}

void PutFileIntoDocument(short a, const FileName& fileName, const QString& fileTitle,
                         const TextFile::ReadResult& r) {
    PutFileIntoDocument(a, fileName, fileTitle, TextFile::ReadResult(r));
}

void PutFileIntoDocument(short a, const FileName& fileName, const QString& fileTitle,
                         TextFile::ReadResult&& r) {
    Form1* form = Documents[a];
    // Emptied, then filled: told to assistive tools as the one change it makes, none when the
    // file holds the same text (a Reload of an unchanged file).
    const TextControl::TextBox::OneNotice heardOnce(form->Text1);
    form->setWindowTitle(fileTitle);
    Modified[a] = false;
    LoadingText = true;
    form->Text1->SetText(QString());
    LoadingText = true;
    form->Text1->SetText(std::move(r.text), std::move(r.lines));
    // An assignment that changed nothing left the flag set; the next edit must still mark.
    LoadingText = false;
    DocFileTitle[a] = fileTitle;
    DocFilePath[a] = fileName;
    form->Encoding = r.encoding;
    form->LineEnds = r.lineEnds;
    // A file is saved with its own line ends: a choice made for the text it replaces is gone.
    form->LineEndsChoice = TextFile::LineEndsChoice::AsRead;
    form->DiskIdentity = r.identity;
    // What killed saves of this file left beside it (beside the file a link leads to).
    const FileName target = fileName.canonical();
    StaleTemporaries::Remove(target.isEmpty() ? fileName : target);
}

namespace {

// Save As on the active document, asking for the name first; false when nothing was written.
bool saveActiveAs() {
    if (!MainForm || !ShowTextFileDialog(true))
        return false;
    // Taken as the dialog gives it: the dialog shows names as text only.
    const FileName fileName = FileName::fromPath(MainForm->commonDialog().FileName);
    const QString fileTitle = MainForm->commonDialog().FileTitle;
    const short a = ActiveDocIndex();
    if (a < 1 || !WriteDocumentFile(Documents[a], fileName))
        return false;
    ClearModified(a);
    Documents[a]->setWindowTitle(fileTitle);
    DocFileTitle[a] = fileTitle;
    DocFilePath[a] = fileName;
    return true;
}

// Save on the active document; false when its text was not written (failed or cancelled).
bool saveActive() {
    const short a = ActiveDocIndex();
    if (a < 1)
        return false;
    if (DocFilePath[a].isEmpty())
        return saveActiveAs();
    if (!ConfirmOverwrite(Documents[a], DocFilePath[a]) ||
        !WriteDocumentFile(Documents[a], DocFilePath[a]))
        return false;
    ClearModified(a);
    return true;
}

} // namespace

void mnuOpen_Click() {
    TakeUndoSnapshot();
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    // Unsaved changes are offered for saving before anything can replace them.
    if (Modified[a]) {
        const auto answer = Documents[a]->askToSave();
        if (answer == Platform::MessageAnswer::Cancel ||
            (answer == Platform::MessageAnswer::Yes && !saveActive()))
            return;
    }
    if (!ShowTextFileDialog(false))
        return;
    const FileName fileName = FileName::fromPath(MainForm->commonDialog().FileName);
    const QString fileTitle = MainForm->commonDialog().FileTitle;
    // The whole file is read before anything in the document changes.
    std::optional<TextFile::ReadResult> r = ReadDocumentFile(fileName);
    if (!r || !Documents[a])
        return;
    FileTie before = TieOf(a);
    PutFileIntoDocument(a, fileName, fileTitle, std::move(*r));
    Documents[a]->UndoTie = std::move(before); // Undo gives the text back to its own file
    RecentFiles::Add(fileName);
}

void mnuSave_Click() {
    saveActive();
}

void mnuSaveAs_Click() {
    saveActiveAs();
}

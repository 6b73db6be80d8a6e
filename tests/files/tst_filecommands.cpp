/*
 * Runs the Open, Save, Save As, Undo and Redo commands on a complete application and checks what
 * they leave in the editor and on disk. Each test builds its own AppFixture, queues the answers to
 * the dialogs it expects in the order they will come up, and then runs a command by its menu name.
 * The results are read from the text and caption of the document window, from arrays indexed by
 * document number such as Modified, UndoText and DocFilePath, and from the bytes of the file.
 * Because the answers are queued in advance, the order of the expect calls is itself part of what
 * a test states.
 */
#include "files/FileCommands.h"
#include "platform/FileIdentity.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {
// Compared character by character, including the two spaces between the sentences.
const QString SavePrompt = u"This Document has been changed.  Do you wish to save?"_s;
}

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The temporary directory lives as long as this object, so files written by
// one test are still there for the next; tests write their input afresh or use names of their own.
class TestFileCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Only builds the name; nothing is created. openFailureIsToldAndChangesNothing relies on that,
    // so no other test may write "missing.txt".
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    // The input mixes a lone CR, a CRLF and a last line with no end. All three lines come out
    // ending in CRLF, and this normalising must not count as an edit.
    void openLoadsWithLineRuleAndNoMark() {
        AppFixture app;
        const QString file = path("notes.txt");
        QVERIFY(TestFiles::write(file, "one\rtwo\r\nthree"));
        // Makes the document modified, so that Open has to ask, and gives the undo snapshot a text
        // that can be told from the file's.
        QTest::keyClicks(app.text(1), u"before"_s);
        app.dialogs.expectMessage(Platform::MessageAnswer::No); // open over the unsaved text
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        // The save question came up first, so the last dialog shown is the one for the file name.
        const auto& shown = app.dialogs.shown().back();
        QCOMPARE(shown.fileKind, Platform::FileDialogKind::Open);
        // The dialog lets a name through that has no file; Open itself then has to report the
        // failure, as openFailureIsToldAndChangesNothing checks.
        QVERIFY(!shown.mustExist);
        QCOMPARE(shown.nameFilters,
                 QStringList({u"Text Files (*.txt *.TXT)"_s, u"All Files (*)"_s}));
        QCOMPARE(app.text(1)->Text(), u"one\r\ntwo\r\nthree\r\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"notes.txt"_s);
        QVERIFY(!Modified[1]);
        QCOMPARE(DocFileTitle[1], u"notes.txt"_s);
        QCOMPARE(DocFilePath[1].path(), file);
        QCOMPARE(UndoText[1], u"before"_s); // Undo brings back what Open replaced
        // Loading must leave change tracking working: the first key after it brings the "*" back.
        QTest::keyClicks(app.text(1), u"x"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*notes.txt"_s);
    }

    // The snapshot is taken before the name is asked for, so a cancelled dialog still leaves
    // UndoText holding the current text, while text, caption and path stay as they were.
    void openCancelledOnlyRetakesTheSnapshot() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"text"_s);
        app.dialogs.expectMessage(Platform::MessageAnswer::No);
        app.dialogs.expectFile(std::nullopt);
        app.run("mnuOpen");
        QCOMPARE(app.text(1)->Text(), u"text"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        QCOMPARE(UndoText[1], u"text"_s);
        QVERIFY(UndoGuard && DocFilePath[1].isEmpty());
    }

    void openFailureIsToldAndChangesNothing() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"keep"_s);
        const QString missing = path("missing.txt");
        app.dialogs.expectMessage(Platform::MessageAnswer::No);
        app.dialogs.expectFile(missing);
        // Takes the error message, which can only come after the name has been chosen.
        app.dialogs.expectMessage();
        app.run("mnuOpen");
        QCOMPARE(app.dialogs.messages(),
                 QStringList({SavePrompt,
                              u"Cannot open \"%1\": No such file or directory"_s.arg(missing)}));
        QCOMPARE(app.text(1)->Text(), u"keep"_s);
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
    }

    // Open over unsaved changes asks the close prompt's question first. Only a save that wrote
    // the text, or No, lets the Open go on; the undo snapshot is retaken whatever the answer.
    void openAsksBeforeReplacingUnsavedText_data() {
        QTest::addColumn<bool>("named");       // the document has a file of its own
        // Held as an int and turned back into a MessageAnswer in the test.
        QTest::addColumn<int>("answer");       // to "Do you wish to save?"
        QTest::addColumn<QString>("saveName"); // for the name dialog: "" cancels it
        QTest::addColumn<bool>("opens");
        const int yes = int(MessageAnswer::Yes), no = int(MessageAnswer::No),
                  cancel = int(MessageAnswer::Cancel);
        QTest::newRow("No: opens over it") << false << no << QString() << true;
        QTest::newRow("Cancel: nothing changes") << false << cancel << QString() << false;
        // No name is given here because a document with a file of its own is saved to it without a
        // name dialog.
        QTest::newRow("Yes, named: saved, then opened") << true << yes << QString() << true;
        QTest::newRow("Yes, a name given: saved, then opened")
            << false << yes << u"saved.txt"_s << true;
        QTest::newRow("Yes, name dialog cancelled: stops") << false << yes << QString() << false;
        // The write fails because the folder does not exist. The test knows this row by the slash
        // in its name, so a row whose save should succeed must not use one.
        QTest::newRow("Yes, the save fails: stops")
            << false << yes << u"no-such-folder/x.txt"_s << false;
    }
    void openAsksBeforeReplacingUnsavedText() {
        QFETCH(bool, named);
        QFETCH(int, answer);
        QFETCH(QString, saveName);
        QFETCH(bool, opens);
        AppFixture app;
        const QString mine = path("mine.txt"), other = path("other.txt");
        QVERIFY(TestFiles::write(mine, "mine\r\n") && TestFiles::write(other, "other\r\n"));
        // The new document is still unmodified, so this first Open brings up the file dialog
        // alone.
        if (named) {
            app.dialogs.expectFile(mine);
            app.run("mnuOpen");
        }
        // The cursor is at the start after a load, so a named document becomes "draft mine" and an
        // untitled one holds just "draft ".
        QTest::keyClicks(app.text(1), u"draft "_s);
        const QString draft = app.text(1)->Text();
        const QString caption = app.doc(1)->windowTitle();
        const QString ownPath = DocFilePath[1].path();

        const auto given = MessageAnswer(answer);
        // From here the answers are queued in the order the command needs them: the save question,
        // the name to save under, the failure message, and last the file to open.
        app.dialogs.expectMessage(given);
        const QString saveTo = saveName.isEmpty() ? QString() : dir.filePath(saveName);
        // An empty saveName stands for a cancelled dialog, which is passed on as nullopt.
        if (given == MessageAnswer::Yes && !named)
            app.dialogs.expectFile(saveTo.isEmpty() ? std::nullopt : std::optional(saveTo));
        const bool saveFails = saveName.contains(u'/');
        if (saveFails)
            app.dialogs.expectMessage(); // the failure, told
        if (opens)
            app.dialogs.expectFile(other);
        app.run("mnuOpen");

        const auto& shown = app.dialogs.shown();
        // Looks for the first message rather than the last dialog: a named document has an earlier
        // file dialog from its first Open, and a failed save shows a second message after the
        // question.
        const auto asked = std::find_if(shown.begin(), shown.end(), [](const auto& d) {
            return d.kind == ScriptedDialogs::Kind::Message;
        });
        QVERIFY(asked != shown.end());
        QCOMPARE(asked->text, SavePrompt);
        QCOMPARE(asked->buttons, Platform::MessageButtons::YesNoCancel);
        QCOMPARE(UndoText[1], draft); // the snapshot comes first, whatever the answer
        // Only Yes on a named document may write mine.txt; every other row must leave its bytes
        // alone.
        if (given == MessageAnswer::Yes && named)
            QCOMPARE(TestFiles::read(mine), QByteArray("draft mine\r\n"));
        else
            QCOMPARE(TestFiles::read(mine), QByteArray("mine\r\n"));
        // The text "draft " has no line end, and the save adds one in the file.
        if (given == MessageAnswer::Yes && !saveTo.isEmpty() && !saveFails)
            QCOMPARE(TestFiles::read(saveTo), QByteArray("draft \r\n"));
        if (opens) {
            QCOMPARE(app.text(1)->Text(), u"other\r\n"_s);
            QCOMPARE(DocFilePath[1].path(), other);
            QVERIFY(!Modified[1]);
        } else {
            // When Open stops, the document must keep its text, caption, path and mark, even after
            // a save that was tried and failed.
            QCOMPARE(app.text(1)->Text(), draft);
            QCOMPARE(app.doc(1)->windowTitle(), caption);
            QCOMPARE(DocFilePath[1].path(), ownPath);
            QVERIFY(Modified[1]);
        }
    }

    // Undo after Open gives the text back to the file it came from, with that file's encoding,
    // line ends and identity, so that Save writes that file and asks nothing; Redo takes the
    // opened file up again.
    void undoAfterOpenGivesBackTheFile() {
        AppFixture app;
        const QString mine = path("legacy-lf.txt"), other = path("other.txt");
        // The byte E9 followed by a line feed is not valid UTF-8, so the file is taken as
        // Windows-1252, and its bare line feeds make it an LF file. The other file differs in
        // both, so that a property left over from the wrong file shows up.
        QVERIFY(TestFiles::write(mine, "caf\xE9\nline\n") && TestFiles::write(other, "other\r\n"));
        app.dialogs.expectFile(mine);
        app.run("mnuOpen");
        // A copy, since the next Open gives the document the identity of another file.
        const std::optional<FileIdentity> mineIdentity = app.doc(1)->DiskIdentity;
        QVERIFY(mineIdentity);
        QCOMPARE(app.doc(1)->LineEnds, TextFile::LineEnds::Lf);
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Windows1252);
        // Puts the "+" on a line of its own after the last line end.
        app.text(1)->SetSelStart(app.text(1)->length());
        QTest::keyClicks(app.text(1), u"+"_s);
        const QString edited = app.text(1)->Text();

        // No leaves the "+" unsaved, which is why the text must come back marked as modified after
        // Undo.
        app.dialogs.expectMessage(MessageAnswer::No);
        app.dialogs.expectFile(other);
        app.run("mnuOpen");
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Utf8);

        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), edited);
        QCOMPARE(DocFilePath[1].path(), mine);
        QCOMPARE(DocFileTitle[1], u"legacy-lf.txt"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*legacy-lf.txt"_s);
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Windows1252);
        QCOMPARE(app.doc(1)->LineEnds, TextFile::LineEnds::Lf);
        QVERIFY(app.doc(1)->DiskIdentity == mineIdentity);
        QVERIFY(Modified[1]);

        app.run("mnuRedo"); // the opened file's text again, as it was read: no "*"
        QCOMPARE(app.text(1)->Text(), u"other\r\n"_s);
        QCOMPARE(DocFilePath[1].path(), other);
        QCOMPARE(app.doc(1)->windowTitle(), u"other.txt"_s);
        QVERIFY(!Modified[1]);
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Utf8);

        app.run("mnuUndo"); // undoes again, file and all
        QCOMPARE(DocFilePath[1].path(), mine);
        app.run("mnuSave"); // no "changed by another program": the identity came back too
        // The é goes back as the single byte E9, the line ends stay LF, and the "+" line, which
        // had no end in the editor, gets one.
        QCOMPARE(TestFiles::read(mine), QByteArray("caf\xE9\nline\n+\n")); // an LF file ends with LF
        QCOMPARE(TestFiles::read(other), QByteArray("other\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"legacy-lf.txt"_s);
        QVERIFY(!Modified[1]);
    }

    // Undo and Redo leave the "*" off exactly when the text they put back is what the file
    // holds, whatever Saves came between.
    void undoAndRedoMarkOnlyWhatTheFileDoesNotHold_data() {
        // "type" adds an "x" at the end; any other step is a menu command named without its "mnu"
        // prefix.
        QTest::addColumn<QStringList>("steps"); // after a snapshot of the text as read
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("modified");
        // The "x" follows the last line end, so the typed text ends without one.
        const QString read = u"original\r\n"_s, typed = u"original\r\nx"_s;
        QTest::newRow("type, undo") << QStringList{u"type"_s, u"Undo"_s} << read << false;
        QTest::newRow("type, undo, redo") << QStringList{u"type"_s, u"Undo"_s, u"Redo"_s}
                                          << typed << true;
        // Save writes the text as read, so Redo moves away from the file's content and the last
        // Undo returns to it.
        QTest::newRow("type, undo, save, redo, undo")
            << QStringList{u"type"_s, u"Undo"_s, u"Save"_s, u"Redo"_s, u"Undo"_s} << read
            << false;
        // Here Save puts the "x" into the file, so Undo brings back a text the file no longer
        // holds, and the mark must appear although this is the text first opened.
        QTest::newRow("type, save, undo")
            << QStringList{u"type"_s, u"Save"_s, u"Undo"_s} << read << true;
        QTest::newRow("type, save, undo, redo")
            << QStringList{u"type"_s, u"Save"_s, u"Undo"_s, u"Redo"_s} << typed << false;
        // The second Save writes the original text back over the "x", so the same text that was
        // marked in "type, save, undo" is now unmarked.
        QTest::newRow("type, save, undo, save, redo, undo")
            << QStringList{u"type"_s, u"Save"_s, u"Undo"_s, u"Save"_s, u"Redo"_s, u"Undo"_s}
            << read << false;
    }
    void undoAndRedoMarkOnlyWhatTheFileDoesNotHold() {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(bool, modified);
        AppFixture app;
        const QString file = path("undone.txt");
        QVERIFY(TestFiles::write(file, "original\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.run("mnuDelete"); // nothing selected: only the snapshot of the text as read
        for (const QString& step : steps) {
            if (step == u"type") {
                app.text(1)->SetSelStart(app.text(1)->length());
                QTest::keyClicks(app.text(1), u"x"_s);
            } else {
                // "Save" becomes "mnuSave". The temporary byte array lives until the end of the
                // full expression, so the pointer stays valid while the command runs.
                app.run(("mnu" + step.toLatin1()).constData());
            }
        }
        // Only the first Open had an answer queued; the steps have to get by without dialogs.
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.text(1)->Text(), text);
        QCOMPARE(Modified[1], modified);
        QCOMPARE(app.doc(1)->windowTitle(), modified ? u"*undone.txt"_s : u"undone.txt"_s);
        // "*" exactly when the file holds other bytes than a Save of this text would write.
        QCOMPARE(modified,
                 TestFiles::read(file) != TextFile::Encode(text, TextFile::Encoding::Utf8).bytes);
    }

    // The text is empty before and after the load, so nothing in it changes. LoadingText must be
    // cleared all the same, and the next key must count as an edit.
    void emptyFileIntoEmptyDocumentStillMarksTheNextEdit() {
        AppFixture app;
        const QString file = path("empty.txt");
        QVERIFY(TestFiles::write(file, QByteArray()));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QVERIFY(!LoadingText);
        QTest::keyClicks(app.text(1), u"a"_s);
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*empty.txt"_s);
    }

    void saveWritesWithoutGrowing() {
        AppFixture app;
        const QString file = path("cycle.txt");
        QVERIFY(TestFiles::write(file, "a\r\nb\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.run("mnuSave"); // not modified: still written, caption unchanged
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("a\r\nb\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"cycle.txt"_s);
        // Moves to the empty line after "b", so that "c" becomes a third line.
        QTest::keyClick(app.text(1), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(app.text(1), u"c"_s);
        app.run("mnuSave");
        // The added line end comes only where the last line lacks one: "c" gets it, while the two
        // saves before added nothing to "b".
        QCOMPARE(TestFiles::read(file), QByteArray("a\r\nb\r\nc\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"cycle.txt"_s);
        QVERIFY(!Modified[1]);
    }

    void saveOfUntitledIsSaveAs() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"draft"_s);
        // The name dialog is cancelled, so the document must stay modified and untitled, and the
        // second Save must ask for a name again.
        app.dialogs.expectFile(std::nullopt);
        app.run("mnuSave");
        QCOMPARE(app.dialogs.shown().back().fileKind, Platform::FileDialogKind::Save);
        QVERIFY(!app.dialogs.shown().back().confirmOverwrite);
        QVERIFY(Modified[1]);
        const QString file = path("draft.txt");
        // The dialog is told not to confirm an overwrite, and the test queues no question, so an
        // existing file is replaced outright.
        QVERIFY(TestFiles::write(file, "replaced without a question"));
        app.dialogs.expectFile(file);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("draft\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"draft.txt"_s);
        QCOMPARE(DocFilePath[1].path(), file);
        QVERIFY(!Modified[1]);
    }

    void saveAsWithNoDocumentOpenAsksFirst() {
        AppFixture app;
        // The document is unmodified, so closing it asks nothing and leaves no window open.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        const QString file = path("new.txt");
        app.dialogs.expectFile(file);
        app.run("mnuSaveAs");
        QCOMPARE(app.openCount(), 1);
        // Save As has made a new document in slot 1, and its empty text is written as a single
        // line end.
        QCOMPARE(TestFiles::read(file), QByteArray("\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"new.txt"_s);
    }

    void legacyFileKeepsItsEncodingUntilItCannot() {
        AppFixture app;
        const QString file = path("legacy.txt");
        QVERIFY(TestFiles::write(file, "caf\xE9\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(app.text(1)->Text(), u"caf\u00e9\r\n"_s);
        app.text(1)->SetSelStart(app.text(1)->length());
        // Windows-1252 has the euro sign, as byte 80, so this edit alone does not force another
        // encoding.
        app.text(1)->SetSelText(u"\u20ac"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("caf\xE9\r\n\x80\r\n"));
        // This character has no place in Windows-1252, so the whole file has to change to UTF-8,
        // and the user is told.
        app.text(1)->SetSelText(u"\u4e2d"_s);
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QCOMPARE(app.dialogs.messages().last(),
                 u"\"%1\" was saved as UTF-8, because the text holds characters that "
                 u"Windows-1252 cannot store."_s.arg(file));
        // The é is now C3 A9 and the euro sign E2 82 AC. The new character follows the euro sign
        // directly, which shows that the line end added by the save before went into the file only
        // and not into the text.
        QCOMPARE(TestFiles::read(file), QByteArray("caf\xC3\xA9\r\n\xE2\x82\xAC\xE4\xB8\xAD\r\n"));
        QVERIFY(!Modified[1]);
    }

    void saveFailureKeepsTheMark() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"unsaved"_s);
        const QString bad = path("no-such-folder/x.txt");
        app.dialogs.expectFile(bad);
        app.dialogs.expectMessage();
        app.run("mnuSaveAs");
        // Only the start is compared; the reason after the colon is left open.
        QVERIFY(app.dialogs.messages().last().startsWith(u"Cannot save \"%1\": "_s.arg(bad)));
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        // The document must not be tied to a name under which nothing was written.
        QVERIFY(DocFilePath[1].isEmpty());
    }

    // A save the user stopped through its progress leaves the file and tells nothing.
    void cancelledWriteTellsNothing() {
        // Calls WriteDocumentFile directly, because the progress callback is one of its arguments.
        // The callback refuses to go on from its first call, and the function must then return
        // false with the old bytes still in the file.
        AppFixture app;
        const QString file = path("stopped.txt");
        QVERIFY(TestFiles::write(file, "old\r\n"));
        // A long text, so that there is progress to report while it is written.
        app.text(1)->SetText(QString(200000, u'x'));
        QVERIFY(!WriteDocumentFile(app.doc(1), FileName::fromPath(file), [](qint64, qint64) { return false; }));
        QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        QVERIFY(app.dialogs.messages().isEmpty());
    }

    void twoDocumentsOnOnePathAreIndependent() {
        AppFixture app;
        const QString file = path("shared.txt");
        QVERIFY(TestFiles::write(file, "x\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        // The second document takes slot 2 and becomes the active one, so the Open and Save that
        // follow act on it.
        app.run("mnuNew");
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QTest::keyClick(app.text(2), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(app.text(2), u"2"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("x\r\n2\r\n"));
        // The first document does not follow the file: it keeps the text it read.
        QCOMPARE(app.text(1)->Text(), u"x\r\n"_s);
        // The other document's write is no other program's change: no question.
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        app.run("mnuSave");
        // The last save wins: the first document's text replaces the "2" the other one wrote.
        QCOMPARE(TestFiles::read(file), QByteArray("x\r\n"));
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output is included below, after the class
// definition it needs.
QUILLET_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"

/*
 * Checks how files, standard input, drops and hand-overs from later starts become documents in the
 * main window. Nearly every path ends in `OpenFileRequests`, called by the test itself or reached
 * through a `Launch` or a drop, and the outcome is read from the fixture's windows, its recorded
 * dialogs and the global `Modified`, `DocFilePath` and `DocFileTitle`. Those globals are indexed
 * by document number from 1, in step with `app.doc(n)`. Expected dialogs are announced before the
 * step that shows them, and results that need the event loop are polled with the QTRY macros.
 */
#include "app/DocumentWait.h"
#include "app/Launch.h"
#include "app/OpenFileRequests.h"
#include "app/SingleInstance.h"
#include "app/StandardInput.h"
#include "app/StreamedText.h"
#include "files/TextFile.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUrl>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {

// Compared word for word with what the dialog shows, so a change to the program's wording has to
// be made here too.
const QString LimitMessage = u"You are only allowed 30 documents opened at one time."_s;

// Standard input read from a file (or closed) for the time of one call.
QByteArray readStdinFrom(const QString* file, qsizetype maxBytes, QString& error) {
    // The copy is the only way back to the real standard input once descriptor 0 is closed. With a
    // null `file` nothing takes its place, so the read meets a closed descriptor.
    const int saved = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    if (file) {
        const int fd = ::open(QFile::encodeName(*file).constData(), O_RDONLY);
        // `open` returns the lowest free descriptor, which is normally 0 since it was just closed.
        // The file then already is standard input, and the closing step of this branch would shut
        // it again.
        if (fd != STDIN_FILENO) {
            ::dup2(fd, STDIN_FILENO);
            ::close(fd);
        }
    }
    // The request carries the result both ways: `ReadStandardInput` fills in either its bytes or
    // its error, and both are handed on below.
    FileRequest r = FileRequest::text(u"-"_s);
    ReadStandardInput(r, maxBytes);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    error = r.error;
    return r.bytes;
}

// Drags `mime` onto `target` and drops it there, as a user's drag is delivered; whether both
// were taken.
bool dragAndDrop(QWidget* target, const QMimeData& mime) {
    // Both events only borrow `mime`, so it must outlive this call. `sendEvent` delivers before it
    // returns, which is why the accepted flags can be read straight afterwards.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// A later start of the program, on a thread of its own so that this one can answer it.
std::future<std::optional<int>> startLater(const QString& file) {
    // `file` is captured by value because the thread may outlast the caller's string. The `Launch`
    // is built, asked and destroyed on that thread. An exit code of 0 means the running instance
    // took the file; no value means this start would go on as a program of its own.
    return std::async(std::launch::async, [file] {
        Launch later({"quillet", FileName::fromPath(file).bytes()});
        return later.exitCode();
    });
}

// Polls without blocking, so that QTRY_VERIFY can run this thread's events between two looks. Ask
// before `get()`, which leaves the future without a state to wait on.
bool ready(const std::future<std::optional<int>>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// Each test that builds an `AppFixture` begins with one untouched, untitled document 1. The first
// file opened takes that window over, so document numbers match positions in the request list
// unless document 1 was edited or closed first.
class TestOpenFromOutside : public QObject {
    Q_OBJECT

    QString path(const QString& name) const { return QDir::homePath() + u"/files/"_s + name; }
    // Creates the folder on first use and returns the full path, or an empty string when the write
    // failed. Some tests call it only for the folder, since a new file can be opened only where
    // its folder exists.
    QString make(const QString& name, const QByteArray& bytes = "text\r\n") const {
        QDir().mkpath(QDir::homePath() + u"/files"_s);
        const QString p = path(name);
        return TestFiles::write(p, bytes) ? p : QString();
    }
    // Keeps the order of `paths`, which decides the document numbers the tests then look at.
    static FileRequests files(const QStringList& paths) {
        FileRequests r;
        for (const QString& p : paths)
            r.append(FileRequest::file(p));
        return r;
    }

private slots:
    void firstIntoDocumentOneOthersIntoNewWindowsLastActive() {
        AppFixture app;
        const QString a = make(u"a.txt"_s, "one\r\ntwo");
        // A lone 0xE9 followed by a line feed is not valid UTF-8, so the loader falls back to
        // Windows-1252, where that byte is an e with an acute accent.
        const QString b = make(u"b.txt"_s, "caf\xe9\n");
        const QString c = make(u"c.txt"_s, QByteArray());
        OpenFileRequests(files({a, b, c}));
        QCOMPARE(app.openCount(), 3);
        QCOMPARE(app.doc(1)->windowTitle(), u"a.txt"_s);
        // The file ends in "two" with no line end, and loading adds CR LF. The loop over
        // `Modified` below shows that this addition does not count as a change by the user.
        QCOMPARE(app.text(1)->Text(), u"one\r\ntwo\r\n"_s);
        QCOMPARE(app.doc(2)->windowTitle(), u"b.txt"_s);
        QCOMPARE(app.text(2)->Text(), u"caf\u00e9\n"_s); // a final LF is kept as it is
        QCOMPARE(app.doc(2)->Encoding, TextFile::Encoding::Windows1252);
        QCOMPARE(app.doc(3)->windowTitle(), u"c.txt"_s);
        QCOMPARE(app.active(), app.doc(3));
        for (short s = 1; s <= 3; ++s)
            QVERIFY(!Modified[s]);
        QCOMPARE(DocFilePath[2].path(), b);
        QCOMPARE(DocFileTitle[2], u"b.txt"_s);
        // The empty file left nothing set that would keep the next edit from marking.
        QTest::keyClicks(app.text(3), u"x"_s);
        QCOMPARE(app.doc(3)->windowTitle(), u"*c.txt"_s);
    }

    void thirtyDocumentsAtMost_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("told");
        QTest::newRow("30 fit") << 30 << false;
        // With 31 paths one is left over, with 40 ten are; either way a single message is due, not
        // one for each file.
        QTest::newRow("31: told once") << 31 << true;
        QTest::newRow("40: still told once") << 40 << true;
    }
    void thirtyDocumentsAtMost() {
        QFETCH(int, files);
        QFETCH(bool, told);
        AppFixture app;
        QStringList paths;
        for (int i = 1; i <= files; ++i)
            paths << make(u"f%1.txt"_s.arg(i));
        // Registered only for the rows over the limit; in the 30 row the message list must stay
        // empty.
        if (told)
            app.dialogs.expectMessage();
        // The class name is needed because QFETCH declared a local `int files`, which hides the
        // static function.
        OpenFileRequests(TestOpenFromOutside::files(paths));
        QCOMPARE(app.openCount(), 30);
        QCOMPARE(app.dialogs.messages(), told ? QStringList{LimitMessage} : QStringList());
        // f1.txt took over the blank document 1, so f30.txt is number 30 and not 31. What lies
        // past the limit is dropped from the end of the list.
        QCOMPARE(app.doc(30)->windowTitle(), u"f30.txt"_s);
        QCOMPARE(app.active(), app.doc(30));
    }

    void whatCannotBeOpenedIsToldAndTheRestOpens() {
        AppFixture app;
        const QString good1 = make(u"good1.txt"_s), good2 = make(u"good2.txt"_s);
        // A missing folder is an error, unlike a missing file in a folder that exists, which opens
        // as a new empty document.
        const QString noFolder = path(u"no-such-folder/x.txt"_s);
        const QString folder = QDir::homePath() + u"/files"_s;
        // Functions that take a C string would stop at the NUL and see the path of good1.txt, so
        // the name has to be refused before it gets that far.
        const QString nul = good1 + QChar(0) + u"x"_s; // would open good1
        // Four of the six requests fail, and each failure has its own message, in request order.
        // The failures stand between the two good files to show that one does not stop the rest.
        for (int i = 0; i < 4; ++i)
            app.dialogs.expectMessage();
        OpenFileRequests({FileRequest::file(good1), FileRequest::file(noFolder),
                          FileRequest::file(folder),
                          FileRequest::refused(u"ftp://host/x"_s, u"It is not a local file"_s),
                          FileRequest::file(nul), FileRequest::file(good2)});
        QCOMPARE(app.dialogs.messages(),
                 QStringList({u"Cannot open \"%1\": No such file or directory"_s.arg(noFolder),
                              u"Cannot open \"%1\": It is a folder, not a file"_s.arg(folder),
                              u"Cannot open \"ftp://host/x\": It is not a local file"_s,
                              u"Cannot open \"%1\": The name holds a NUL character"_s.arg(nul)}));
        QCOMPARE(app.openCount(), 2); // no empty window for what failed
        QCOMPARE(app.doc(1)->windowTitle(), u"good1.txt"_s);
        QCOMPARE(app.doc(2)->windowTitle(), u"good2.txt"_s);
    }

    void aFileNotThereYetOpensEmptyAndSaveCreatesIt() {
        AppFixture app;
        make(u"other.txt"_s); // the folder exists
        const QString fresh = path(u"new.txt"_s);
        OpenFileRequests(files({fresh}));
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.doc(1)->windowTitle(), u"new.txt"_s);
        QCOMPARE(DocFilePath[1].path(), fresh);
        // A new name alone is no change: closing this document again should leave nothing to save.
        QVERIFY(!Modified[1]);
        QVERIFY(!QFile::exists(fresh)); // nothing is written before Save
        QTest::keyClicks(app.text(1), u"hi"_s);
        app.run("mnuSave");
        // Two letters were typed, four bytes are written: the last line is given its CR LF.
        QCOMPARE(TestFiles::read(fresh), QByteArray("hi\r\n"));
    }

    // The name was free when the document took it; a file another program put there since is
    // someone's work, and Save asks before it replaces it.
    void aFileMadeMeanwhileUnderTheNewNameIsNotOverwrittenUnasked() {
        AppFixture app;
        make(u"other.txt"_s);
        const QString fresh = path(u"taken.txt"_s);
        OpenFileRequests(files({fresh}));
        QTest::keyClicks(app.text(1), u"mine"_s);
        // Written after the document took the name and before Save, so the file on disk is one the
        // document has never read.
        QVERIFY(TestFiles::write(fresh, "theirs\n"));
        app.dialogs.expectQuestion(MessageAnswer::No);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(fresh), QByteArray("theirs\n"));
        // Answering No must leave both sides as they were: their file on disk, and the document
        // still marked as unsaved. The second Save can therefore ask again.
        QVERIFY(Modified[1]);
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(fresh), QByteArray("mine\r\n"));
        QVERIFY(!Modified[1]);
    }

    void anOpenFileActivatesItsWindow() {
        AppFixture app;
        const QString a = make(u"a.txt"_s);
        const QString link = path(u"link.txt"_s);
        QVERIFY(QFile::link(a, link));
        const QString fresh = path(u"fresh.txt"_s);
        OpenFileRequests(files({a, fresh}));
        // A third, active window makes the later checks mean something: activating document 1 or 2
        // is then a visible change.
        app.run("mnuNew");
        QCOMPARE(app.active(), app.doc(3));
        // Three spellings of one file: its own path, a symbolic link to it, and a path with
        // detours. Nothing here creates `sub`, so that last one matches only if "sub/.." is folded
        // away as text.
        for (const QString& same : {a, link, path(u"./sub/../a.txt"_s)}) {
            // Set back for each spelling; otherwise the second and third rounds would find
            // document 1 active from the round before.
            app.main.mdiArea()->setActiveSubWindow(app.doc(3));
            OpenFileRequests(files({same}));
            QCOMPARE(app.openCount(), 3);
            QCOMPARE(app.active(), app.doc(1));
        }
        // A new file that is not saved yet is the same document too.
        OpenFileRequests(files({fresh}));
        QCOMPARE(app.openCount(), 3);
        // There is no file on disk to resolve or compare, so the match has to come from the path
        // the document holds.
        QCOMPARE(app.active(), app.doc(2));
    }

    void aTouchedDocumentOneIsLeftAlone() {
        AppFixture app;
        // One edit is enough to make document 1 the user's own. The file then gets a second
        // window, where an untouched document 1 would have been reused.
        QTest::keyClicks(app.text(1), u"mine"_s);
        OpenFileRequests(files({make(u"a.txt"_s)}));
        QCOMPARE(app.openCount(), 2);
        QCOMPARE(app.text(1)->Text(), u"mine"_s);
        QCOMPARE(app.doc(2)->windowTitle(), u"a.txt"_s);
        QCOMPARE(app.active(), app.doc(2));
    }

    void standardInputIsAnUntitledChangedDocument() {
        AppFixture app;
        FileRequest in = FileRequest::text(u"-"_s);
        // Holds every oddity at once: an LF that is kept, a lone CR that becomes CR LF, and a
        // final 0xFF that is not UTF-8 and so makes the whole text Windows-1252. The missing last
        // line end is added as CR LF.
        in.bytes = "commit 1\nlone\rend\xff";
        OpenFileRequests({in, FileRequest::file(make(u"a.txt"_s))});
        QCOMPARE(app.openCount(), 2);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        // No file holds this text yet, so it counts as unsaved from the start, and its path stays
        // empty.
        QVERIFY(Modified[1]);
        QVERIFY(DocFilePath[1].isEmpty());
        QCOMPARE(app.text(1)->Text(), u"commit 1\nlone\r\nend\u00ff\r\n"_s);
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Windows1252);
        // Judged on the bytes that came in, where LF and a lone CR both occur.
        QCOMPARE(app.doc(1)->LineEnds, TextFile::LineEnds::Mixed);
        QCOMPARE(app.doc(2)->windowTitle(), u"a.txt"_s);
        // Closing it asks to save it.
        app.dialogs.expectMessage(MessageAnswer::No);
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        QCOMPARE(app.dialogs.shown().back().buttons, Platform::MessageButtons::YesNoCancel);
    }

    void nothingChangesUnderAModalDialog() {
        // Save As, for one, saves whichever document is active when its dialog closes.
        AppFixture app;
        QTest::keyClicks(app.text(1), u"mine"_s);
        QDialog modal(&app.main);
        modal.setModal(true);
        // `show()` returns at once where `exec()` would block, so the test can send requests while
        // the dialog is up.
        modal.show();
        QVERIFY(QApplication::activeModalWidget());
        OpenFileRequests(files({make(u"a.txt"_s)}));
        // Runs whatever the request may have queued. Without this, a count of 1 could merely mean
        // that the opening had not had its turn yet.
        QCoreApplication::processEvents();
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.active(), app.doc(1));
        modal.hide();
        // The request was kept, not refused: it goes through once the dialog has gone. Document 1
        // was typed in, so the file arrives as the second window.
        QTRY_COMPARE(app.openCount(), 2);
        QCOMPARE(app.active()->windowTitle(), u"a.txt"_s);
    }

    void startUpOpensItsOwnFilesThenThoseHandedOver() {
        const QString a = make(u"a.txt"_s), b = make(u"b.txt"_s), c = make(u"c.txt"_s);
        Launch first({"quillet", FileName::fromPath(a).bytes()});
        // No exit code means that this start found nobody to hand its file to and goes on as the
        // running instance.
        QVERIFY(!first.exitCode());
        auto* instance = first.findChild<SingleInstance*>();
        QVERIFY(instance);
        QSignalSpy received(instance, &SingleInstance::received);
        // Handed over while the main window is not there yet: kept until it is.
        auto early = startLater(b);
        // The later start is answered and may end with 0 although there is no window yet; its
        // success tells that the files were taken, not that they are open.
        QTRY_VERIFY(ready(early));
        QCOMPARE(early.get(), std::optional<int>(0));
        // The hand-over passed on before the window is there.
        QTRY_COMPARE(received.size(), 1);
        AppFixture app;
        // Opens the start's own a.txt first, then the kept b.txt, hence documents 1 and 2. From
        // here on a hand-over opens as it arrives.
        first.openFiles(app.main);
        QCOMPARE(app.openCount(), 2);
        QCOMPARE(app.doc(1)->windowTitle(), u"a.txt"_s);
        QCOMPARE(app.doc(2)->windowTitle(), u"b.txt"_s);
        // Handed over once it runs, with the main window closed to an icon meanwhile.
        app.main.showMinimized();
        auto later = startLater(c);
        QTRY_COMPARE(app.openCount(), 3);
        QCOMPARE(later.get(), std::optional<int>(0));
        QCOMPARE(app.active()->windowTitle(), u"c.txt"_s);
        // Taking a file also brings the window back from its icon, or the user would see nothing
        // happen.
        QVERIFY(!app.main.isMinimized());
        // A closed main window takes no more: the next start is on its own.
        app.main.close();
        auto afterClose = startLater(a);
        QTRY_VERIFY(ready(afterClose));
        // No value, unlike the 0 of the two starts before: the file was not handed over.
        QCOMPARE(afterClose.get(), std::nullopt);
    }

    void readStandardInput_data() {
        QTest::addColumn<QByteArray>("bytes"); // what standard input holds
        QTest::addColumn<bool>("closed");
        QTest::addColumn<qsizetype>("max");
        QTest::addColumn<QString>("error");
        // 200,005 bytes against a limit of 1,048,576, and no error expected.
        QTest::newRow("to its end")
            << QByteArray(200000, 'x') + "\r\nend" << false << qsizetype(1 << 20) << QString();
        QTest::newRow("nothing") << QByteArray() << false << qsizetype(10) << QString();
        // The limit is inclusive: 5 bytes pass with a limit of 5, and the sixth byte in the next
        // row is refused.
        QTest::newRow("just the most") << QByteArray("12345") << false << qsizetype(5) << QString();
        QTest::newRow("too large") << QByteArray("123456") << false << qsizetype(5)
                                   << u"It is too large to open (more than 5 bytes)"_s;
        QTest::newRow("closed") << QByteArray() << true << qsizetype(5) << u"Bad file descriptor"_s;
    }
    void readStandardInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(qsizetype, max);
        QFETCH(QString, error);
        const QString file = make(u"stdin"_s, bytes);
        QString got;
        const QByteArray read = readStdinFrom(closed ? nullptr : &file, max, got);
        QCOMPARE(got, error);
        // A failed read gives no bytes at all, so a text that is too large never shows up cut to
        // the limit.
        QCOMPARE(read, error.isEmpty() ? bytes : QByteArray());
    }

    void droppedFilesOpenAndOtherAddressesAreRefused() {
        AppFixture app;
        const QString a = make(u"a.txt"_s), b = make(u"b.txt"_s);
        QMimeData mime;
        // The web address stands between the two files, so a refusal that ended the list early
        // would lose b.txt.
        mime.setUrls(
            {QUrl::fromLocalFile(a), QUrl(u"https://example.com/x.txt"_s), QUrl::fromLocalFile(b)});
        app.dialogs.expectMessage();
        // Dropped on the text itself, where a text control might otherwise take the drop as text
        // to insert.
        QVERIFY(dragAndDrop(app.text(1)->viewport(), mime));
        // Polled, as the files need not be open yet when the drop event returns.
        QTRY_COMPARE(app.openCount(), 2);
        QCOMPARE(
            app.dialogs.messages(),
            QStringList{u"Cannot open \"https://example.com/x.txt\": It is not a local file"_s});
        QCOMPARE(app.doc(1)->windowTitle(), u"a.txt"_s);
        QCOMPARE(app.doc(2)->windowTitle(), u"b.txt"_s);
        QCOMPARE(app.active(), app.doc(2));
    }

    void dropOnTheEmptyWorkspace() {
        AppFixture app;
        // With no document left there is no text to drop on, so the workspace behind the windows
        // has to take the drop itself.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        QCOMPARE(app.openCount(), 0);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(make(u"a.txt"_s))});
        QVERIFY(dragAndDrop(app.main.mdiArea()->viewport(), mime));
        QTRY_COMPARE(app.openCount(), 1);
        QCOMPARE(app.active()->windowTitle(), u"a.txt"_s);
    }

    void aDraggedTextIsNotTaken() {
        AppFixture app;
        QMimeData mime;
        mime.setText(u"/etc/passwd"_s);
        // Sent by hand because `dragAndDrop` gives one answer for both events, and here the
        // refusal must come at the enter. The text reads like a path but the data holds no URL,
        // and only URLs count as files.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(app.text(1)->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void theCaretGoesToTheLineAsked_data() {
        QTest::addColumn<qint64>("line");
        QTest::addColumn<qint64>("column");
        QTest::addColumn<int>("caret");
        // Loaded as "ab\r\n" "c\U0001F600d\r\n" "last\r\n": lines start at 0, 4, 10 and 16.
        QTest::newRow("no line: the start") << qint64(0) << qint64(0) << 0;
        QTest::newRow("line 2") << qint64(2) << qint64(0) << 4;
        // Columns count characters while the caret counts UTF-16 units. Column 3 follows "c" (1
        // unit) and the emoji (2 units), so the caret is at 4 + 1 + 2 = 7.
        QTest::newRow("line 2, column 3: after the emoji") << qint64(2) << qint64(3) << 7;
        QTest::newRow("a column past the line's end: its end") << qint64(2) << qint64(40) << 8;
        QTest::newRow("line 3, column 3") << qint64(3) << qint64(3) << 12;
        // The largest 64-bit value also shows that the line is clamped without overflowing. The CR
        // LF added after "last" leaves an empty line at 16, where column 2 falls back to the only
        // position there is.
        QTest::newRow("a line past the end: the last, empty line")
            << std::numeric_limits<qint64>::max() << qint64(2) << 16;
    }
    void theCaretGoesToTheLineAsked() {
        QFETCH(qint64, line);
        QFETCH(qint64, column);
        QFETCH(int, caret);
        AppFixture app;
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the "d" would become part of the last byte.
        const QString f = make(u"lines.txt"_s, "ab\r\nc\xf0\x9f\x98\x80" "d\r\nlast");
        OpenFileRequests({FileRequest::file(f).at(line, column)});
        QCOMPARE(app.text(1)->SelStart(), caret);
        // Asked again for a file that is open: the caret moves there too.
        OpenFileRequests({FileRequest::file(f).at(2)});
        QCOMPARE(app.text(1)->SelStart(), 4);
    }

    // What a waiting start asked for: the windows opened and the one that was open already.
    void aWaitEndsWhenEveryWindowItAskedForIsClosed() {
        AppFixture app;
        const QString a = make(u"a.txt"_s), b = make(u"b.txt"_s), c = make(u"c.txt"_s);
        // Becomes document 1, mnuNew adds 2, and the list below gives b.txt 3 and c.txt 4; a.txt
        // is already open and gets no second window.
        OpenFileRequests({FileRequest::file(a)});
        app.run("mnuNew"); // in between: not part of the wait
        DocumentWait wait;
        QSignalSpy closed(&wait, &DocumentWait::allClosed);
        app.dialogs.expectMessage(); // the refused one is told
        OpenFileRequests({FileRequest::file(b), FileRequest::file(a),
                          FileRequest::refused(u"x"_s, u"It is not a local file"_s),
                          FileRequest::file(c)},
                         &wait);
        QCOMPARE(app.openCount(), 4);
        // Closes a window opened for the wait and the one that was open before. c.txt is still
        // open, so the wait must go on.
        for (short s : {short(3), short(1)}) {
            QVERIFY(AppFixture::closeWindow(app.doc(s)));
            // Lets a signal that was emitted later through the event loop arrive, so that a wait
            // ending too early is caught here.
            QCoreApplication::processEvents();
            QCOMPARE(closed.size(), 0);
        }
        QVERIFY(AppFixture::closeWindow(app.doc(2))); // the one not asked for
        QCoreApplication::processEvents();
        QCOMPARE(closed.size(), 0);
        QVERIFY(AppFixture::closeWindow(app.doc(4)));
        QTRY_COMPARE(closed.size(), 1);
    }

    void aWaitForNothingOpenedEndsAtOnce() {
        AppFixture app;
        DocumentWait wait;
        QSignalSpy closed(&wait, &DocumentWait::allClosed);
        app.dialogs.expectMessage();
        // All requests were refused, so no window will ever close to end the wait. It has to end
        // by itself, or the start behind it would hang.
        OpenFileRequests({FileRequest::refused(u"x"_s, u"It is not a local file"_s)}, &wait);
        QTRY_COMPARE(closed.size(), 1);
    }

    // A later start's standard input, streamed: its untitled document is there at once and
    // fills with whole lines as they come; once all has come it holds what a whole read gives.
    void aStreamedTextFillsItsDocumentAsItComes_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QStringList>("shown"); // after each piece
        // "tw" ends no line, so the text stays at "one" until "o" and its line end come. "three"
        // is held back to the very end.
        QTest::newRow("whole lines as they come")
            << QByteArrayList{"one\n", "tw", "o\r\n", "three"}
            << QStringList{u"one\n"_s, u"one\n"_s, u"one\ntwo\r\n"_s, u"one\ntwo\r\n"_s};
        // The second piece is not valid UTF-8, so it is not shown as it comes. At the end all
        // bytes are read again as Windows-1252, and the two bytes that had shown as one accented
        // letter become two characters.
        QTest::newRow("a late byte that is no UTF-8: read anew as Windows-1252")
            << QByteArrayList{"caf\xc3\xa9\n", "\xe9t\xe9\n"}
            << QStringList{u"caf\u00e9\n"_s, u"caf\u00e9\n"_s};
        // The sizes are given because the UTF-16 bytes hold zeros, at which a plain C string would
        // end.
        QTest::newRow("UTF-16: shown once it has all come")
            << QByteArrayList{QByteArray("\xff\xfeo\0n\0\n\0", 8), QByteArray("e\0\n\0", 4)}
            << QStringList{QString(), QString()};
    }
    void aStreamedTextFillsItsDocumentAsItComes() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QStringList, shown);
        AppFixture app;
        StreamedText stream(0, u"-"_s);
        QSignalSpy finished(&stream, &StreamedText::finished);
        // The request itself carries no bytes; the stream passed along fills its document. The
        // middle argument is null as nobody waits for the window to close.
        OpenFileRequests({FileRequest::text(u"-"_s)}, nullptr, &stream);
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.main.statusBar()->currentMessage(), StreamedText::ReadingMessage());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            stream.add(pieces[i]);
            QTRY_COMPARE(app.text(1)->Text(), shown[i]);
            QCOMPARE(app.main.statusBar()->currentMessage(), StreamedText::ReadingMessage());
        }
        // An empty error means that the text came whole. Only now can a last line without its line
        // end be shown.
        stream.end(QString());
        QCOMPARE(finished.size(), 1);
        // The reference is one load of all the pieces joined, so where the pieces were cut must
        // make no difference to the final text or encoding.
        const TextFile::ReadResult whole = TextFile::Load(pieces.join());
        QCOMPARE(app.text(1)->Text(), whole.text);
        QCOMPARE(app.doc(1)->Encoding, whole.encoding);
        QVERIFY(Modified[1]);
        QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
    }

    // What the user types while the text comes stays, and so does what came before a cut.
    void aStreamedTextKeepsWhatIsTypedAndWhatCameBeforeACut() {
        AppFixture app;
        StreamedText stream(0, u"-"_s);
        OpenFileRequests({FileRequest::text(u"-"_s)}, nullptr, &stream);
        stream.add("a\n");
        QTRY_COMPARE(app.text(1)->Text(), u"a\n"_s);
        // Moves the end of the document away from where the stream left it: the next piece must go
        // after "a" and its line end, not to the caret or to a remembered offset.
        app.text(1)->SetSelText(u"X"_s); // typed at the start
        stream.add("b\n");
        QTRY_COMPARE(app.text(1)->Text(), u"Xa\nb\n"_s);
        // The caret is at 1, just after the X. Text added at the end must not carry it along, or
        // the user's next letter would land somewhere else.
        QCOMPARE(app.text(1)->SelStart(), 1); // the caret stays where the user left it
        app.dialogs.expectMessage();
        // A stream that ends with an error is told to the user, but the lines already shown stay,
        // along with what was typed among them.
        stream.end(u"The text was cut short: the command that sent it ended"_s);
        QCOMPARE(app.dialogs.messages().last(),
                 u"Cannot read all of \"-\": The text was cut short: the command that sent it "
                 u"ended"_s);
        QCOMPARE(app.text(1)->Text(), u"Xa\nb\n"_s);
    }

    // `quillet -`: the window is there while the text is still coming, and says so.
    void standardInputArrivesWhileTheWindowShows() {
        // A pipe stands in for standard input so that the test decides when text comes and when it
        // ends. The old descriptor is saved first and put back at the end for whatever runs next
        // in this process.
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const int saved = ::dup(STDIN_FILENO);
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::close(pipeFds[0]);
        {
            // The inner block ends the `Launch` and the window before standard input is switched
            // back, so neither is left reading a descriptor that has changed under it.
            AppFixture app;
            const QString f = make(u"after.txt"_s, "after\r\n");
            Launch launch({"quillet", "--new-instance", "-", FileName::fromPath(f).bytes()});
            QVERIFY(!launch.exitCode());
            launch.openFiles(app.main);
            QCOMPARE(app.main.statusBar()->currentMessage(), u"Reading standard input\u2026"_s);
            QVERIFY(::write(pipeFds[1], "first part, ", 12) == 12);
            QCoreApplication::processEvents();
            QCOMPARE(app.openCount(), 1);
            // Unlike text streamed from a later start, the program's own standard input is shown
            // only as a whole, so the first part leaves the document empty.
            QCOMPARE(app.text(1)->Text(), QString()); // nothing until the end
            QVERIFY(::write(pipeFds[1], "the rest\n", 9) == 9);
            ::close(pipeFds[1]);
            // The reader sees the end only once the last write end of the pipe is closed, which is
            // why the close comes before this check.
            QTRY_COMPARE(app.text(1)->Text(), u"first part, the rest\n"_s);
            QVERIFY(Modified[1]);
            QVERIFY(app.main.statusBar()->currentMessage().isEmpty());
            // The file after "-" comes after it, as the command line has them.
            QTRY_COMPARE(app.openCount(), 2);
            QCOMPARE(DocFilePath[2].path(), f);
        }
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so the moc file has to be
// included after it for its signals, slots and test list to be linked in.
QUILLET_TEST_MAIN(TestOpenFromOutside)
#include "tst_openfromoutside.moc"

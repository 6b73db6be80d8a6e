/*
 * Checks the four status bar fields (caret position, selection, encoding, line ends) against what
 * the application is made to do. Each test builds its own AppFixture, drives the text control,
 * menu commands or document functions, and then compares the label texts that fields() collects.
 * Data-driven tests cover counting rules and file formats, while the later ones follow one session
 * through switching documents, typing, clicking and searching. File tests write raw bytes into a
 * shared temporary folder first, and queue the dialog answer before running the command that asks
 * for it.
 */
#include "editing/Form3.h"
#include "files/FileCommands.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {


// What the status bar shows once the events of the last step are done: position, selection,
// encoding, line ends; a hidden field reads as empty.
QStringList fields(const AppFixture& app) {
    // Delivers events still waiting in the queue, so a refresh that was posted rather than done at
    // once has reached the labels before they are read.
    QApplication::sendPostedEvents();
    QStringList out;
    for (const char* name :
         {"statusPosition", "statusSelection", "statusEncoding", "statusLineEnds"}) {
        const auto* label = app.main.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
        // The one-entry list names the missing label, so a comparison with the expected list fails
        // with that name in its output.
        if (!label)
            return {u"no field "_s + QString::fromLatin1(name)};
        // isHidden() is true only for a label hidden explicitly. isVisible() would also be false
        // whenever the main window itself is not shown, and would blank the fields.
        out << (label->isHidden() ? QString() : label->text());
    }
    return out;
}

} // namespace

// Qt Test runs the private slots on a single object, so dir lasts for the whole run and is removed
// with it. Rows of one test overwrite the same file name; different tests use different names.
class TestStatusBar : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Lines as the control shows them: CR LF, a lone CR and a lone LF each end one.
    void positionAndSelection_data() {
        // start and length count UTF-16 units, as the control does, while the expected position
        // and selection count characters. An emoji is two units but one column.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("selection");
        QTest::newRow("start") << u"ab"_s << 0 << 0 << u"Ln 1, Col 1"_s << QString();
        QTest::newRow("CR LF") << u"ab\r\ncd"_s << 5 << 0 << u"Ln 2, Col 2"_s << QString();
        QTest::newRow("lone CR") << u"ab\rcd"_s << 4 << 0 << u"Ln 2, Col 2"_s << QString();
        QTest::newRow("lone LF") << u"ab\ncd"_s << 4 << 0 << u"Ln 2, Col 2"_s << QString();
        QTest::newRow("all three, at the end")
            << u"a\r\nb\rc\nd"_s << 8 << 0 << u"Ln 4, Col 2"_s << QString();
        QTest::newRow("after a final line break")
            << u"ab\r\n"_s << 4 << 0 << u"Ln 2, Col 1"_s << QString();
        QTest::newRow("LF, CR, CR LF, CR: four line ends")
            << u"\n\r\r\n\rx"_s << 6 << 0 << u"Ln 5, Col 2"_s << QString();
        QTest::newRow("selection: the caret is its end")
            << u"hello world"_s << 6 << 5 << u"Ln 1, Col 12"_s << u"5 selected"_s;
        // The selection counts characters as the column does: a CR LF is one, and so is each
        // half of one that the selection splits.
        QTest::newRow("selection across a line break, CR LF as one")
            << u"ab\r\ncd"_s << 1 << 4 << u"Ln 2, Col 2"_s << u"3 selected"_s;
        QTest::newRow("selection from between CR and LF")
            << u"ab\r\ncd"_s << 3 << 3 << u"Ln 2, Col 3"_s << u"3 selected"_s;
        QTest::newRow("selection up to between CR and LF")
            << u"ab\r\ncd"_s << 0 << 3 << u"Ln 1, Col 3"_s << u"3 selected"_s;
        QTest::newRow("selection of lone CR, lone LF and CR LF")
            << u"a\rb\nc\r\nd"_s << 0 << 8 << u"Ln 4, Col 2"_s << u"7 selected"_s;
        // The column counts characters: an emoji is one, a selection counts what the control
        // counts.
        const QString face = u"\U0001F600"_s;
        QTest::newRow("emoji, at the end")
            << u"a"_s + face + u"b"_s << 4 << 0 << u"Ln 1, Col 4"_s << QString();
        QTest::newRow("emoji, right after it")
            << u"a"_s + face + u"b"_s << 3 << 0 << u"Ln 1, Col 3"_s << QString();
        QTest::newRow("emoji on the line before")
            << face + face + u"\r\nab"_s << 8 << 0 << u"Ln 2, Col 3"_s << QString();
        QTest::newRow("emoji after a lone CR")
            << u"ab\r"_s + face + u"c"_s << 6 << 0 << u"Ln 2, Col 3"_s << QString();
        QTest::newRow("emoji selected")
            << u"a"_s + face + u"b"_s << 0 << 4 << u"Ln 1, Col 4"_s << u"3 selected"_s;
        // Six units make three characters: two for the first emoji, two for CR LF, two for the
        // second emoji.
        QTest::newRow("emoji and CR LF selected")
            << face + u"\r\n"_s + face << 0 << 6 << u"Ln 2, Col 2"_s << u"3 selected"_s;
        // A high surrogate with no low one after it must not swallow the 'b': three units stay
        // three characters, so the end is column 4.
        QTest::newRow("a lone surrogate is one")
            << u"a"_s + QChar(0xD83D) + u"b"_s << 3 << 0 << u"Ln 1, Col 4"_s << QString();
    }
    void positionAndSelection() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, position);
        QFETCH(QString, selection);
        AppFixture app;
        app.text(1)->SetText(text);
        app.text(1)->SetSelStart(start);
        // Setting the start alone has to leave an empty selection, which the rows with length 0
        // rely on.
        if (length)
            app.text(1)->SetSelLength(length);
        // The last two fields stay the same for every row, even where the text holds lone LFs:
        // they describe the document's file format, not the text typed into it.
        QCOMPARE(fields(app), QStringList({position, selection, u"UTF-8"_s, u"CRLF"_s}));
    }

    // The encoding and line ends of the file as read, shown once Open has finished.
    void fileAsRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("lineEnds");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << u"UTF-8"_s << u"CRLF"_s;
        QTest::newRow("LF") << QByteArray("a\nb\n") << u"UTF-8"_s << u"LF"_s;
        QTest::newRow("CR, saved as CR LF") << QByteArray("a\rb\r") << u"UTF-8"_s << u"CRLF"_s;
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc") << u"UTF-8"_s << u"Mixed"_s;
        // With no line end to judge by, the field falls back to CRLF, the same as for a new
        // document.
        QTest::newRow("no line end") << QByteArray("a") << u"UTF-8"_s << u"CRLF"_s;
        QTest::newRow("UTF-8 with its mark")
            << QByteArray("\xEF\xBB\xBFq\xC3\xA9\n") << u"UTF-8 with BOM"_s << u"LF"_s;
        // In UTF-8 the byte E9 opens a three-byte sequence, but a CR follows, so the bytes are
        // invalid there and are read as Windows-1252.
        QTest::newRow("not UTF-8") << QByteArray("caf\xE9\r\n") << u"Windows-1252"_s << u"CRLF"_s;
    }
    void fileAsRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, lineEnds);
        AppFixture app;
        const QString file = dir.filePath(u"read.txt"_s);
        QVERIFY(TestFiles::write(file, bytes));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        const QStringList shown = fields(app);
        QCOMPARE(shown.mid(2), QStringList({encoding, lineEnds}));
        QCOMPARE(shown[0], u"Ln 1, Col 1"_s);
        // A new document has no file yet: it will be saved as UTF-8 with CR LF.
        app.run("mnuNew");
        QCOMPARE(fields(app).mid(2), QStringList({u"UTF-8"_s, u"CRLF"_s}));
    }

    // A file handed over by the command line or a drop comes in without any menu command.
    void fileOpenedWithoutTheMenu() {
        AppFixture app;
        const QString file = dir.filePath(u"dropped.txt"_s);
        QVERIFY(TestFiles::write(file, "caf\xE9\n"));
        const std::optional<TextFile::ReadResult> r = ReadDocumentFile(FileName::fromPath(file));
        // The optional must hold a result before it is dereferenced in the next call.
        QVERIFY(r);
        PutFileIntoDocument(1, FileName::fromPath(file), u"dropped.txt"_s, *r);
        QCOMPARE(fields(app).mid(2), QStringList({u"Windows-1252"_s, u"LF"_s}));
    }

    // Save tells no signal that the text now goes out as UTF-8; the bar still shows it.
    void saveThatChangesTheEncoding() {
        AppFixture app;
        const QString file = dir.filePath(u"1252.txt"_s);
        QVERIFY(TestFiles::write(file, "caf\xE9\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(fields(app)[2], u"Windows-1252"_s);
        // The selection is empty, so this inserts the character without replacing any text.
        app.text(1)->SetSelText(u"\u0101"_s);        // not in Windows-1252
        QCOMPARE(fields(app)[2], u"Windows-1252"_s); // what Save will try first
        // This save brings up a message, so the answer has to be queued before the command runs.
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QCOMPARE(fields(app)[2], u"UTF-8"_s);
    }

    // The field tells what Save writes; after a save, the line ends now on disk.
    void saveShowsTheLineEndsWritten_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("paste"); // typed at the end before the save
        QTest::addColumn<QString>("read");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lone CRs become CR LF")
            << QByteArray("a\rb\r") << QString() << u"CRLF"_s << QByteArray("a\r\nb\r\n")
            << u"CRLF"_s;
        QTest::newRow("LF file whose last line gets LF")
            << QByteArray("a\nb") << QString() << u"LF"_s << QByteArray("a\nb\n") << u"LF"_s;
        // In an LF file the pasted CR LF and lone CR both go out as LF, and the unfinished last
        // line gets one too.
        QTest::newRow("LF file with CR LF and a lone CR pasted in")
            << QByteArray("a\n") << u"b\r\nc\rd"_s << u"LF"_s << QByteArray("a\nb\nc\nd\n")
            << u"LF"_s;
        QTest::newRow("mixed that becomes CR LF")
            << QByteArray("a\r\nb\rc") << QString() << u"Mixed"_s
            << QByteArray("a\r\nb\r\nc\r\n") << u"CRLF"_s;
        QTest::newRow("LF kept") << QByteArray("a\nb\n") << QString() << u"LF"_s
                                 << QByteArray("a\nb\n") << u"LF"_s;
        // A CR LF file keeps a pasted lone LF as it is, unlike an LF file, which converts foreign
        // line ends. The result on disk is therefore mixed.
        QTest::newRow("CR LF with an LF pasted in")
            << QByteArray("a\r\n") << u"b\nc\r\n"_s << u"CRLF"_s << QByteArray("a\r\nb\nc\r\n")
            << u"Mixed"_s;
    }
    void saveShowsTheLineEndsWritten() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, paste);
        QFETCH(QString, read);
        QFETCH(QByteArray, written);
        QFETCH(QString, shown);
        AppFixture app;
        const QString file = dir.filePath(u"ends.txt"_s);
        QVERIFY(TestFiles::write(file, bytes));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(fields(app)[3], read);
        // Rows without a paste save an unedited document, which must still rewrite its line ends.
        if (!paste.isEmpty()) {
            app.text(1)->SetSelStart(app.text(1)->length());
            app.text(1)->SetSelText(paste);
        }
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), written);
        QCOMPARE(fields(app)[3], shown);
    }

    void followsTheActiveDocument() {
        AppFixture app;
        const QString file = dir.filePath(u"lf.txt"_s);
        QVERIFY(TestFiles::write(file, "one\ntwo\nthree\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetSelStart(5);
        app.run("mnuNew");
        app.text(2)->SetText(u"x\r\ny"_s);
        app.text(2)->SetSelStart(0);
        app.text(2)->SetSelLength(4);
        // Both documents show the same position on purpose of the comparison below: selection and
        // line ends are what tell them apart.
        const QStringList second{u"Ln 2, Col 2"_s, u"3 selected"_s, u"UTF-8"_s, u"CRLF"_s};
        QCOMPARE(fields(app), second);
        // With two documents open, going on from the second wraps round to the first.
        app.run("mnuNextDoc");
        QCOMPARE(app.active(), app.doc(1));
        QCOMPARE(fields(app), QStringList({u"Ln 2, Col 2"_s, QString(), u"UTF-8"_s, u"LF"_s}));
        app.run("mnuPreviousDoc");
        QCOMPARE(fields(app), second);
        app.dialogs.expectMessage(Platform::MessageAnswer::No); // the save prompt
        QVERIFY(AppFixture::closeWindow(app.doc(2)));
        QCOMPARE(fields(app)[3], u"LF"_s);
        // The first document was only read and had its caret moved, so it closes without a prompt.
        // With no document left, the four fields read as empty.
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        QCOMPARE(fields(app), QStringList({QString(), QString(), QString(), QString()}));
    }

    void followsTypingClicksAndFind() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"one"_s);
        QTest::keyClick(t, Qt::Key_Return);
        // keyClicks sends a string one UTF-16 unit at a time and would split the emoji, so a
        // single key press carries both halves.
        QKeyEvent face(QEvent::KeyPress, 0, Qt::NoModifier, u"\U0001F600"_s);
        QApplication::sendEvent(t, &face);
        QCOMPARE(fields(app)[0], u"Ln 2, Col 2"_s);
        // Backspace has to remove both halves at once; a leftover half would still count as a
        // character and show column 2.
        QTest::keyClick(t, Qt::Key_Backspace);
        QCOMPARE(fields(app)[0], u"Ln 2, Col 1"_s);
        QTest::keyClicks(t, u"two two"_s);
        QCOMPARE(fields(app)[0], u"Ln 2, Col 8"_s);
        // Extending to the left puts the caret at the start of the selection, so the position is
        // column 7, not the selection's end at 8.
        QTest::keyClick(t, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(fields(app).mid(0, 2), QStringList({u"Ln 2, Col 7"_s, u"1 selected"_s}));
        QTest::keyClick(t, Qt::Key_Home);
        QCOMPARE(fields(app).mid(0, 2), QStringList({u"Ln 2, Col 1"_s, QString()}));
        const QPoint second = t->positionRect(2).center().toPoint(); // between 'n' and 'e'
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(fields(app)[0], u"Ln 1, Col 3"_s);

        // While the Find dialog has the focus, the bar shows the document it searches.
        app.run("mnuFind");
        Form3* find = app.main.Form3Instance;
        QVERIFY(find);
        QTest::keyClicks(find->Text1, u"TWO"_s);
        find->Command1->click();
        QCOMPARE(fields(app).mid(0, 2), QStringList({u"Ln 2, Col 4"_s, u"3 selected"_s}));
        app.run("mnuFindNext");
        QCOMPARE(fields(app)[0], u"Ln 2, Col 8"_s);
        find->close();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
QUILLET_TEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"

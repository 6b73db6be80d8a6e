#include "app/OpenFileRequests.h"
#include "files/NewDocumentLineEnds.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {

// Types `keys` into the text with real key presses, Enter for every "\n".
void type(TextControl::TextBox* text, const QString& keys) {
    const QStringList lines = keys.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, lines[i]);
    }
}

QString shownLineEnds(const AppFixture& app) {
    QApplication::sendPostedEvents();
    const auto* label = app.main.statusBar()->findChild<QLabel*>(u"statusLineEnds"_s);
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

class TestLineEnds : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;

    QString newFile(const QByteArray& bytes) {
        const QString path = dir.filePath(u"file-%1.txt"_s.arg(++files));
        if (!TestFiles::write(path, bytes))
            return {};
        return path;
    }

private slots:
    void cleanup() { QFile::remove(NewDocumentLineEnds::StorePath()); }

    // Under As Read, what the user types or pastes ends its lines as the file's own do when the
    // file had LF only; otherwise each break is written as it stands. The field tells before
    // the save what the save then writes.
    void asReadKeepsTheFilesLineEnds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("at"); // where the caret goes first; -1 the end
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("LF file, lines typed at the end")
            << QByteArray("one\ntwo\n") << -1 << u"three\nfour"_s << QString() << u"LF"_s
            << QByteArray("one\ntwo\nthree\nfour\n");
        QTest::newRow("LF file, a line typed in the middle")
            << QByteArray("#!/bin/sh\necho hi\n") << 10 << u"set -e\n"_s << QString() << u"LF"_s
            << QByteArray("#!/bin/sh\nset -e\necho hi\n");
        QTest::newRow("LF file, CR LF and a lone CR pasted")
            << QByteArray("a\n") << -1 << QString() << u"b\r\nc\rd\n"_s << u"LF"_s
            << QByteArray("a\nb\nc\nd\n");
        QTest::newRow("LF file whose last line has no line end")
            << QByteArray("a\nb") << -1 << u"c"_s << QString() << u"LF"_s
            << QByteArray("a\nb\nc\n");
        QTest::newRow("CR LF file") << QByteArray("one\r\n") << -1 << u"two\n"_s << QString()
                                    << u"CRLF"_s << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("mixed file: read breaks as read, typed ones CR LF")
            << QByteArray("a\r\nb\nc\n") << 0 << u"x\ny"_s << QString() << u"Mixed"_s
            << QByteArray("x\r\nya\r\nb\nc\n");
        QTest::newRow("lone CRs are saved as CR LF")
            << QByteArray("a\rb\r") << -1 << u"c\n"_s << QString() << u"CRLF"_s
            << QByteArray("a\r\nb\r\nc\r\n");
        QTest::newRow("lone CR and LF: the CR becomes CR LF, the LF stays")
            << QByteArray("a\rb\nc") << -1 << u"\nd"_s << QString() << u"Mixed"_s
            << QByteArray("a\r\nb\nc\r\n\r\nd\r\n");
        QTest::newRow("no line end at all counts as CR LF")
            << QByteArray("abc") << -1 << u"\nd"_s << QString() << u"CRLF"_s
            << QByteArray("abc\r\n\r\nd\r\n");
    }
    void asReadKeepsTheFilesLineEnds() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        AppFixture app;
        const QString file = newFile(bytes);
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(shownLineEnds(app), shown);
        TextControl::TextBox* text = app.text(1);
        text->SetSelStart(at < 0 ? text->length() : at);
        type(text, typed);
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            app.run("mnuPaste");
        }
        QCOMPARE(shownLineEnds(app), shown);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), written);
        QCOMPARE(shownLineEnds(app), shown);
        // Read again, the file is what it was: the same field, the same bytes on the next save.
        app.run("mnuReload");
        QCOMPARE(shownLineEnds(app), shown);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), written);
    }

    // A chosen kind writes every break so; choosing As Read again goes back to the line ends
    // the file was read with, also after a save with the chosen kind.
    void asReadAgainAfterAChoice_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("chosenShown");
        QTest::addColumn<QByteArray>("chosenWritten");
        QTest::addColumn<QString>("readShown");
        QTest::newRow("mixed, CRLF") << QByteArray("a\r\nb\nc\n") << u"mnuLineEndsCrLf"_s
                                     << u"CRLF"_s << QByteArray("a\r\nb\r\nc\r\n") << u"Mixed"_s;
        QTest::newRow("mixed, LF") << QByteArray("a\r\nb\nc\n") << u"mnuLineEndsLf"_s << u"LF"_s
                                   << QByteArray("a\nb\nc\n") << u"Mixed"_s;
        QTest::newRow("LF, CRLF") << QByteArray("a\nb\n") << u"mnuLineEndsCrLf"_s << u"CRLF"_s
                                  << QByteArray("a\r\nb\r\n") << u"LF"_s;
        QTest::newRow("CR LF, LF") << QByteArray("a\r\nb\r\n") << u"mnuLineEndsLf"_s << u"LF"_s
                                   << QByteArray("a\nb\n") << u"CRLF"_s;
        QTest::newRow("LF, CR") << QByteArray("a\nb\n") << u"mnuLineEndsCr"_s << u"CR"_s
                                << QByteArray("a\rb\r") << u"LF"_s;
    }
    void asReadAgainAfterAChoice() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, choice);
        QFETCH(QString, chosenShown);
        QFETCH(QByteArray, chosenWritten);
        QFETCH(QString, readShown);
        AppFixture app;
        const QString file = newFile(bytes);
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(shownLineEnds(app), readShown);
        app.run(choice.toLatin1().constData());
        QCOMPARE(shownLineEnds(app), chosenShown);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), chosenWritten);
        QCOMPARE(shownLineEnds(app), chosenShown);

        app.run("mnuLineEndsAsRead");
        QCOMPARE(shownLineEnds(app), readShown);
        QVERIFY(Modified[1]); // the file will change back
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), bytes);
        QCOMPARE(shownLineEnds(app), readShown);
    }

    // A choice belongs to the text it was made for: a file opened into the same window is
    // saved with its own line ends.
    void openStartsAsRead() {
        AppFixture app;
        app.run("mnuLineEndsLf");
        QCOMPARE(shownLineEnds(app), u"LF"_s);
        const QString file = newFile("a\r\nb\r\n");
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.doc(1)->LineEndsChoice, TextFile::LineEndsChoice::AsRead);
        QCOMPARE(shownLineEnds(app), u"CRLF"_s);
        type(app.text(1), u"x\n"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("x\r\na\r\nb\r\n"));
    }

    // Use for New Documents: the active document's choice becomes that of every new
    // document, in this run and the next; As Read is CR LF.
    void newDocumentsTakeTheKeptLineEnds_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("LF") << u"mnuLineEndsLf"_s << QByteArray("lf\n") << u"LF"_s
                            << QByteArray("a\nb\n");
        QTest::newRow("CR") << u"mnuLineEndsCr"_s << QByteArray("cr\n") << u"CR"_s
                            << QByteArray("a\rb\r");
        QTest::newRow("CRLF") << u"mnuLineEndsCrLf"_s << QByteArray("crlf\n") << u"CRLF"_s
                              << QByteArray("a\r\nb\r\n");
        QTest::newRow("As Read") << u"mnuLineEndsAsRead"_s << QByteArray("crlf\n") << u"CRLF"_s
                                 << QByteArray("a\r\nb\r\n");
    }
    void newDocumentsTakeTheKeptLineEnds() {
        QFETCH(QString, choice);
        QFETCH(QByteArray, kept);
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        {
            AppFixture app;
            QVERIFY(NewDocumentLineEnds::Set(TextFile::LineEndsChoice::Lf)); // not the default
            app.run(choice.toLatin1().constData());
            app.run("mnuLineEndsForNewDocuments");
            QVERIFY(app.dialogs.done()); // nothing to ask
            QCOMPARE(app.main.statusBar()->currentMessage(),
                     u"New documents will be saved with %1 line ends"_s.arg(shown));
            QCOMPARE(TestFiles::read(NewDocumentLineEnds::StorePath()), kept);
            app.run("mnuNew");
            QCOMPARE(shownLineEnds(app), shown);
        }
        AppFixture next; // the next run: Document 1 is new too
        QCOMPARE(shownLineEnds(next), shown);
        QVERIFY(!Modified[1]); // nothing to save yet
        type(next.text(1), u"a\nb"_s);
        const QString file = dir.filePath(u"new-%1.txt"_s.arg(++files));
        next.dialogs.expectFile(file);
        next.run("mnuSave");
        QCOMPARE(TestFiles::read(file), written);
        // A file opened into a new document keeps its own line ends.
        const QString unixFile = newFile("one\n");
        next.run("mnuNew");
        next.dialogs.expectFile(unixFile);
        next.run("mnuOpen");
        type(next.text(2), u"zero\n"_s);
        next.run("mnuSave");
        QCOMPARE(TestFiles::read(unixFile), QByteArray("zero\none\n"));
    }

    // From the command line, a drop or standard input: a file or text that was read keeps its
    // own line ends, a named file that does not exist yet is a new document.
    void handedFromOutsideUnderKeptLineEnds() {
        QVERIFY(NewDocumentLineEnds::Set(TextFile::LineEndsChoice::Cr));
        AppFixture app;
        QCOMPARE(shownLineEnds(app), u"CR"_s);
        const QString unixFile = newFile("one\n"), fresh = dir.filePath(u"fresh.txt"_s);
        FileRequest piped = FileRequest::text(u"standard input"_s);
        piped.bytes = "from a pipe\n";
        OpenFileRequests({FileRequest::file(unixFile), FileRequest::file(fresh), piped});
        QCOMPARE(app.openCount(), 3);
        const QStringList expected{u"LF"_s, u"CR"_s, u"LF"_s};
        for (short s = 1; s <= 3; ++s) {
            app.main.mdiArea()->setActiveSubWindow(app.doc(s));
            QCOMPARE(shownLineEnds(app), expected[s - 1]);
        }
        app.main.mdiArea()->setActiveSubWindow(app.doc(2));
        type(app.text(2), u"a\nb"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(fresh), QByteArray("a\rb\r"));
    }

    // A config folder that cannot be made: the user is told, new documents stay CR LF.
    void keptLineEndsThatCannotBeWritten() {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const QString blocker = newFile("not a folder");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
        AppFixture app;
        app.run("mnuLineEndsLf");
        app.dialogs.expectMessage();
        app.run("mnuLineEndsForNewDocuments");
        qputenv("XDG_CONFIG_HOME", config);
        QCOMPARE(app.dialogs.messages().size(), 1);
        QVERIFY2(app.dialogs.messages()[0].startsWith(
                     u"Cannot keep the line ends for new documents: "_s),
                 qPrintable(app.dialogs.messages()[0]));
        QVERIFY(app.dialogs.messages()[0].size() > 46); // with the reason
        app.run("mnuNew");
        QCOMPARE(shownLineEnds(app), u"CRLF"_s);
    }

    // What is kept is read strictly: a word it does not know is CR LF, not a guess.
    void keptLineEndsReadBack_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("choice");
        QTest::newRow("lf") << QByteArray("lf\n") << int(TextFile::LineEndsChoice::Lf);
        QTest::newRow("cr without a line end")
            << QByteArray("cr") << int(TextFile::LineEndsChoice::Cr);
        QTest::newRow("unknown") << QByteArray("lfx\n") << int(TextFile::LineEndsChoice::CrLf);
        QTest::newRow("empty") << QByteArray() << int(TextFile::LineEndsChoice::CrLf);
        QTest::newRow("as-read is no kind")
            << QByteArray("as-read\n") << int(TextFile::LineEndsChoice::CrLf);
    }
    void keptLineEndsReadBack() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, choice);
        QVERIFY(NewDocumentLineEnds::Set(TextFile::LineEndsChoice::CrLf)); // makes the folder
        QVERIFY(TestFiles::write(NewDocumentLineEnds::StorePath(), bytes));
        QCOMPARE(int(NewDocumentLineEnds::Get()), choice);
        QFile::remove(NewDocumentLineEnds::StorePath());
        QCOMPARE(NewDocumentLineEnds::Get(), TextFile::LineEndsChoice::CrLf);
    }
};

QUILLET_TEST_MAIN(TestLineEnds)
#include "tst_lineends.moc"

#include "files/FileCommands.h"
#include "support/AppFixture.h"
#include "support/Files.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;

class TestFileCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    void openLoadsWithLineRuleAndNoMark() {
        AppFixture app;
        const QString file = path("notes.txt");
        QVERIFY(TestFiles::write(file, "one\rtwo\r\nthree"));
        QTest::keyClicks(app.text(1), u"before"_s);
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        const auto& shown = app.dialogs.shown().back();
        QCOMPARE(shown.fileKind, Platform::FileDialogKind::Open);
        QVERIFY(!shown.mustExist);
        QCOMPARE(shown.nameFilters,
                 QStringList({u"Text Files (*.txt *.TXT)"_s, u"All Files (*)"_s}));
        QCOMPARE(app.text(1)->Text(), u"one\r\ntwo\r\nthree\r\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"notes.txt"_s);
        QVERIFY(!Modified[1]);
        QCOMPARE(DocFileTitle[1], u"notes.txt"_s);
        QCOMPARE(DocFilePath[1], file);
        QCOMPARE(UndoText[1], u"before"_s); // Undo brings back what Open replaced
        QTest::keyClicks(app.text(1), u"x"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*notes.txt"_s);
    }

    void openCancelledOnlyRetakesTheSnapshot() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"text"_s);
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
        app.dialogs.expectFile(missing);
        app.dialogs.expectMessage();
        app.run("mnuOpen");
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"Cannot open \"%1\": No such file or directory"_s.arg(missing)});
        QCOMPARE(app.text(1)->Text(), u"keep"_s);
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
    }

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
        QTest::keyClick(app.text(1), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(app.text(1), u"c"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("a\r\nb\r\nc\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"cycle.txt"_s);
        QVERIFY(!Modified[1]);
    }

    void saveOfUntitledIsSaveAs() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"draft"_s);
        app.dialogs.expectFile(std::nullopt);
        app.run("mnuSave");
        QCOMPARE(app.dialogs.shown().back().fileKind, Platform::FileDialogKind::Save);
        QVERIFY(!app.dialogs.shown().back().confirmOverwrite);
        QVERIFY(Modified[1]);
        const QString file = path("draft.txt");
        QVERIFY(TestFiles::write(file, "replaced without a question"));
        app.dialogs.expectFile(file);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("draft\r\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"draft.txt"_s);
        QCOMPARE(DocFilePath[1], file);
        QVERIFY(!Modified[1]);
    }

    void saveAsWithNoDocumentOpenAsksFirst() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        const QString file = path("new.txt");
        app.dialogs.expectFile(file);
        app.run("mnuSaveAs");
        QCOMPARE(app.openCount(), 1);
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
        app.text(1)->SetSelText(u"\u20ac"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("caf\xE9\r\n\x80\r\n"));
        app.text(1)->SetSelText(u"\u4e2d"_s);
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QCOMPARE(app.dialogs.messages().last(),
                 u"\"%1\" was saved as UTF-8, because the text holds characters that "
                 u"Windows-1252 cannot store."_s.arg(file));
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
        QVERIFY(app.dialogs.messages().last().startsWith(u"Cannot save \"%1\": "_s.arg(bad)));
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        QVERIFY(DocFilePath[1].isEmpty());
    }

    // A save the user stopped through its progress leaves the file and tells nothing.
    void cancelledWriteTellsNothing() {
        AppFixture app;
        const QString file = path("stopped.txt");
        QVERIFY(TestFiles::write(file, "old\r\n"));
        app.text(1)->SetText(QString(200000, u'x'));
        QVERIFY(!WriteDocumentFile(app.doc(1), file, [](qint64, qint64) { return false; }));
        QCOMPARE(TestFiles::read(file), QByteArray("old\r\n"));
        QVERIFY(app.dialogs.messages().isEmpty());
    }

    void twoDocumentsOnOnePathAreIndependent() {
        AppFixture app;
        const QString file = path("shared.txt");
        QVERIFY(TestFiles::write(file, "x\r\n"));
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.run("mnuNew");
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        QTest::keyClick(app.text(2), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(app.text(2), u"2"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("x\r\n2\r\n"));
        QCOMPARE(app.text(1)->Text(), u"x\r\n"_s);
        // The other document's write is no other program's change: no question.
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("x\r\n"));
    }
};

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"

// File > Earlier Versions as a user meets it: saves keep versions, the dialog lists them with
// the lines changed since, and the chosen one opens in a new untitled window as it was read.
#include "files/FileVersions.h"
#include "files/LineChanges.h"
#include "files/TextFile.h"
#include "files/VersionKeeping.h"
#include "files/VersionsDialog.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Windows-1252 with LF line ends, as another system's file reads.
const QByteArray Original = "caf\xe9\nline two\n";

QStringList rowsOf(QDialog& d, int column) {
    QStringList rows;
    auto* list = d.findChild<QTreeWidget*>(u"lstVersions"_s);
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(column);
    return rows;
}

void choose(QDialog& d, int row) {
    auto* list = d.findChild<QTreeWidget*>(u"lstVersions"_s);
    QVERIFY(list);
    list->setCurrentItem(list->topLevelItem(row));
    d.findChild<QPushButton*>(u"cmdOpen"_s)->click();
}

} // namespace

class TestEarlierVersions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Opens `file` in slot 1 and saves it `saves` times, each save adding a line "added N"; the
    // first also makes the first line "tea".
    void openAndSave(AppFixture& app, const QString& file, int saves) {
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        for (int i = 1; i <= saves; ++i) {
            if (i == 1) {
                app.text(1)->SetSelStart(0);
                app.text(1)->SetSelLength(4);
                app.text(1)->SetSelText(u"tea"_s);
            }
            app.text(1)->SetSelStart(app.text(1)->Text().size());
            app.text(1)->SetSelText(u"added %1\n"_s.arg(i));
            app.run("mnuSave");
            QVERIFY(!Modified[1]);
        }
        VersionKeeping::Of(app.main).waitForDone();
    }

private slots:
    void init() { QDir(FileVersions::RootFolder()).removeRecursively(); }

    // Five saves, five versions; the first opens in a new untitled window with the file's
    // first bytes, their encoding and line ends, and the status bar says which it is.
    void openTheFirstOfFiveSaves() {
        const QString file = dir.filePath(u"notes.txt"_s);
        TestFiles::write(file, Original);
        AppFixture app;
        openAndSave(app, file, 5);
        const QList<FileVersions::Version> versions =
            FileVersions::List(FileVersions::CanonicalOf(FileName::fromPath(file)));
        QCOMPARE(versions.size(), 5);
        QCOMPARE(TestFiles::read(versions.last().path.path()), Original);

        app.dialogs.expectModal([&](QDialog& d) {
            QCOMPARE(d.windowTitle(), u"Earlier Versions"_s);
            QCOMPARE(rowsOf(d, 0).size(), 5);
            QCOMPARE(rowsOf(d, 0).last(), VersionsDialog::TimeText(versions.last().time));
            // Counted in the background: "..." until known.
            QCOMPARE(rowsOf(d, 2), QStringList(5, u"..."_s));
            QTRY_VERIFY(!rowsOf(d, 2).contains(u"..."_s));
            QCOMPARE(rowsOf(d, 2), QStringList({u"+1 -0"_s, u"+2 -0"_s, u"+3 -0"_s, u"+4 -0"_s,
                                                u"+6 -1"_s}));
            choose(d, 4);
        });
        app.run("mnuVersions");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.openCount(), 2);
        const short s = app.active()->slot();
        QCOMPARE(s, short(2));
        QCOMPARE(app.active()->windowTitle(), u"Document 2"_s);
        QVERIFY(DocFilePath[s].isEmpty());
        QVERIFY(!Modified[s]);
        const TextFile::ReadResult first = TextFile::Load(Original);
        QCOMPARE(app.text(s)->Text(), first.text);
        QCOMPARE(app.doc(s)->Encoding, TextFile::Encoding::Windows1252);
        QCOMPARE(app.doc(s)->LineEnds, TextFile::LineEnds::Lf);
        QCOMPARE(app.main.statusBar()->currentMessage(),
                 u"Version of notes.txt, "_s + VersionsDialog::TimeText(versions.last().time));
        // Saved under a new name, it is the file's first bytes again.
        const QString copy = dir.filePath(u"first-again.txt"_s);
        app.dialogs.expectFile(copy);
        app.run("mnuSaveAs");
        QCOMPARE(TestFiles::read(copy), Original);
        // The file itself is as the last save left it.
        QCOMPARE(app.text(1)->Text(), TextFile::Load(TestFiles::read(file)).text);
    }

    // Close opens nothing; with every window slot taken, New's own message and nothing else.
    void closeOrAFullTableOpensNothing() {
        const QString file = dir.filePath(u"full.txt"_s);
        TestFiles::write(file, Original);
        AppFixture app;
        openAndSave(app, file, 1);
        app.dialogs.expectModal([](QDialog& d) {
            d.findChild<QPushButton*>(u"cmdClose"_s)->click();
        });
        app.run("mnuVersions");
        QCOMPARE(app.openCount(), 1);
        for (int i = 2; i <= MaxDocuments; ++i)
            app.run("mnuNew");
        QCOMPARE(app.openCount(), int(MaxDocuments));
        app.doc(1)->bringToFront();
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        // Enter opens the selected one, the newest at first.
        app.dialogs.expectModal([](QDialog& d) {
            QTest::keyClick(d.findChild<QTreeWidget*>(u"lstVersions"_s), Qt::Key_Return);
        });
        app.dialogs.expectMessage();
        app.run("mnuVersions");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.messages().value(0),
                 u"You are only allowed 30 documents opened at one time."_s);
        QCOMPARE(app.openCount(), int(MaxDocuments));
    }

    // A document without a file, or a file without versions yet, is told so; no dialog.
    void nothingToList() {
        AppFixture app;
        app.dialogs.expectMessage();
        app.run("mnuVersions");
        const QString file = dir.filePath(u"fresh.txt"_s);
        TestFiles::write(file, Original);
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.dialogs.expectMessage();
        app.run("mnuVersions");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.messages(),
                 QStringList({u"\"Document 1\" has no earlier versions: it has not been saved yet."_s,
                              u"No earlier version of \"fresh.txt\" is kept yet: each save keeps one."_s}));
        QCOMPARE(app.openCount(), 1);
    }

    // Lines added and removed as a shortest script of whole lines counts them.
    void lineCounts_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<qint64>("added");
        QTest::addColumn<qint64>("removed");
        QTest::newRow("same") << u"a\r\nb\r\n"_s << u"a\r\nb\r\n"_s << 0LL << 0LL;
        QTest::newRow("line ends alone") << u"a\nb\rc\r\n"_s << u"a\r\nb\r\nc\r\n"_s << 0LL << 0LL;
        QTest::newRow("one changed") << u"a\nb\nc\n"_s << u"a\nB\nc\n"_s << 1LL << 1LL;
        QTest::newRow("added in the middle") << u"a\nc\n"_s << u"a\nb\nb2\nc\n"_s << 2LL << 0LL;
        QTest::newRow("moved") << u"a\nb\nc\n"_s << u"b\nc\na\n"_s << 1LL << 1LL;
        QTest::newRow("from nothing") << QString() << u"a\nb"_s << 2LL << 0LL;
        QTest::newRow("to nothing") << u"a\nb\n"_s << QString() << 0LL << 2LL;
        QTest::newRow("repeated lines") << u"x\nx\nx\n"_s << u"x\ny\nx\n"_s << 1LL << 1LL;
    }
    void lineCounts() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(qint64, added);
        QFETCH(qint64, removed);
        const std::atomic_bool stop{false};
        const LineChanges::Count c = LineChanges::Between(LineChanges::LineValues(older),
                                                          LineChanges::LineValues(newer), stop);
        QCOMPARE(c.added, added);
        QCOMPARE(c.removed, removed);
    }
};

QUILLET_TEST_MAIN(TestEarlierVersions)

#include "tst_earlierversions.moc"

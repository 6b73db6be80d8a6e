// The Format menu's view items: they change how the active document is shown, the next new
// document starts the same way, and the status bar tells what the menu, without check marks,
// cannot.
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace {

QString field(AppFixture& app, const char* name) {
    QApplication::processEvents(); // the bar refreshes once the command is done
    auto* label = app.main.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(app.main.statusBar()) ? label->text() : QString();
}

} // namespace

class TestViewCommands : public QObject {
    Q_OBJECT


private slots:
    void itemsToggleTheActiveDocumentOnly_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("wordWrap");
        QTest::addColumn<int>("lineNumbers");
        QTest::addColumn<int>("whiteSpace");
        QTest::addColumn<int>("zoom");
        QTest::newRow("Word Wrap") << u"mnuWordWrap"_s << 1 << 0 << 0 << 100;
        QTest::newRow("Line Numbers") << u"mnuLineNumbers"_s << 0 << 1 << 0 << 100;
        QTest::newRow("Show White Space") << u"mnuShowWhiteSpace"_s << 0 << 0 << 1 << 100;
        QTest::newRow("Zoom In") << u"mnuZoomIn"_s << 0 << 0 << 0 << 110;
        QTest::newRow("Zoom Out") << u"mnuZoomOut"_s << 0 << 0 << 0 << 90;
        QTest::newRow("Reset Zoom") << u"mnuResetZoom"_s << 0 << 0 << 0 << 100;
    }
    void itemsToggleTheActiveDocumentOnly() {
        QFETCH(QString, item);
        QFETCH(int, wordWrap);
        QFETCH(int, lineNumbers);
        QFETCH(int, whiteSpace);
        QFETCH(int, zoom);
        AppFixture app;
        app.run("mnuNew");
        app.text(2)->SetText(u"kept\r\nas it is"_s);
        Module1::Modified[2] = false;
        QCOMPARE(app.active(), app.doc(2));
        app.run(item.toLatin1().constData());
        const TextControl::ViewOptions v = app.text(2)->viewOptions();
        QCOMPARE(int(v.wordWrap), wordWrap);
        QCOMPARE(int(v.lineNumbers), lineNumbers);
        QCOMPARE(int(v.whiteSpace), whiteSpace);
        QCOMPARE(v.zoom, zoom);
        QCOMPARE(app.text(1)->viewOptions(), TextControl::ViewOptions());
        // A view command is no edit: nothing is marked changed, no undo snapshot taken.
        QVERIFY(!Module1::Modified[2]);
        QVERIFY(Module1::UndoText[2].isEmpty());
        QCOMPARE(app.text(2)->Text(), u"kept\r\nas it is"_s);
        // Run twice, a toggle is back where it started.
        if (item != u"mnuZoomIn" && item != u"mnuZoomOut" && item != u"mnuResetZoom") {
            app.run(item.toLatin1().constData());
            QCOMPARE(app.text(2)->viewOptions(), TextControl::ViewOptions());
        }
    }

    // Each state is remembered on its own: what one document changed is what the next new one
    // gets, without what another document kept as it was.
    void newDocumentsStartWithTheViewLastChosen() {
        AppFixture app;
        app.run("mnuLineNumbers"); // document 1
        app.run("mnuNew");
        QVERIFY(app.text(2)->viewOptions().lineNumbers);
        app.run("mnuZoomIn"); // document 2
        app.run("mnuZoomIn");
        QCOMPARE(app.text(1)->viewOptions().zoom, 100);
        app.doc(1)->bringToFront();
        app.run("mnuShowWhiteSpace"); // document 1, still at 100 %
        app.run("mnuNew");
        const TextControl::ViewOptions third = app.text(3)->viewOptions();
        QVERIFY(third.lineNumbers && third.whiteSpace);
        QCOMPARE(third.zoom, 125);
        // A main window of its own starts from the plain view.
        AppFixture other;
        QCOMPARE(other.text(1)->viewOptions(), TextControl::ViewOptions());
    }

    void statusBarShowsTheZoomAndFontKeepsItsSize() {
        AppFixture app;
        QFont font(u"DejaVu Sans"_s, 12);
        app.text(1)->setFont(font);
        QCOMPARE(field(app, "statusZoom"), QString());
        for (int i = 0; i < 3; ++i)
            app.run("mnuZoomIn");
        QCOMPARE(field(app, "statusZoom"), u"150%"_s);
        QCOMPARE(app.text(1)->font(), font); // the size Format > Font shows and sets
        app.run("mnuNew");
        QCOMPARE(field(app, "statusZoom"), u"150%"_s);
        app.run("mnuResetZoom");
        QCOMPARE(field(app, "statusZoom"), QString());
        app.doc(1)->bringToFront();
        QCOMPARE(field(app, "statusZoom"), u"150%"_s); // the bar follows the active document
        for (int i = 0; i < 20; ++i)
            app.run("mnuZoomIn");
        QCOMPARE(field(app, "statusZoom"), u"500%"_s);
        for (int i = 0; i < 30; ++i)
            app.run("mnuZoomOut");
        QCOMPARE(field(app, "statusZoom"), u"25%"_s);
    }
};

QUILLET_TEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"

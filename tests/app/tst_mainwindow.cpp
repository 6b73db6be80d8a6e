/*
 * Runs the main window in a fixture that each test builds anew, and checks its menu bar and how it
 * closes. The bar is walked recursively into rows and compared with a table typed out by hand, so
 * captions, shortcuts and order are all fixed there. Other tests send real key presses to the text
 * area, the window or an open menu, and look at which command fired or which menu is showing. The
 * closing tests deliver the pending deletions by hand before they count documents, since a window
 * waiting for deletion is gone only after that.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWhatsThis>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// One row of the expected menu bar. The strings are read as Latin-1, and an empty caption with an
// empty shortcut is how a separator is written.
struct Expected {
    const char* path; // menu names from the bar down, separated by '/'
    // The "&" is part of the comparison, so moving an access key to another letter fails the test
    // even if the words stay the same.
    const char* caption;
    // Portable text, with several shortcuts joined by "; " in the order the action holds them, as
    // in "Ctrl+Y; Ctrl+Shift+Z".
    const char* shortcut;
};

// The menu bar as the user must find it, typed out item by item.
const Expected Menu[] = {
    {"mnuFile", "&File", ""},
    {"mnuFile/mnuNew", "&New", "Ctrl+N"},
    {"mnuFile/mnuOpen", "&Open", "Ctrl+O"},
    {"mnuFile/mnuSave", "&Save", "Ctrl+S"},
    {"mnuFile/mnuSaveAs", "Save &As", ""},
    {"mnuFile/mnuReload", "R&eload", "Ctrl+R"},
    {"mnuFile/mnuVersions", "Earlier &Versions...", ""},
    {"mnuFile/mnuReopenWithEncoding", "Reopen &with Encoding", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenUtf8", "UTF-8", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1252", "Windows-1252", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_1", "ISO-8859-1", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_2", "ISO-8859-2", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_3", "ISO-8859-3", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_4", "ISO-8859-4", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_5", "ISO-8859-5", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_6", "ISO-8859-6", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_7", "ISO-8859-7", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_8", "ISO-8859-8", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_9", "ISO-8859-9", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_10", "ISO-8859-10", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_11", "ISO-8859-11", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_13", "ISO-8859-13", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_14", "ISO-8859-14", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_15", "ISO-8859-15", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenIso8859_16", "ISO-8859-16", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1250", "Windows-1250", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1251", "Windows-1251", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1253", "Windows-1253", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1254", "Windows-1254", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1255", "Windows-1255", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1256", "Windows-1256", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1257", "Windows-1257", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenWindows1258", "Windows-1258", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenKoi8R", "KOI8-R", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenKoi8U", "KOI8-U", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenShiftJis", "Shift_JIS", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenShiftJisX0201", "Shift_JIS (JIS X 0201)", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenEucJp", "EUC-JP", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenGb18030", "GB18030", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenBig5", "Big5", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenEucKr", "EUC-KR", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenUtf16LeWithMark", "UTF-16 LE", ""},
    {"mnuFile/mnuReopenWithEncoding/mnuReopenUtf16BeWithMark", "UTF-16 BE", ""},
    {"mnuFile/DummyR", "", ""},
    {"mnuFile/mnuRecentFiles", "&Recent Files", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile1", "&1", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile2", "&2", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile3", "&3", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile4", "&4", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile5", "&5", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile6", "&6", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile7", "&7", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile8", "&8", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile9", "&9", ""},
    {"mnuFile/mnuRecentFiles/mnuRecentFile10", "1&0", ""},
    {"mnuFile/DummyA", "", ""},
    {"mnuFile/mnuPrint", "&Print", "Ctrl+P"},
    {"mnuFile/DummyB", "", ""},
    {"mnuFile/mnuClose", "&Close", ""},
    {"mnuFile/mnuCloseAll", "C&lose All", ""},
    {"mnuFile/DummyAA", "", ""},
    {"mnuFile/mnuExit", "E&xit", "Ctrl+Q"},
    {"mnuEdit", "&Edit", ""},
    {"mnuEdit/mnuUndo", "&Undo", "Ctrl+Z"},
    {"mnuEdit/mnuRedo", "&Redo", "Ctrl+Y; Ctrl+Shift+Z"},
    {"mnuEdit/mnuUndoHistory", "Undo &History...", ""},
    {"mnuEdit/DummyC", "", ""},
    {"mnuEdit/mnuCut", "Cu&t", "Ctrl+X"},
    {"mnuEdit/mnuCopy", "&Copy", "Ctrl+C"},
    {"mnuEdit/mnuPaste", "&Paste", "Ctrl+V"},
    {"mnuEdit/mnuDelete", "De&lete", "Del"},
    {"mnuEdit/DummyD", "", ""},
    {"mnuEdit/mnuSelectAll", "Select &All", "Ctrl+A"},
    {"mnuEdit/DummyE", "", ""},
    {"mnuEdit/mnuFind", "&Find", "Ctrl+F"},
    {"mnuEdit/mnuFindNext", "Find &Next", "F3"},
    {"mnuEdit/mnuFindPrevious", "Find Pre&vious", "Ctrl+Shift+G"},
    {"mnuEdit/mnuReplace", "R&eplace...", "Ctrl+H"},
    {"mnuEdit/mnuGoToLine", "&Go to Line...", "Ctrl+G"},
    {"mnuInsert", "&Insert", ""},
    {"mnuInsert/mnuInsertDate", "&Date", ""},
    {"mnuInsert/mnuInsertDate/mnuInsertDateShort", "&Short", ""},
    {"mnuInsert/mnuInsertDate/mnuInsertDateMedium", "&Medium", ""},
    {"mnuInsert/mnuInsertDate/mnuInsertDateLong", "&Long", ""},
    {"mnuInsert/mnuInsertTime", "&Time", ""},
    {"mnuInsert/mnuInsertTime/mnuInsertTimeShort", "&Short", ""},
    {"mnuInsert/mnuInsertTime/mnuInsertTimeMedium", "&Medium", ""},
    {"mnuInsert/mnuInsertTime/mnuInsertTimeLong", "&Long", ""},
    {"mnuInsert/mnuInsertFileName", "&FileName", ""},
    {"mnuInsert/mnuInsertPathAndFile", "&Path and File", ""},
    {"mnuFormat", "&Format", ""},
    {"mnuFormat/mnuFont", "&Font", "F9"},
    {"mnuFormat/DummyF", "", ""},
    {"mnuFormat/mnuEncryptHex", "&Encrypt (Hex)", "Shift+F1"},
    {"mnuFormat/mnuDecryptHex", "&Decrypt (Hex)", "Shift+F2"},
    {"mnuFormat/mnuEncryptBinary", "E&ncrypt (Binary)", "Shift+F3"},
    {"mnuFormat/mnuDecryptBinary", "De&crypt (Binary)", "Shift+F4"},
    {"mnuFormat/DummyG", "", ""},
    {"mnuFormat/mnuUnWebPagify", "Un&WebPagify", "Ctrl+W"},
    {"mnuFormat/DummyH", "", ""},
    {"mnuFormat/mnuLineEnds", "&Line Ends", ""},
    {"mnuFormat/mnuLineEnds/mnuLineEndsAsRead", "&As Read", ""},
    {"mnuFormat/mnuLineEnds/mnuLineEndsCrLf", "&CRLF", ""},
    {"mnuFormat/mnuLineEnds/mnuLineEndsLf", "&LF", ""},
    {"mnuFormat/mnuLineEnds/mnuLineEndsCr", "C&R", ""},
    {"mnuFormat/mnuLineEnds/DummyLE", "", ""},
    {"mnuFormat/mnuLineEnds/mnuLineEndsForNewDocuments", "Use for &New Documents", ""},
    {"mnuFormat/DummyV", "", ""},
    {"mnuFormat/mnuWordWrap", "Word W&rap", ""},
    {"mnuFormat/mnuLineNumbers", "Line Nu&mbers", "Ctrl+Shift+L"},
    {"mnuFormat/mnuShowWhiteSpace", "Show White &Space", ""},
    {"mnuFormat/mnuZoomIn", "Zoom &In", "Ctrl++; Ctrl+="},
    {"mnuFormat/mnuZoomOut", "Zoom &Out", "Ctrl+-"},
    {"mnuFormat/mnuResetZoom", "Reset &Zoom", "Ctrl+0"},
    {"mnuWindow", "&Window", ""},
    {"mnuWindow/mnuArrHoriz", "Tile &Horizontally", ""},
    {"mnuWindow/mnuArrVert", "Tile &Vertically", ""},
    {"mnuWindow/mnuCascade", "&Cascade", ""},
    {"mnuWindow/mnuArrIcons", "&Arrange Icons", ""},
    {"mnuWindow/DummyK", "", ""},
    {"mnuWindow/mnuMinimizeAll", "&Minimize All", ""},
    {"mnuWindow/DummyL", "", ""},
    {"mnuWindow/mnuNextDoc", "&Next Document", "F1"},
    {"mnuWindow/mnuPreviousDoc", "&Previous Document", "F2"},
};

// Walks the menu bar as built, in order, giving the same shape as Menu.
void collect(const QList<QAction*>& actions, const QString& prefix, QList<QStringList>& out) {
    // A submenu's items are added straight after the item that opens it, so the rows in Menu must
    // stand in the same depth-first order.
    for (QAction* a : actions) {
        // The name is read from the action, also for an item that opens a menu. The tests below
        // look up a QMenu by the same name, so both objects must carry it.
        const QString path = prefix.isEmpty() ? a->objectName() : prefix + u'/' + a->objectName();
        // The text of a separator is left out so that it matches the empty caption in the table.
        // PortableText keeps the key names the same whatever the language or platform.
        out.append({path, a->isSeparator() ? QString() : a->text(),
                    QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText)});
        // Each item must be enabled, visible and not checkable. On a failure the macro returns
        // from this call of collect() only: the test is marked as failed, but the caller goes on
        // with a shorter list, so the comparison afterwards may differ as well.
        QVERIFY2(a->isEnabled() && a->isVisible() && !a->isCheckable(), qPrintable(path));
        // menu() is null for a plain item, which ends the recursion.
        if (a->menu())
            collect(a->menu()->actions(), path, out);
    }
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Both sides are flat lists of path, caption and shortcuts compared in order, so a missing,
    // added or moved item fails just as a changed one does. A change to the menu has to be made in
    // the table too.
    void menuMatchesItemForItem() {
        AppFixture app;
        QList<QStringList> built;
        collect(app.main.menuBar()->actions(), QString(), built);
        QList<QStringList> expected;
        for (const Expected& e : Menu)
            expected.append({QString::fromLatin1(e.path), QString::fromLatin1(e.caption),
                             QString::fromLatin1(e.shortcut)});
        QCOMPARE(built, expected);
    }

    // Keys that Qt or the text area would otherwise take run the menu's command instead.
    void shortcutsReachTheMenu_data() {
        // Key and modifiers travel as int and are cast back in the test. The item is the object
        // name of the action that must fire.
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Del") << u"mnuDelete"_s << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W, not the window's Close")
            << u"mnuUnWebPagify"_s << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("Shift+F1, not What's This")
            << u"mnuEncryptHex"_s << int(Qt::Key_F1) << int(Qt::ShiftModifier);
        QTest::newRow("F1") << u"mnuNextDoc"_s << int(Qt::Key_F1) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+A") << u"mnuSelectAll"_s << int(Qt::Key_A) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Z") << u"mnuUndo"_s << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Y") << u"mnuRedo"_s << int(Qt::Key_Y) << int(Qt::ControlModifier);
        // This is the second of Redo's two shortcuts; the row for Ctrl+Y covers the first.
        QTest::newRow("Ctrl+Shift+Z, not Undo")
            << u"mnuRedo"_s << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+H, not a backspace")
            << u"mnuReplace"_s << int(Qt::Key_H) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+G") << u"mnuGoToLine"_s << int(Qt::Key_G) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+G, not Go to Line")
            << u"mnuFindPrevious"_s << int(Qt::Key_G)
            << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Shift+F3 stays Encrypt (Binary)")
            << u"mnuEncryptBinary"_s << int(Qt::Key_F3) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Shift+L") << u"mnuLineNumbers"_s << int(Qt::Key_L)
                                      << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl++") << u"mnuZoomIn"_s << int(Qt::Key_Plus) << int(Qt::ControlModifier);
        // The second shortcut of Zoom In, for keyboards where plus needs Shift and the bare key is
        // "=".
        QTest::newRow("Ctrl+=") << u"mnuZoomIn"_s << int(Qt::Key_Equal) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+-") << u"mnuZoomOut"_s << int(Qt::Key_Minus) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+0") << u"mnuResetZoom"_s << int(Qt::Key_0) << int(Qt::ControlModifier);
    }

    // Sends one key to the focused text area and expects exactly one trigger of the named action,
    // with the text, the document window and the help mode untouched.
    void shortcutsReachTheMenu() {
        QFETCH(QString, item);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        AppFixture app;
        // With the caret after "a", a key that edits the text shows up: Delete would leave "ac"
        // and a backspace "bc".
        app.text(1)->SetText(u"abc"_s);
        app.text(1)->SetSelStart(1);
        // The focus must be in the text area, because the rows are about keys that it or Qt could
        // take before the menu does.
        app.text(1)->setFocus();
        QAction* a = app.main.findChild<QAction*>(item);
        QVERIFY(a);
        // Count the command without running it, so only the key's routing is measured.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        // The spy has to come after the disconnect, which removes every connection of this signal
        // and would take the spy's own with it.
        QSignalSpy spy(a, &QAction::triggered);
        QTest::keyClick(app.text(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(app.text(1)->Text(), u"abc"_s); // the character after the caret stays
        QCOMPARE(app.openCount(), 1);            // the document window is still open
        QVERIFY(!QWhatsThis::inWhatsThisMode());
    }

    // Within each menu an access key picks one item only, so a key never has to be pressed twice.
    void noTwoItemsOfAMenuShareAnAccessKey() {
        AppFixture app;
        // findChildren searches at every depth, so submenus are checked too. The bar's own items
        // are in none of these menus, so File and Format sharing F is no failure here.
        for (QMenu* menu : app.main.menuBar()->findChildren<QMenu*>()) {
            // Maps a key to the name of the first item that has it. It starts empty for each menu,
            // since the same letter may be used again in another one.
            QHash<int, QString> seen;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                // For "&Save" this is Alt+S, and for "1&0" it is Alt+0. A caption without "&",
                // such as "UTF-8", gives an empty sequence and is passed over.
                const QKeySequence key = QKeySequence::mnemonic(a->text());
                if (key.isEmpty())
                    continue;
                // key() leaves the Alt modifier out, so the map is keyed by the letter or digit
                // alone.
                const int k = key[0].key();
                QVERIFY2(!seen.contains(k), qPrintable(seen.value(k) + u" and "_s + a->objectName()));
                seen.insert(k, a->objectName());
            }
        }
    }

    // File and Format share the access key F: Alt+F with no menu open is always File, and F
    // pressed while a menu of the bar is open goes on to the next menu having that key.
    void sharedAccessKey() {
        // The fixture starts with one document and mnuNew adds a second, which the closing loop
        // below counts on.
        AppFixture app;
        app.run("mnuNew");
        QMenu* file = app.main.findChild<QMenu*>(u"mnuFile"_s);
        QMenu* format = app.main.findChild<QMenu*>(u"mnuFormat"_s);
        QVERIFY(file && format);
        // Gives null when no popup is open, so it serves both to name the open menu and to wait
        // until it has closed.
        auto openMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        // One press would prove little: Qt hands an ambiguous shortcut to the next owner at each
        // press, so File and Format could take turns.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&app.main, Qt::Key_F, Qt::AltModifier);
            QCOMPARE(openMenu(), file);
            QTest::keyClick(openMenu(), Qt::Key_Escape);
            // Waits with the event loop running, as the menu need not be gone at once; the next
            // key must not meet a menu that is still closing.
            QTRY_VERIFY(!openMenu());
            QTest::keyClick(app.active()->Text1, Qt::Key_Escape); // leave the bar, if active
        }
        // Alt+F, C closes a document each time; it never reaches Decrypt (Binary), whose key
        // prompt would be an unexpected dialog here.
        for (int open = 2; open > 0; --open) {
            // active() is asked again on each round, because the document that had the focus in
            // the round before has been closed.
            QTest::keyClick(app.active()->Text1, Qt::Key_F, Qt::AltModifier);
            QCOMPARE(openMenu(), file);
            // In File the key C is Close, while in Format it is Decrypt (Binary), so a wrong menu
            // would show itself here.
            QTest::keyClick(openMenu(), Qt::Key_C);
            // Closed documents are deleted later, and a plain key click doesn't deliver that.
            // Without this line the count could still include them: it must go from 2 to 1 and
            // then to 0.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(app.openCount(), open - 1);
            QTRY_VERIFY(!openMenu());
        }
        // The loop has closed all documents, and the steps below need an active one to send keys
        // to.
        app.run("mnuNew");
        QTest::keyClick(&app.main, Qt::Key_F, Qt::AltModifier);
        // No item in File has F as its access key, so the press is free to move on along the bar.
        // In Format it would pick Font.
        QTest::keyClick(openMenu(), Qt::Key_F);
        QCOMPARE(openMenu(), format);
        QTest::keyClick(openMenu(), Qt::Key_Right); // the arrows walk the bar as before
        // The bar runs File, Edit, Insert, Format, Window, so one step right of Format is Window
        // and one step left leads back.
        QCOMPARE(openMenu(), app.main.findChild<QMenu*>(u"mnuWindow"_s));
        QTest::keyClick(openMenu(), Qt::Key_Left);
        QCOMPARE(openMenu(), format);
        QTest::keyClick(openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
        // From a menu without the key, F changes nothing, as before.
        QTest::keyClick(app.active()->Text1, Qt::Key_W, Qt::AltModifier);
        QMenu* window = openMenu();
        QCOMPARE(window, app.main.findChild<QMenu*>(u"mnuWindow"_s));
        // No item of Window has F either, so the key could only have moved to another menu, and
        // the same menu must still be open afterwards.
        QTest::keyClick(window, Qt::Key_F);
        QCOMPARE(openMenu(), window);
        // Closes the popup so that none is left open when the fixture is destroyed.
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // Ctrl+Q is pressed in the second document, and both documents must go, not just the one with
    // the focus.
    void exitClosesEverything() {
        AppFixture app;
        app.run("mnuNew");
        QTest::keyClick(app.text(2), Qt::Key_Q, Qt::ControlModifier);
        // Delivers the pending deletions first, so that the count and the slots are read after the
        // windows are really gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!app.main.isVisible());
        QCOMPARE(app.openCount(), 0);
        // Slots are numbered from 1. Both must be free again, or closed documents would still hold
        // their places.
        QVERIFY(!SlotInUse[1] && !SlotInUse[2]);
    }

    void closeBoxOfTheMainWindowIsExit() {
        AppFixture app;
        // close() returns false if the window refuses to close. The document is untouched here, so
        // nothing should hold it back.
        QVERIFY(app.main.close());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(app.openCount(), 0);
        QVERIFY(!SlotInUse[1]);
    }
};

QUILLET_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

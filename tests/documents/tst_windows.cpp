/*
 * Runs the commands that switch, cascade, tile and minimize document windows, then compares the
 * active slot, the geometry and the stacking with what is expected. Each test builds its own
 * AppFixture, which starts with Document 1 already open, sends commands by name through app.run
 * and reads windows back by slot number through app.doc. Slots, not the order of opening, decide
 * who comes next, who gets which tile and who gets which icon place. Positions are measured
 * against the viewport of the QMdiArea, because that is the area the subwindows live in.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Opens documents up to `last` and closes all but `keep`.
void keepSlots(AppFixture& app, short last, std::initializer_list<short> keep) {
    // Starts at 2 because the fixture has already opened Document 1; with last = 7 this runs
    // mnuNew six times and fills slots 2 to 7.
    for (short s = 2; s <= last; ++s)
        app.run("mnuNew");
    // Closing waits until all slots are filled, since a slot freed earlier would be taken again by
    // the next mnuNew. With last = 7 and keep = {1, 3, 7} it closes 2, 4, 5 and 6.
    for (short s = 1; s <= last; ++s)
        if (std::find(keep.begin(), keep.end(), s) == keep.end())
            QVERIFY(AppFixture::closeWindow(app.doc(s)));
}

// Goes straight to the QMdiArea, so a test can set its starting point without the commands it is
// checking.
void activate(AppFixture& app, short s) {
    app.main.mdiArea()->setActiveSubWindow(app.doc(s));
}

} // namespace

// Qt Test runs the private slots as tests; one whose name ends in _data only fills the table for
// its namesake, which then runs once per row.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    // Slots 1, 3 and 7 are open, so the gaps must be skipped and both ends must wrap: from 3
    // forward to 7, on to 1, then back to 7 and 3.
    void nextAndPreviousGoBySlot() {
        AppFixture app;
        keepSlots(app, 7, {1, 3, 7});
        activate(app, 3);
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(7));
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(1));
        app.run("mnuPreviousDoc");
        QCOMPARE(ActiveDocIndex(), short(7));
        app.run("mnuPreviousDoc");
        QCOMPARE(ActiveDocIndex(), short(3));
        // F1 and F2 from the text area.
        QTest::keyClick(app.text(3), Qt::Key_F1);
        QCOMPARE(ActiveDocIndex(), short(7));
        // Sent to the text of Document 7, because F1 has just made that one active.
        QTest::keyClick(app.text(7), Qt::Key_F2);
        QCOMPARE(ActiveDocIndex(), short(3));
    }

    // Document 2 is opened last here, after 3. Going by opening order would lead from 1 to 3;
    // going by slot leads to 2.
    void slotOrderIsNotOpeningOrder() {
        AppFixture app;
        keepSlots(app, 3, {1, 3});
        app.run("mnuNew"); // takes slot 2
        activate(app, 1);
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(2));
    }

    void oneOrNoDocument() {
        AppFixture app;
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(1));
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        // With no document left, each of these must cope with an empty workspace.
        for (const char* c : {"mnuCascade", "mnuArrHoriz", "mnuArrVert", "mnuArrIcons",
                              "mnuMinimizeAll", "mnuCloseAll"})
            app.run(c);
        QCOMPARE(app.openCount(), 0); // none of these creates a document
        // Previous has nowhere to go when nothing is open, so it opens a document, which gets the
        // lowest slot, 1.
        app.run("mnuPreviousDoc");
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(ActiveDocIndex(), short(1));
    }

    void minimizeAllAndRestoreOnActivation() {
        AppFixture app;
        app.main.resize(1200, 600);
        app.run("mnuNew");
        app.run("mnuNew");
        app.run("mnuMinimizeAll");
        for (short s = 1; s <= 3; ++s)
            QVERIFY(app.doc(s)->isMinimized());
        app.run("mnuArrIcons");
        const QRect client = app.main.mdiArea()->viewport()->rect();
        // Left to right along the bottom, in slot order.
        QCOMPARE(app.doc(1)->geometry().bottom(), client.bottom());
        // QRect::right() is the last pixel inside (x + width - 1), so the + 1 below means the
        // icons touch without gap or overlap.
        QCOMPARE(app.doc(1)->x(), 0);
        QCOMPARE(app.doc(2)->x(), app.doc(1)->geometry().right() + 1);
        QCOMPARE(app.doc(3)->x(), app.doc(2)->geometry().right() + 1);
        // Icons that do not fit start a new row above.
        app.main.resize(app.doc(1)->width() * 2 + 40, 600);
        // The new width holds two icons and 40 pixels more, so the third has to wrap to x = 0 in
        // the row above.
        app.run("mnuArrIcons");
        QCOMPARE(app.doc(3)->x(), 0);
        QCOMPARE(app.doc(3)->geometry().bottom() + 1, app.doc(1)->y());
        activate(app, 3);
        // From 3 the next slot wraps to 1, and a minimized window reached this way must be
        // restored as well as activated.
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(1));
        QVERIFY(!app.doc(1)->isMinimized());
    }

    // Every new window lies wholly inside the workspace, one step down and right of the window
    // before it, or back at the top left when the next step would leave the workspace.
    void newWindowsCascadeInsideTheWorkspace_data() {
        QTest::addColumn<QSize>("mainSize"); // empty: the designed size
        QTest::addColumn<bool>("fits");
        // A default QSize is -1 by -1, so isValid() is false and the test leaves the main window
        // at its own size.
        QTest::newRow("designed size") << QSize() << true;
        QTest::newRow("1000x700") << QSize(1000, 700) << true;
        QTest::newRow("wide and low") << QSize(1400, 420) << true;
        QTest::newRow("smaller than a window") << QSize(260, 200) << false;
    }
    void newWindowsCascadeInsideTheWorkspace() {
        QFETCH(QSize, mainSize);
        QFETCH(bool, fits);
        AppFixture app;
        if (mainSize.isValid())
            app.main.resize(mainSize);
        QMdiArea* area = app.main.mdiArea();
        const QRect workspace = area->viewport()->rect();
        QCOMPARE(app.doc(1)->pos(), QPoint(0, 0));
        app.run("mnuNew");
        const QPoint step = app.doc(2)->pos(); // one title bar down and right
        // The step is taken from Document 2 because its exact size depends on the title bar of the
        // widget style; only a plausible range, equal in both directions, is required.
        if (fits)
            QVERIFY2(step.x() > 10 && step.x() == step.y() && step.x() < 60,
                     qPrintable(u"%1,%2"_s.arg(step.x()).arg(step.y())));
        else
            QCOMPARE(step, QPoint(0, 0));
        int restarts = 0;
        for (short s = 3; s <= MaxDocuments; ++s) {
            app.run("mnuNew");
            const QRect r = app.doc(s)->geometry(), before = app.doc(s - 1)->geometry();
            const QString where = u"Document %1 at %2,%3 %4x%5 in %6x%7"_s.arg(s)
                                      .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                      .arg(workspace.width()).arg(workspace.height());
            QCOMPARE(r.size(), app.doc(1)->size());
            // No step fits in a workspace smaller than a window, so every further window stays at
            // the top left and the cascade checks are skipped.
            if (!fits) {
                QVERIFY2(r.topLeft() == QPoint(0, 0), qPrintable(where));
                continue;
            }
            QVERIFY2(workspace.contains(r), qPrintable(where));
            // Predicts the place from the window before. Say the step is 30 and windows are
            // 600x400 in a 1000x700 workspace: the one at 300,300 ends exactly at the lower edge,
            // and a next one at 330,330 would leave it, so that one goes to 0,0.
            const bool nextFits = workspace.contains(before.translated(step));
            QCOMPARE(r.topLeft(), nextFits ? before.topLeft() + step : QPoint(0, 0));
            restarts += !nextFits;
        }
        // Makes sure the return to the top left was really exercised; otherwise the loop could
        // pass on plain steps alone.
        QVERIFY(!fits || restarts >= 1);

        // A window moved by the user towards the far corner: the next starts at the top left.
        if (fits) {
            // The loop has filled all the slots, so one must be freed before mnuNew can open
            // another window, and that window then takes slot 5.
            QVERIFY(AppFixture::closeWindow(app.doc(5)));
            Form1* last = app.doc(MaxDocuments);
            last->move(workspace.width() - last->width(), workspace.height() - last->height());
            app.run("mnuNew");
            QCOMPARE(app.doc(5)->pos(), QPoint(0, 0));
        }
    }

    void tilingGeometry() {
        AppFixture app;
        app.run("mnuNew");
        app.run("mnuNew");
        // Minimized first, so that the horizontal tiling has to share the space between 1 and 3
        // only and leave room for the icon.
        app.doc(2)->showMinimized();
        const QRect client = app.main.mdiArea()->viewport()->rect();
        app.run("mnuArrHoriz");
        QCOMPARE(app.doc(1)->width(), client.width());
        QCOMPARE(app.doc(3)->width(), client.width());
        QCOMPARE(app.doc(1)->y(), 0);
        QCOMPARE(app.doc(3)->y(), app.doc(1)->geometry().bottom() + 1);
        QVERIFY(app.doc(2)->isMinimized()); // minimized windows are not tiled
        QVERIFY(app.doc(3)->geometry().bottom() < app.doc(2)->y()); // the icon row stays clear

        // Restored so that the vertical tiling covers all three windows.
        app.doc(2)->showNormal();
        app.run("mnuArrVert");
        for (short s = 1; s <= 3; ++s) {
            QCOMPARE(app.doc(s)->height(), client.height());
            QCOMPARE(app.doc(s)->y(), 0);
        }
        QCOMPARE(app.doc(1)->x(), 0);
        QCOMPARE(app.doc(2)->x(), app.doc(1)->geometry().right() + 1);
        // Compared with the client edge itself, so a width that does not divide by three may not
        // leave a strip uncovered.
        QCOMPARE(app.doc(3)->geometry().right(), client.right());

        activate(app, 3); // the active one goes last (cascadeKeepsTheActiveWindowInFront)
        app.run("mnuCascade");
        QVERIFY(app.doc(2)->x() > app.doc(1)->x() && app.doc(2)->y() > app.doc(1)->y());
        QVERIFY(app.doc(3)->x() > app.doc(2)->x() && app.doc(3)->y() > app.doc(2)->y());
    }

    // Cascade keeps the active window active, puts it in front and where nothing covers it, and
    // the typing goes into it; the others stay in slot order.
    void cascadeKeepsTheActiveWindowInFront_data() {
        QTest::addColumn<short>("activeSlot");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("first") << short(1) << false;
        QTest::newRow("middle") << short(2) << false;
        QTest::newRow("last") << short(3) << false;
        QTest::newRow("first, maximized") << short(1) << true;
    }
    void cascadeKeepsTheActiveWindowInFront() {
        QFETCH(short, activeSlot);
        QFETCH(bool, maximized);
        AppFixture app;
        app.main.resize(1000, 700);
        app.run("mnuNew");
        app.run("mnuNew");
        activate(app, activeSlot);
        app.text(activeSlot)->setFocus();
        // A maximized window hides the others and has no place in a cascade, so the command has to
        // bring it back to normal size first.
        if (maximized)
            app.doc(activeSlot)->showMaximized();
        app.run("mnuCascade");

        QMdiArea* area = app.main.mdiArea();
        QCOMPARE(area->activeSubWindow(), app.doc(activeSlot));
        // StackingOrder lists windows from the bottom up, so the last one is in front.
        QCOMPARE(area->subWindowList(QMdiArea::StackingOrder).last(), app.doc(activeSlot));
        QVERIFY(!app.doc(activeSlot)->isMaximized());
        // For active slot 2 the order is 1, 3, 2, and each window must lie below and to the right
        // of the one before it.
        std::vector<short> order; // the others by position, then the active one
        for (short s = 1; s <= 3; ++s)
            if (s != activeSlot)
                order.push_back(s);
        order.push_back(activeSlot);
        for (size_t i = 1; i < order.size(); ++i) {
            const QPoint before = app.doc(order[i - 1])->pos(), here = app.doc(order[i])->pos();
            QVERIFY2(here.x() > before.x() && here.y() > before.y(),
                     qPrintable(u"Document %1 is not below and right of Document %2"_s
                                    .arg(order[i]).arg(order[i - 1])));
        }
        QCOMPARE(QApplication::focusWidget(), app.text(activeSlot));
        // The keys go to whatever widget has the focus, not directly to the expected text, so the
        // check shows where a user's typing would land.
        QTest::keyClicks(QApplication::focusWidget(), u"typed"_s);
        QCOMPARE(app.text(activeSlot)->Text(), u"typed"_s);
    }
};

QUILLET_TEST_MAIN(TestWindows)
#include "tst_windows.moc"

#include "support/AppFixture.h"

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Opens documents up to `last` and closes all but `keep`.
void keepSlots(AppFixture& app, short last, std::initializer_list<short> keep) {
    for (short s = 2; s <= last; ++s)
        app.run("mnuNew");
    for (short s = 1; s <= last; ++s)
        if (std::find(keep.begin(), keep.end(), s) == keep.end())
            QVERIFY(AppFixture::closeWindow(app.doc(s)));
}

void activate(AppFixture& app, short s) {
    app.main.mdiArea()->setActiveSubWindow(app.doc(s));
}

} // namespace

class TestWindows : public QObject {
    Q_OBJECT

private slots:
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
        QTest::keyClick(app.text(7), Qt::Key_F2);
        QCOMPARE(ActiveDocIndex(), short(3));
    }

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
        for (const char* c : {"mnuCascade", "mnuArrHoriz", "mnuArrVert", "mnuArrIcons",
                              "mnuMinimizeAll", "mnuCloseAll"})
            app.run(c);
        QCOMPARE(app.openCount(), 0); // none of these creates a document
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
        QCOMPARE(app.doc(1)->x(), 0);
        QCOMPARE(app.doc(2)->x(), app.doc(1)->geometry().right() + 1);
        QCOMPARE(app.doc(3)->x(), app.doc(2)->geometry().right() + 1);
        // Icons that do not fit start a new row above.
        app.main.resize(app.doc(1)->width() * 2 + 40, 600);
        app.run("mnuArrIcons");
        QCOMPARE(app.doc(3)->x(), 0);
        QCOMPARE(app.doc(3)->geometry().bottom() + 1, app.doc(1)->y());
        activate(app, 3);
        app.run("mnuNextDoc");
        QCOMPARE(ActiveDocIndex(), short(1));
        QVERIFY(!app.doc(1)->isMinimized());
    }

    void tilingGeometry() {
        AppFixture app;
        app.run("mnuNew");
        app.run("mnuNew");
        app.doc(2)->showMinimized();
        const QRect client = app.main.mdiArea()->viewport()->rect();
        app.run("mnuArrHoriz");
        QCOMPARE(app.doc(1)->width(), client.width());
        QCOMPARE(app.doc(3)->width(), client.width());
        QCOMPARE(app.doc(1)->y(), 0);
        QCOMPARE(app.doc(3)->y(), app.doc(1)->geometry().bottom() + 1);
        QVERIFY(app.doc(2)->isMinimized()); // minimized windows are not tiled
        QVERIFY(app.doc(3)->geometry().bottom() < app.doc(2)->y()); // the icon row stays clear

        app.doc(2)->showNormal();
        app.run("mnuArrVert");
        for (short s = 1; s <= 3; ++s) {
            QCOMPARE(app.doc(s)->height(), client.height());
            QCOMPARE(app.doc(s)->y(), 0);
        }
        QCOMPARE(app.doc(1)->x(), 0);
        QCOMPARE(app.doc(2)->x(), app.doc(1)->geometry().right() + 1);
        QCOMPARE(app.doc(3)->geometry().right(), client.right());

        app.run("mnuCascade");
        QVERIFY(app.doc(2)->x() > app.doc(1)->x() && app.doc(2)->y() > app.doc(1)->y());
        QVERIFY(app.doc(3)->x() > app.doc(2)->x() && app.doc(3)->y() > app.doc(2)->y());
    }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"

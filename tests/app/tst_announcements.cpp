#include "documents/DiskChangeBar.h"
#include "documents/Form1.h"
#include "platform/WidgetAccessibility.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

using namespace Qt::StringLiterals;

namespace {

// The names of the notifications shown: what a screen reader speaks as they appear.
QStringList* shown = nullptr;
void recordShown(QAccessibleEvent* e) {
    if (!shown || e->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface* iface = e->accessibleInterface();
    if (iface && iface->role() == QAccessible::Notification)
        *shown << iface->text(QAccessible::Name);
}

// The objects told as taking the focus, by their class.
QStringList* focused = nullptr;
void recordFocus(QAccessibleEvent* e) {
    recordShown(e);
    if (focused && e->type() == QAccessible::Focus && e->object())
        *focused << QString::fromLatin1(e->object()->metaObject()->className());
}

// Qt's accessibility on, as a listening screen reader has it, while the events are recorded.
struct RecordShown {
    QStringList events;
    QAccessible::UpdateHandler previous;
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    RecordShown() : previous(QAccessible::installUpdateHandler(recordFocus)) {
        shown = &events;
        if (platform)
            platform->setActive(true);
    }
    ~RecordShown() {
        if (platform)
            platform->setActive(false);
        shown = nullptr;
        QAccessible::installUpdateHandler(previous);
    }
};

QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

} // namespace

class TestAnnouncements : public QObject {
    Q_OBJECT

private slots:
    // The reload bar is a notification named by what it says, told as it appears.
    void reloadBarIsToldWhenItAppears() {
        AppFixture app;
        DiskChangeBar* bar = app.doc(1)->DiskBar;
        const QString changed = u"\"a.txt\" was changed by another program."_s;
        {
            RecordShown record;
            bar->tell(changed, true);
            QVERIFY(bar->isVisible());
            QCOMPARE(record.events, QStringList{changed});
        }
        // A new message while it shows renames it; shown again, it is told again.
        const QString gone = u"\"a.txt\" was deleted by another program."_s;
        bar->tell(gone, false);
        QCOMPARE(accessible(bar)->text(QAccessible::Name), gone);
        bar->hide();
        RecordShown again;
        bar->tell(gone, false);
        QCOMPARE(again.events, QStringList{gone});
    }

    // So is the status bar's field that says the journal cannot be written.
    void protectionFieldIsToldWhenItAppears() {
        AppFixture app;
        auto* field = app.main.findChild<QLabel*>(u"statusProtection"_s);
        QVERIFY(field);
        QVERIFY(!field->isVisible());
        RecordShown record;
        const QString told = u"Not protected against a crash: Is a directory"_s;
        field->setText(told);
        field->show();
        QCOMPARE(record.events, QStringList{told});
    }

    // Maximising or restoring a document window with the mouse leaves the focus in its text,
    // and the screen reader is told so last.
    void focusStaysInTheTextAcrossMaximise() {
        AppFixture app;
        app.main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.main));
        Form1* doc = app.doc(1);
        doc->Text1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), doc->Text1);
        QStringList events;
        focused = &events;
        RecordShown record;
        // What a click on the title bar does first, then the maximise it asks for.
        doc->setFocus(Qt::MouseFocusReason);
        doc->showMaximized();
        QCoreApplication::processEvents();
        focused = nullptr;
        QCOMPARE(QApplication::focusWidget(), doc->Text1);
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last(), u"TextControl::TextBox"_s);
    }

    // A widget whose answer Qt made before it was marked is a notification all the same.
    void markedAfterItsAnswerWasMade() {
        QLabel label(u"Saved"_s);
        QVERIFY(accessible(&label));
        QVERIFY(accessible(&label)->role() != QAccessible::Notification);
        Platform::MarkAsNotice(&label);
        QCOMPARE(accessible(&label)->role(), QAccessible::Notification);
        QCOMPARE(accessible(&label)->text(QAccessible::Name), u"Saved"_s);
    }

    // The document window with the focus is active while the main window is, and only it: a
    // screen reader presents a copy to the clipboard only in an active window.
    void activeDocumentWindowIsActive() {
        AppFixture app;
        app.run("mnuNew");
        QCOMPARE(app.openCount(), 2);
        app.main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.main));
        for (short now : {short(1), short(2)}) {
            app.main.mdiArea()->setActiveSubWindow(app.doc(now));
            const short other = now == 1 ? 2 : 1;
            QTRY_VERIFY(accessible(app.doc(now))->state().active);
            QVERIFY(!accessible(app.doc(other))->state().active);
            QCOMPARE(accessible(app.doc(now))->role(), QAccessible::Window);
            QCOMPARE(accessible(app.doc(now))->text(QAccessible::Name),
                     app.doc(now)->windowTitle());
            // Its one child is the client area holding the text, as in Qt's own answer.
            QCOMPARE(accessible(app.doc(now))->childCount(), 1);
            QCOMPARE(accessible(app.doc(now))->child(0)->object(), app.doc(now)->widget());
        }
    }
};

QUILLET_TEST_MAIN(TestAnnouncements)
#include "tst_announcements.moc"

/*
 * Brings up the main window over scripted dialogs and gives a test short ways to reach documents
 * and trigger actions by object name. Documents come from Module1's shared state, not from the
 * fixture.
 */
#pragma once

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "support/ScriptedDialogs.h"
#include "textbox/TextBox.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QTest>

// A shown main window over scripted dialogs, started as the program starts.
struct AppFixture {
    // Declared before the window that is built on it, so it is constructed first and destroyed
    // last.
    ScriptedDialogs dialogs;
    MDIForm1 main;

    explicit AppFixture(Platform::Clock clock = {}) : main(dialogs, std::move(clock)) {
        main.show();
        QApplication::setActiveWindow(&main);
        (void)QTest::qWaitForWindowExposed(&main);
    }

    Form1* doc(short slot) const { return Module1::Documents[slot]; }
    TextControl::TextBox* text(short slot) const { return doc(slot)->Text1; }
    Form1* active() const { return Module1::ActiveForm(); }
    QAction* action(const char* name) const {
        return main.findChild<QAction*>(QString::fromLatin1(name));
    }
    // A missing action ends only this call: QVERIFY2 records the failure and returns to the test,
    // which goes on.
    void run(const char* name) const {
        QAction* a = action(name);
        QVERIFY2(a, name);
        a->trigger();
    }
    int openCount() const { return int(main.mdiArea()->subWindowList().size()); }
    // Closes a document window and lets Qt finish deleting it.
    static bool closeWindow(Form1* f) {
        const bool closed = f->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }
};

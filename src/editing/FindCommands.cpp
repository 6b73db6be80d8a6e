#include "editing/FindCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace Module1;

void FindNextStep(const QString& what) {
    // The window the search came from (the Find dialog, or the main window for F3) owns the
    // message, and has the focus again once the message is gone.
    const QPointer<QWidget> from = QApplication::activeWindow();
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    Platform::ProgressSteps steps(MainForm->dialogs(), MainForm,
                                  u"Searching for \"%1\"\u2026"_s.arg(what));
    const qsizetype found =
        text->SearchText(FindPos + 1, what, MatchCase,
                         [&](qint64 done, qint64 total) { return steps.next(done, total); });
    if (found < 0)
        return; // cancelled: nothing has moved
    FindPos = found;
    if (FindPos != 0) {
        text->SetSelStart(FindPos - 1);
        text->SetSelLength(what.size());
        return;
    }
    MainForm->dialogs().messageBox(from ? from.data() : MainForm, u"Cannot Find \""_s + what + u'"',
                                   Platform::MessageButtons::Ok);
    if (from && from->isVisible())
        from->activateWindow();
}

void mnuFindNext_Click() {
    FindNextStep(FindText);
}

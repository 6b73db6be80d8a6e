#include "editing/ReplaceCommands.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "editing/ReplaceDialog.h"
#include "platform/TextBox.h"

#include <QStatusBar>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

Qt::CaseSensitivity caseRule() {
    return MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

struct Replaced {
    QString text;
    qsizetype count = 0;
};

// Every match of `what`, left to right, each search going on after the match before it: "aa"
// in "aaaa" is replaced twice. One pass over the text.
Replaced replaceEvery(const QString& text, QStringView what, QStringView with,
                      Qt::CaseSensitivity cs) {
    Replaced r;
    if (what.isEmpty())
        return r;
    qsizetype hit = text.indexOf(what, 0, cs);
    if (hit < 0)
        return r;
    r.text.reserve(text.size());
    qsizetype from = 0;
    do {
        r.text.append(text.constData() + from, hit - from);
        r.text.append(with);
        ++r.count;
        from = hit + what.size();
        hit = text.indexOf(what, from, cs);
    } while (hit >= 0);
    r.text.append(text.constData() + from, text.size() - from);
    return r;
}

} // namespace

void mnuReplace_Click() {
    if (!MainForm)
        return;
    ReplaceDialog* dialog = nullptr;
    for (ReplaceDialog* d : MainForm->findChildren<ReplaceDialog*>(Qt::FindDirectChildrenOnly)) {
        if (!d->isHidden()) // a closed one is only waiting to be deleted
            dialog = d;
    }
    if (!dialog)
        dialog = new ReplaceDialog(MainForm); // deletes itself when closed
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ReplaceStep(const QString& what, const QString& with) {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Platform::TextBox* text = Documents[a]->Text1;
    if (!what.isEmpty() && text->SelLength() == what.size() &&
        QString::compare(text->SelText(), what, caseRule()) == 0) {
        TakeUndoSnapshot();
        const qsizetype start = text->SelStart();
        text->SetSelText(with);
        // The next search starts right after the replacement, never inside it.
        FindPos = start + with.size();
    }
    FindNextStep(what);
}

void ReplaceAllStep(const QString& what, const QString& with) {
    TakeUndoSnapshot();
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    Platform::TextBox* text = Documents[a]->Text1;
    const Replaced r = replaceEvery(text->Text(), what, with, caseRule());
    if (r.count > 0) {
        text->SetText(r.text);
        FindPos = 0; // the caret is at the start now: so is the next search
    }
    if (MainForm)
        MainForm->statusBar()->showMessage(u"Replaced %1"_s.arg(r.count));
}

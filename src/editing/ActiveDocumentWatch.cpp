/*
 * Keeps two signal connections on the current document's text box and moves them when another
 * document becomes current, so that listeners connect once to this object. The area's activation
 * signal drives follow, which compares, reconnects and then announces the change.
 */
#include "editing/ActiveDocumentWatch.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "textbox/TextBox.h"

#include <QMdiArea>

ActiveDocumentWatch::ActiveDocumentWatch(QObject* parent) : QObject(parent) {
    if (Module1::MainForm)
        m_area = Module1::MainForm->mdiArea();
    if (m_area)
        connect(m_area, &QMdiArea::subWindowActivated, this, &ActiveDocumentWatch::follow);
    // Picks up the document that is already current, for which no activation signal will come.
    follow();
}

TextControl::TextBox* ActiveDocumentWatch::text() const {
    return m_form ? m_form->Text1 : nullptr;
}

void ActiveDocumentWatch::follow() {
    // The area itself, not the main window: this runs also while the main window is going.
    Form1* form = m_area ? qobject_cast<Form1*>(m_area->currentSubWindow()) : nullptr;
    if (form == m_form)
        return;
    // Dropped first, so edits in the document left behind are no longer reported as the current
    // one's.
    disconnect(m_change);
    disconnect(m_selection);
    m_form = form;
    if (form) {
        m_change = connect(form->Text1, &TextControl::TextBox::Change, this,
                           &ActiveDocumentWatch::textChanged);
        m_selection = connect(form->Text1, &TextControl::TextBox::selectionChanged, this,
                              &ActiveDocumentWatch::selectionChanged);
    }
    emit documentChanged();
}

#include "editing/ActiveDocumentWatch.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "textbox/TextBox.h"

#include <QMdiArea>

ActiveDocumentWatch::ActiveDocumentWatch(QObject* parent) : QObject(parent) {
    if (Module1::MainForm)
        connect(Module1::MainForm->mdiArea(), &QMdiArea::subWindowActivated, this,
                &ActiveDocumentWatch::follow);
    follow();
}

TextControl::TextBox* ActiveDocumentWatch::text() const {
    return m_form ? m_form->Text1 : nullptr;
}

void ActiveDocumentWatch::follow() {
    Form1* form = Module1::ActiveForm();
    if (form == m_form)
        return;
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

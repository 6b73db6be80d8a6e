/*
 * Gathers document windows and emits allClosed once, when complete() has been called and each
 * gathered window is destroyed. With none gathered, complete() emits it at once, so connect first.
 */
#include "app/DocumentWait.h"

#include "documents/Form1.h"

void DocumentWait::add(Form1* form) {
    if (!form || m_forms.contains(form))
        return;
    m_forms.append(form);
    // A document window goes when it closes.
    connect(form, &QObject::destroyed, this, &DocumentWait::check, Qt::QueuedConnection);
}

void DocumentWait::complete() {
    m_complete = true;
    check();
}

void DocumentWait::check() {
    if (m_told || !m_complete)
        return;
    for (const QPointer<Form1>& f : m_forms)
        if (f)
            return;
    m_told = true;
    emit allClosed();
}

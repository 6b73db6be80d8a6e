#include "files/DocumentJournal.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/RecoveryFolder.h"
#include "textbox/TextBox.h"

#include <QEvent>
#include <QFile>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Recovery {

DocumentJournal::DocumentJournal(Form1* form) : QObject(form), m_form(form) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentJournal::timeout);
    // After the window's own handler, so that the document's Modified flag is up to date.
    connect(form->Text1, &TextControl::TextBox::Change, this, &DocumentJournal::documentChanged);
    // The caption's "*" and the Modified flag change together: Save and Open, which clear the
    // flag without changing the text, are seen here.
    form->installEventFilter(this);
}

DocumentJournal::~DocumentJournal() {
    // The window is going away, closed by the user or at the program's end: its text is either
    // saved or not wanted.
    if (m_job)
        m_job->cancel = true;
    m_future.waitForFinished();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

bool DocumentJournal::hasUnsavedChanges() const {
    const short s = m_form->slot();
    return s >= 1 && s <= Module1::MaxDocuments && Module1::Documents[s] == m_form &&
           Module1::Modified[s];
}

bool DocumentJournal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form && event->type() == QEvent::WindowTitleChange)
        documentChanged();
    return false;
}

void DocumentJournal::documentChanged() {
    if (!hasUnsavedChanges()) {
        discard();
        return;
    }
    if (!m_pendingSince.isValid())
        m_pendingSince.start();
    // A second of quiet, but never more than five seconds after the first change not yet written.
    const qint64 left = LongestDelayMs - m_pendingSince.elapsed();
    m_timer.start(int(std::clamp<qint64>(left, 0, IdleDelayMs)));
}

void DocumentJournal::timeout() {
    if (!hasUnsavedChanges()) {
        discard();
        return;
    }
    if (m_inFlight) {
        m_writeWhenDone = true; // one write at a time; the next one starts when it ends
        return;
    }
    startWrite();
}

void DocumentJournal::startWrite() {
    if (m_path.isEmpty()) {
        QString error;
        const QString folder = InstanceFolder(&error);
        if (folder.isEmpty()) {
            if (!m_warned)
                qWarning("No recovery journal: %s", qPrintable(error));
            m_warned = true;
            return;
        }
        m_path = u"%1/journal-%2.journal"_s.arg(folder).arg(
            QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    }
    using namespace Module1;
    const short s = m_form->slot();
    Journal::Entry entry{
        DocFilePath[s],           DocFileTitle[s], m_form->Encoding, m_form->LineEnds, s,
        m_form->Text1->Snapshot(), m_form->DiskIdentity};
    m_pendingSince.invalidate();
    m_writeWhenDone = false;
    m_inFlight = true;
    auto job = std::make_shared<Job>();
    m_job = job;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run([this, job, generation, path = m_path, entry = std::move(entry)] {
        job->result = Journal::WriteFile(path, entry, job->cancel);
        // Dropped unharmed if the journal is gone by then: it waits for this task first.
        QMetaObject::invokeMethod(
            this, [this, generation] { writeFinished(generation); }, Qt::QueuedConnection);
    });
}

void DocumentJournal::writeFinished(quint64 generation) {
    if (generation != m_generation || !m_inFlight)
        return; // an older write, or one already dealt with
    m_inFlight = false;
    const Journal::WriteResult r = m_job->result;
    if (!r.ok && !r.cancelled && !m_warned) {
        qWarning("Recovery journal not written: %s", qPrintable(r.error));
        m_warned = true;
    }
    if (r.ok)
        m_warned = false;
    emit written(r.ok);
    if (m_writeWhenDone)
        timeout();
}

void DocumentJournal::discard() {
    m_timer.stop();
    m_pendingSince.invalidate();
    m_writeWhenDone = false;
    if (m_inFlight) {
        m_job->cancel = true;
        m_future.waitForFinished();
        m_inFlight = false;
    }
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

bool DocumentJournal::flush() {
    m_timer.stop();
    m_writeWhenDone = false;
    if (m_inFlight) {
        m_future.waitForFinished();
        writeFinished(m_generation);
    }
    if (!hasUnsavedChanges()) {
        discard();
        return true;
    }
    startWrite();
    if (!m_inFlight)
        return false;
    m_future.waitForFinished();
    const bool ok = m_job->result.ok;
    writeFinished(m_generation);
    return ok;
}

} // namespace Recovery

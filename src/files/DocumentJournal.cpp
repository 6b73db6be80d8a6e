#include "files/DocumentJournal.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/RecoveryFolder.h"
#include "textbox/TextDifference.h"
#include "textbox/TextBox.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace Recovery {
namespace {

// A new journal's name in `folder`: random, so that no two ever meet, whichever instance made
// them.
QString freshPath(const QString& folder) {
    return u"%1/journal-%2.journal"_s.arg(folder).arg(QRandomGenerator::system()->generate64(), 16,
                                                       16, QLatin1Char('0'));
}

} // namespace

DocumentJournal::DocumentJournal(Form1* form) : QObject(form), m_form(form) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // a sync that fires early would only wait again
    connect(&m_timer, &QTimer::timeout, this, &DocumentJournal::timeout);
    // After the window's own handler, so that the document's Modified flag is up to date.
    connect(form->Text1, &TextControl::TextBox::Change, this, &DocumentJournal::documentChanged);
    connect(form->Text1, &TextControl::TextBox::selectionChanged, this,
            &DocumentJournal::viewChanged);
    connect(form->Text1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &DocumentJournal::viewChanged);
    connect(form->Text1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DocumentJournal::viewChanged);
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

DocumentJournal* DocumentJournal::of(const Form1* form) {
    return form ? form->findChild<DocumentJournal*>(QString(), Qt::FindDirectChildrenOnly)
                : nullptr;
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
    // Once the current event is done: one keystroke's signals make one write.
    if (!m_timer.isActive() || m_timer.interval() != 0)
        m_timer.start(0);
}

void DocumentJournal::writeAnew() {
    m_anew = true;
    documentChanged();
}

void DocumentJournal::viewChanged() {
    // Where the caret is matters only beside unsaved text.
    if (hasUnsavedChanges())
        documentChanged();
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
    startWrite(false);
}

void DocumentJournal::startWrite(bool forceSync) {
    if (m_path.isEmpty()) {
        QString error;
        const QString folder = InstanceFolder(&error);
        if (folder.isEmpty()) {
            setError(error);
            return;
        }
        m_path = freshPath(folder);
    }
    using namespace Module1;
    const short s = m_form->slot();
    const TextControl::TextBox* text = m_form->Text1;
    auto job = std::make_shared<Job>();
    job->disk = m_disk;
    job->wanted = Journal::Entry{DocFilePath[s],
                                 DocFileTitle[s],
                                 m_form->Encoding,
                                 m_form->LineEnds,
                                 m_form->LineEndsChoice,
                                 s,
                                 text->Snapshot(),
                                 m_form->DiskIdentity,
                                 {text->SelStart(), text->SelLength(),
                                  text->horizontalScrollBar()->value(),
                                  text->verticalScrollBar()->value()}};
    job->path = m_path;
    if (m_anew)
        job->disk.exists = false;
    m_anew = false;
    job->forceSync = forceSync;
    m_writeWhenDone = false;
    m_inFlight = true;
    m_job = job;
    const quint64 generation = ++m_generation;
    m_future = QtConcurrent::run([this, job, generation] {
        write(*job);
        // Dropped unharmed if the journal is gone by then: it waits for this task first.
        QMetaObject::invokeMethod(
            this, [this, generation] { writeFinished(generation); }, Qt::QueuedConnection);
    });
}

// On the worker thread, with the job to itself.
void DocumentJournal::write(Job& job) {
    const QString& path = job.path;
    OnDisk& d = job.disk;
    const bool syncDue =
        job.forceSync || !d.lastSync.isValid() || d.lastSync.elapsed() >= SyncIntervalMs;
    QByteArray records;
    if (d.exists && d.entry.sameDocument(job.wanted)) {
        const TextControl::TextEdit edit = TextControl::Difference(d.entry.text, job.wanted.text);
        if (!edit.isEmpty())
            records += Journal::EncodeEdit(edit, d.base.check);
        if (!(d.entry.view == job.wanted.view))
            records += Journal::EncodeView(job.wanted.view, d.base.check);
    }
    // A new base when there is none, when the document's file changed, or when replaying the
    // records would cost more than reading the text.
    const bool newBase = !d.exists || !d.entry.sameDocument(job.wanted) ||
                         d.logBytes + records.size() >
                             std::max(d.base.textBytes, SmallestLogToCompact);
    if (newBase) {
        writeBase(job);
        return;
    }
    if (records.isEmpty() && !(d.unsynced && syncDue)) {
        job.result.ok = true;
        job.result.length = d.length;
        return;
    }
    job.result = Journal::Append(path, d.length, records, syncDue);
    if (!job.result.ok) {
        if (!QFileInfo(path).isFile()) {
            d.exists = false; // gone: a new base, in a folder made again if that went too
            writeBase(job);
        }
        return;
    }
    d.length = job.result.length;
    d.logBytes += records.size();
    d.entry.text = job.wanted.text;
    d.entry.view = job.wanted.view;
    if (syncDue) {
        d.lastSync.start();
        d.unsynced = false;
    } else {
        d.unsynced = true;
    }
    job.bytes = records.size();
}

void DocumentJournal::writeBase(Job& job) {
    job.result = Journal::WriteFile(job.path, job.wanted, job.cancel);
    if (!job.result.ok && !job.result.cancelled && !QFileInfo(job.path).dir().exists()) {
        // This instance's folder is gone, most likely with the whole state folder: made again,
        // under a new name, and the journal written there. One that cannot be made names why.
        QString error;
        const QString folder = InstanceFolder(&error);
        if (folder.isEmpty()) {
            job.result.error = job.result.reason = error;
            return;
        }
        job.path = freshPath(folder);
        job.result = Journal::WriteFile(job.path, job.wanted, job.cancel);
    }
    if (!job.result.ok)
        return;
    OnDisk& d = job.disk;
    d.exists = true;
    d.entry = job.wanted;
    d.base = job.result.base;
    d.length = job.result.length;
    d.logBytes = 0;
    d.lastSync.start();
    d.unsynced = false;
    job.bytes = job.result.length;
}

void DocumentJournal::writeFinished(quint64 generation) {
    if (generation != m_generation || !m_inFlight)
        return; // an older write, or one already dealt with
    m_inFlight = false;
    const Journal::WriteResult r = m_job->result;
    m_disk = m_job->disk;
    if (r.ok && m_job->path != m_path) {
        QFile::remove(m_path); // in a folder that went; whatever is left of it, if anything
        m_path = m_job->path;
    }
    m_bytesWritten += m_job->bytes;
    if (r.ok)
        setError({});
    else if (!r.cancelled)
        setError(r.reason);
    emit written(r.ok);
    if (m_writeWhenDone)
        timeout();
    else if (!r.ok && !r.cancelled && hasUnsavedChanges())
        m_timer.start(RetryMs);
    else if (m_disk.unsynced)
        m_timer.start(int(std::max<qint64>(0, SyncIntervalMs - m_disk.lastSync.elapsed())));
}

void DocumentJournal::setError(const QString& reason) {
    if (reason == m_error)
        return;
    if (!reason.isEmpty())
        qWarning("Recovery journal not written: %s", qPrintable(reason));
    m_error = reason;
    emit errorChanged();
}

void DocumentJournal::discard() {
    m_timer.stop();
    m_writeWhenDone = false;
    if (m_inFlight) {
        m_job->cancel = true;
        m_future.waitForFinished();
        m_inFlight = false;
    }
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_disk = OnDisk{};
    setError({}); // nothing left to protect
}

bool DocumentJournal::adopt(const QString& file) {
    m_timer.stop();
    m_writeWhenDone = false;
    if (m_inFlight) {
        m_job->cancel = true;
        m_future.waitForFinished();
        m_inFlight = false;
    }
    QString error;
    const QString folder = InstanceFolder(&error);
    if (folder.isEmpty())
        return false;
    const QString path = freshPath(folder);
    if (::rename(FileName::fromPath(file).native(), FileName::fromPath(path).native()) != 0)
        return false;
    // A journal of its own, if it had one, holds nothing the adopted one lacks.
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path = path;
    m_disk = OnDisk{}; // its next write is a new base, over the adopted file
    return true;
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
    m_timer.stop(); // the write that just ended may have asked for another
    startWrite(true);
    if (!m_inFlight)
        return false;
    m_future.waitForFinished();
    const bool ok = m_job->result.ok;
    writeFinished(m_generation);
    return ok;
}

} // namespace Recovery

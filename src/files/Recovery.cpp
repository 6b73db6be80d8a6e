#include "files/Recovery.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/AsideFolder.h"
#include "files/DocumentJournal.h"
#include "files/JournalFormat.h"
#include "files/PutBackAtStart.h"
#include "files/RecoveryFolder.h"
#include "files/TemporaryRecord.h"
#include "platform/Dialogs.h"
#include "platform/FileName.h"
#include "textbox/TextBox.h"

#include <QDateTime>
#include <QDir>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QScrollBar>
#include <QTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace Recovery {
namespace {

// Removes this instance's folder when the main window goes away, if nothing is left in it. While
// the window is there, watches the recovery folder: when this instance's folder has gone from it
// (removed with the whole state folder, say), it is made again and every document with unsaved
// changes writes its whole journal there at once, not only at its next change.
class InstanceSession : public QObject {
public:
    explicit InstanceSession(QObject* parent) : QObject(parent) {
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &InstanceSession::look);
        m_retry.setSingleShot(true);
        m_retry.setInterval(DocumentJournal::RetryMs);
        connect(&m_retry, &QTimer::timeout, this, &InstanceSession::look);
        watch();
    }
    ~InstanceSession() override { ReleaseInstanceFolder(); }

private:
    void watch() {
        m_folder = InstanceFolder();
        const QString root = QFileInfo(m_folder).path();
        if (!m_folder.isEmpty() && !m_watcher.directories().contains(root))
            m_watcher.addPath(root);
    }
    // Something in the recovery folder changed: most often another instance came or went.
    void look() {
        if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir())
            return;
        watch();
        if (m_folder.isEmpty()) {
            m_retry.start(); // the journals' own writes tell why
            return;
        }
        for (short s = 1; s <= MaxDocuments; ++s)
            if (SlotInUse[s])
                if (DocumentJournal* journal = DocumentJournal::of(Documents[s]))
                    journal->writeAnew();
    }

    QFileSystemWatcher m_watcher;
    QTimer m_retry;
    QString m_folder;
};

// The folder of an instance that is no longer running, locked by us while we handle it, so that
// an instance starting at the same moment cannot take it too.
struct DeadFolder {
    QString path;
    int lockFd = -1;
};

std::optional<DeadFolder> claim(const QString& folder) {
    // A folder is locked before it gets its visible name: one seen unlocked has no owner.
    const QByteArray native = FileName::fromPath(folder + u"/lock"_s).bytes();
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    // Fails for a running instance, this one included: flock conflicts between two opens of the
    // same file even within one process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return DeadFolder{folder, fd};
}

// Something left behind that can be given back as a document.
struct Found {
    Journal::Entry entry;
    QString file;
    QDateTime changed; // when it was last written
    bool lastChangesLost = false; // read up to a damaged record
};

// How long ago `then` was, in the largest whole unit.
QString age(const QDateTime& then, const QDateTime& now) {
    const qint64 minutes = then.secsTo(now) / 60;
    if (minutes < 1)
        return u"less than a minute ago"_s;
    if (minutes < 60)
        return minutes == 1 ? u"1 minute ago"_s : u"%1 minutes ago"_s.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 48)
        return hours == 1 ? u"1 hour ago"_s : u"%1 hours ago"_s.arg(hours);
    return u"%1 days ago"_s.arg(hours / 24);
}

// One line of the question for each document it offers.
QString describe(const Found& f, const QDateTime& now) {
    const QString title = !f.entry.fileTitle.isEmpty() ? f.entry.fileTitle
                                                       : u"Document %1"_s.arg(f.entry.slot);
    const qsizetype n = f.entry.text.size();
    return u"%1 (%2 %3, changed %4)%5"_s.arg(
        title, QLocale().toString(n), n == 1 ? u"character"_s : u"characters"_s,
        age(f.changed, now),
        f.lastChangesLost ? u". Its last changes could not be read."_s : QString());
}

// A recovery file that cannot be read.
QString moveToDamaged(const QString& file) {
    return MoveAside(Aside::Damaged, file);
}

// A journal's entry, read up to its first damaged record, if any.
std::optional<Journal::Entry> readJournal(const QString& file, QString* error,
                                          bool* lastChangesLost) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    qsizetype readTo = 0;
    std::optional<Journal::Entry> e = Journal::Decode(bytes, error, &readTo);
    *lastChangesLost = e && readTo < bytes.size();
    return e;
}

// Whether two names are of one file: a document may know it by a link.
bool sameFile(const FileName& a, const FileName& b) {
    if (a == b)
        return true;
    const FileName ca = a.canonical(), cb = b.canonical();
    return !ca.isEmpty() && ca == cb;
}

bool isJournal(const QString& name) {
    return name.endsWith(u".journal"_s);
}
bool isBackup(const QString& name) {
    return name.startsWith(u"inplace-"_s) && name.endsWith(u".bak"_s);
}

// Removes a dead folder that holds nothing of value any more: only its lock and temporaries
// of writes that never finished.
void removeIfSpent(const DeadFolder& d) {
    QDir dir(d.path);
    const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot);
    // The note of a torn file is worth nothing without its backup.
    const bool spent = std::all_of(names.begin(), names.end(), [&](const QString& n) {
        return n == u"lock" || n.endsWith(u".tmp"_s) ||
               (n.endsWith(u".bak.torn"_s) && !names.contains(n.chopped(5)));
    });
    if (spent) {
        for (const QString& n : names)
            dir.remove(n);
        dir.rmdir(d.path);
    }
}

bool untouchedEmpty(short slot) {
    const Form1* form = Documents[slot];
    return form && SlotInUse[slot] && !Modified[slot] && form->Text1->length() == 0 &&
           DocFilePath[slot].isEmpty() && DocFileTitle[slot].isEmpty();
}

// Gives a recovered text to the document of slot `a`: its file as it was, its text assigned as a
// change, so that the document is marked changed and Save writes it to that file.
void putRecovered(short a, const Journal::Entry& e) {
    Form1* form = Documents[a];
    if (!e.fileTitle.isEmpty())
        form->setWindowTitle(e.fileTitle);
    DocFileTitle[a] = e.fileTitle;
    DocFilePath[a] = e.filePath;
    form->Encoding = e.encoding;
    form->LineEnds = e.lineEnds;
    form->LineEndsChoice = e.lineEndsChoice;
    form->DiskIdentity = e.diskIdentity;
    LoadingText = false;
    form->Text1->SetText(e.text);
    if (!Modified[a]) { // the same text as before, an empty one: no change was raised
        Modified[a] = true;
        form->setWindowTitle(u"*"_s + form->windowTitle());
    }
    // The caret and the view where they were; the scroll position last, as moving the caret
    // scrolls it into view.
    TextControl::TextBox* text = form->Text1;
    const qsizetype start = std::clamp<qsizetype>(e.view.selStart, 0, text->length());
    text->SetSelStart(start);
    text->SetSelLength(std::clamp<qsizetype>(e.view.selLength, 0, text->length() - start));
    text->horizontalScrollBar()->setValue(e.view.scrollX);
    text->verticalScrollBar()->setValue(e.view.scrollY);
}

} // namespace

void OfferRecovery(MainWindow& main) {
    // Our own folder first: held, it can never be taken for a dead one.
    QString error;
    if (InstanceFolder(&error).isEmpty())
        qWarning("No recovery folder: %s", qPrintable(error));
    new InstanceSession(&main);
    const QString root = RootFolder();
    if (root.isEmpty())
        return;
    RemoveExpiredAside();

    // A folder is made under a hidden name, locked and renamed within moments: one left under
    // that name a minute on was cut off by a kill in between, and holds nothing but its lock.
    const QDateTime startedAt = QDateTime::currentDateTime();
    for (const QString& name : QDir(root).entryList({u".instance-*"_s}, QDir::Dirs | QDir::Hidden)) {
        const QString path = root + u'/' + name;
        if (QFileInfo(path).lastModified().secsTo(startedAt) < 60)
            continue;
        if (auto d = claim(path)) {
            removeIfSpent(*d);
            ::close(d->lockFd);
        }
    }
    std::vector<DeadFolder> dead;
    for (const QString& name : QDir(root).entryList({u"instance-*"_s}, QDir::Dirs | QDir::Hidden)) {
        if (auto d = claim(root + u'/' + name))
            dead.push_back(*d);
    }
    CutOffSaves backups;
    for (const DeadFolder& d : dead) {
        RemoveStrayTemporaries(d.path);
        for (const QString& name : QDir(d.path).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (isBackup(name))
                HandleBackup(d.path + u'/' + name, backups);
    }
    std::vector<Found> found;
    QStringList& unreadable = backups.unreadable;
    for (const DeadFolder& d : dead) {
        for (const QString& name : QDir(d.path).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!isJournal(name))
                continue;
            const QString file = d.path + u'/' + name;
            QString why;
            bool lost = false;
            if (std::optional<Journal::Entry> e = readJournal(file, &why, &lost)) {
                found.push_back({std::move(*e), file, QFileInfo(file).lastModified(), lost});
                if (lost) {
                    // Its bytes as they are stay in "damaged" under a second name, while
                    // the journal itself is recovered and written anew like any other.
                    const QString kept = LinkAside(Aside::Damaged, file);
                    unreadable << (kept.isEmpty()
                                       ? u"The recovery file \"%1\" could not be read to its end."_s
                                             .arg(file)
                                       : u"The recovery file \"%1\" could not be read to its end; "
                                         u"it is kept in \"%2\"."_s.arg(file, kept));
                }
                continue;
            }
            const QString moved = moveToDamaged(file);
            unreadable << (moved.isEmpty()
                               ? u"Cannot read the recovery file \"%1\": %2"_s.arg(file, why)
                               : u"Cannot read the recovery file \"%1\": %2. It was moved to "
                                 u"\"%3\"."_s.arg(file, why, moved));
        }
    }
    // Journals in the order of their documents' slots.
    std::stable_sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
        return x.entry.slot < y.entry.slot;
    });

    // A file left torn by an unfinished in-place save was changed by that save of ours, not by
    // another program: its journals forget the file as they knew it, so Save does not ask.
    for (Found& f : found)
        for (const FileName& torn : backups.ours)
            if (!f.entry.filePath.isEmpty() && sameFile(f.entry.filePath, torn))
                f.entry.diskIdentity.reset();

    const QString failures = backups.failures.join(u'\n');
    if (!found.empty()) {
        QStringList lines;
        if (!failures.isEmpty())
            lines << failures << QString();
        const QString documents = found.size() == 1 ? u"1 document"_s
                                                    : u"%1 documents"_s.arg(found.size());
        lines << u"Quillet was not closed properly. Recover the unsaved text of %1?"_s.arg(documents)
              << QString();
        const QDateTime now = QDateTime::currentDateTime();
        for (const Found& f : found)
            lines << describe(f, now);
        const auto answer = main.dialogs().question(&main, u"Quillet"_s, lines.join(u'\n'),
                                                    Platform::MessageAnswer::Yes);
        if (answer == Platform::MessageAnswer::Yes) {
            bool first = true;
            for (const Found& f : found) {
                short a = -1;
                if (first && untouchedEmpty(1)) {
                    a = 1;
                } else {
                    CreateDocument();
                    a = NewDocIndex;
                }
                first = false;
                if (a < 1)
                    break; // every slot taken: the rest stays on disk for the next start
                putRecovered(a, f.entry);
                // The old journal becomes this document's own by a rename, so that a kill at any
                // moment leaves it in one folder only; the write after it puts the document's new
                // slot in it. Where it cannot be moved, only once this instance's journal holds
                // the text is the old one let go.
                auto* journal = DocumentJournal::of(Documents[a]);
                if (journal) {
                    const bool adopted = journal->adopt(f.file);
                    if (journal->flush() && !adopted)
                        QFile::remove(f.file);
                }
            }
        } else {
            // Declined, not deleted: kept a week in "declined" for a change of mind.
            for (const Found& f : found)
                MoveAside(Aside::Declined, f.file);
        }
    }
    for (const DeadFolder& d : dead) {
        removeIfSpent(d);
        ::close(d.lockFd);
    }
    QStringList told = backups.notes;
    if (found.empty() && !failures.isEmpty())
        told.prepend(failures);
    told << unreadable;
    if (!told.isEmpty())
        main.dialogs().messageBox(&main, told.join(u'\n'), Platform::MessageButtons::Ok);
}

} // namespace Recovery

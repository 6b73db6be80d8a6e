#include "files/DiskChanges.h"

#include "documents/DiskChangeBar.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/ReloadCommands.h"
#include "platform/CheckValue.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Nothing has the name any more (a link whose target is gone counts as gone); a file that cannot
// be examined is still there.
bool isGone(const FileName& path) {
    struct stat st {};
    return ::stat(path.native(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

DiskChanges::DiskChanges(QMdiArea* area, QObject* parent) : QObject(parent), m_area(area) {
    setObjectName(u"diskChanges"_s);
    connect(area, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { check(qobject_cast<Form1*>(w)); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            checkAll();
    });
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            checkAll();
    });
    m_poll.start();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DiskChanges::fileReported);
}

DiskChanges::Watched& DiskChanges::watched(Form1* form) {
    auto it = m_watched.find(form);
    if (it != m_watched.end())
        return *it;
    connect(form, &QObject::destroyed, this, [this, form] { m_watched.remove(form); });
    connect(form->DiskBar, &DiskChangeBar::reloadClicked, this,
            [form] { ReloadDocument(form, std::nullopt); });
    connect(form->DiskBar, &DiskChangeBar::ignoreClicked, this, [this, form] { ignore(form); });
    // Whether the document has unsaved changes is part of what the bar says.
    connect(form->Text1, &TextControl::TextBox::Change, this, [this, form] {
        if (form->DiskBar->isVisible())
            show(form);
    });
    return *m_watched.insert(form, Watched());
}

void DiskChanges::fileReported(const QString& path) {
    // A replaced file is a new one: watch the name again.
    watchOpenFiles();
    const FileName reported = FileName::fromPath(path);
    for (short s = 1; s <= MaxDocuments; ++s)
        if (Documents[s] && DocFilePath[s] == reported)
            check(Documents[s]);
}

void DiskChanges::watchOpenFiles() {
    // Qt's watcher takes names as text: a file whose name is not is looked at by the poll alone.
    QSet<QString> paths;
    for (short s = 1; s <= MaxDocuments; ++s)
        if (Documents[s] && !DocFilePath[s].isEmpty() && DocFilePath[s].isText())
            paths.insert(DocFilePath[s].path());
    const QStringList watchedNow = m_watcher.files();
    for (const QString& p : watchedNow)
        if (!paths.contains(p) || !QFileInfo::exists(p))
            m_watcher.removePath(p);
    for (const QString& p : paths)
        if (!m_watcher.files().contains(p) && QFileInfo::exists(p))
            m_watcher.addPath(p); // where the file system has no watcher, the poll still looks
}

void DiskChanges::checkAll() {
    watchOpenFiles();
    for (short s = 1; s <= MaxDocuments; ++s)
        if (Documents[s])
            check(Documents[s]);
}

void DiskChanges::check(Form1* form) {
    // A save, a reading or a question is under way: the file is ours until it is done.
    if (!form || QApplication::activeModalWidget())
        return;
    const short a = form->slot();
    if (a < 1 || Documents[a] != form)
        return;
    Watched& w = watched(form);
    const FileName path = DocFilePath[a];
    const std::optional<FileIdentity> now = path.isEmpty() ? std::nullopt : FileIdentity::Of(path);
    Found found = Found::Nothing;
    if (!path.isEmpty() && form->DiskIdentity) {
        if (!now)
            // A document whose file was still to be created has lost nothing.
            found = form->DiskIdentity->absent || !isGone(path) ? Found::Nothing : Found::Gone;
        else if (ChangedSince(form->DiskIdentity, path))
            found = Found::Changed;
        else if (!now->sameStat(*form->DiskIdentity) && form->DiskIdentity->check) {
            // The same bytes under new times or a new inode: known as such from now on, so the
            // next look needs no reading through the file again.
            FileIdentity same = *now;
            same.check = form->DiskIdentity->check;
            form->DiskIdentity = same;
        }
    }
    if (found == Found::Nothing || stillAsIgnored(w, now, path)) {
        if (found == Found::Nothing)
            w.ignored.reset();
        w.found = Found::Nothing;
        form->DiskBar->hide();
        return;
    }
    w.ignored.reset(); // changed again since it was ignored
    w.found = found;
    show(form);
}

void DiskChanges::show(Form1* form) {
    const short a = form->slot();
    const Watched& w = watched(form);
    const QString name = DocFileTitle[a];
    if (w.found == Found::Gone) {
        form->DiskBar->tell(
            u"\"%1\" was deleted or moved away by another program. Save writes it again."_s.arg(
                name),
            false);
        return;
    }
    QString text = u"\"%1\" was changed by another program."_s.arg(name);
    if (Modified[a])
        text += u" This window also has unsaved changes."_s;
    form->DiskBar->tell(text, true);
}

bool DiskChanges::stillAsIgnored(Watched& w, const std::optional<FileIdentity>& now,
                                 const FileName& path) {
    if (!w.ignored)
        return false;
    std::optional<FileIdentity>& ignored = *w.ignored;
    if (!ignored || !now) // gone when ignored: only a file there again is news
        return !ignored && !now;
    // Save's rule: new times, or the same bytes written again, are no change.
    if (ChangedSince(ignored, path))
        return false;
    if (!now->sameStat(*ignored) && ignored->check) {
        FileIdentity same = *now; // so that the next look needs no reading through the file
        same.check = ignored->check;
        ignored = same;
    }
    return true;
}

void DiskChanges::ignore(Form1* form) {
    const short a = form->slot();
    Watched& w = watched(form);
    // The bytes' check value as well, to know them again under new times or a new inode.
    std::optional<FileIdentity> now = FileIdentity::Of(DocFilePath[a]);
    if (now)
        now->check = CheckValue::ofFile(DocFilePath[a]);
    w.ignored = now;
    w.found = Found::Nothing;
    form->DiskBar->hide();
}

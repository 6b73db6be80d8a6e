/*
 * Shows the recent files in a fixed set of menu items and opens the one clicked. The list is read
 * from RecentFiles when the menu is about to show and again on the click, and only the position
 * links the two. A file that is gone is taken off the list with a message; any other goes on to
 * OpenFileRequests.
 */
#include "app/RecentFilesMenu.h"

#include "documents/MainWindow.h"
#include "app/OpenFileRequests.h"
#include "documents/Module1.h"
#include "files/RecentFiles.h"
#include "platform/Dialogs.h"

#include <QFile>
#include <QFontMetrics>
#include <QMenu>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Wide enough for most paths; longer ones lose their middle, keeping the file's name.
constexpr int ShownWidthInAverageCharacters = 70;

QString caption(int n, const QString& path, const QFontMetrics& metrics) {
    // 1 to 9, then 0 for the tenth.
    const QString number = n < 10 ? u"&%1"_s.arg(n) : u"1&0"_s;
    const QString shown = metrics.elidedText(
        path, Qt::ElideMiddle, metrics.averageCharWidth() * ShownWidthInAverageCharacters);
    // Ampersands are doubled only after eliding, so that the width is measured on the path as
    // shown and no pair is cut: "R&D" becomes "R&&D" and shows a single &.
    return number + u' ' + QString(shown).replace(u'&', u"&&"_s);
}

void fill(QMenu* menu) {
    const QList<FileName> names = RecentFiles::List();
    const QFontMetrics metrics(menu->font());
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = items[i];
        if (i < names.size()) {
            item->setText(caption(i + 1, names[i].path(), metrics));
            item->setVisible(true);
            item->setEnabled(true);
        } else if (i == 0) {
            item->setText(u"(No recent files)"_s);
            item->setVisible(true);
            item->setEnabled(false);
        } else {
            item->setVisible(false);
        }
    }
}

// Other errors, such as a folder without access rights, do not count as gone, so the entry stays
// listed.
bool gone(const FileName& name) {
    struct stat st {};
    return ::stat(name.native(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

void FollowRecentFiles(QMenu* menu) {
    if (!menu)
        return;
    // The menu is also the connection's context, so the lambda is never called with a deleted
    // menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { fill(menu); });
}

void OpenRecentFile(int n) {
    using Module1::MainForm;
    const QList<FileName> names = RecentFiles::List();
    if (n < 1 || n > names.size() || !MainForm)
        return;
    const FileName& name = names[n - 1];
    if (gone(name)) {
        RecentFiles::Remove(name);
        MainForm->dialogs().messageBox(
            MainForm,
            u"\"%1\" is no longer there; it was taken off the recent files."_s.arg(name.path()),
            Platform::MessageButtons::Ok);
        return;
    }
    OpenFileRequests({FileRequest::file(name)});
}

/*
 * Works out the program's folder under the user's generic config location, makes it on request,
 * and points Qt's own settings there. ConfigFolder only builds the path, without making the
 * folder; the other two start from it and stop when it is empty.
 */
#include "platform/ConfigFolder.h"
#include "platform/FileName.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

QString ConfigFolder() {
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return root.isEmpty() ? QString() : root + u"/quillet"_s;
}

QString MakeConfigFolder(QString* error) {
    const QString folder = ConfigFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = u"There is no config folder"_s;
        return {};
    }
    QDir().mkpath(QFileInfo(folder).path());
    // Only this last folder is made with mode 0700; missing parents come from mkpath, whose
    // failure shows up here as mkdir's error. A folder that already exists keeps its mode.
    if (::mkdir(FileName::fromPath(folder).native(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    return folder;
}

void KeepQtSettingsInConfigFolder() {
    // Made only when Qt writes there.
    const QString folder = ConfigFolder();
    if (folder.isEmpty())
        return;
    // On this system the native format is the INI file; both are set for certainty.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

#pragma once

#include <QDir>
#include <QTemporaryDir>

// HOME and the XDG folders of the running test, all in one temporary folder (mode 0700, as a
// runtime folder must be), so that no test touches the real home or another test's sockets.
struct TempHome {
    QTemporaryDir dir;

    TempHome() {
        const QString root = dir.path();
        qputenv("HOME", QFile::encodeName(root));
        const char* xdg[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME"};
        for (const char* name : xdg) {
            const QString sub = root + u'/' + QString::fromLatin1(name).toLower();
            QDir().mkpath(sub);
            qputenv(name, QFile::encodeName(sub));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root));
    }
    QString path() const { return dir.path(); }
};

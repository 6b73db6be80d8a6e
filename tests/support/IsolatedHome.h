#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

// Points HOME and the XDG folders of this process at a fresh temporary folder, so that a test
// never touches the real home (the recovery folder lives under XDG_STATE_HOME). Keep the object
// alive for as long as the process runs; set it up before anything reads those folders.
struct IsolatedHome {
    QTemporaryDir dir;
    IsolatedHome() {
        // Without it every folder below would be named from the root.
        if (!dir.isValid())
            qFatal("cannot make a temporary home folder: %s", qPrintable(dir.errorString()));
        const QByteArray home = QFile::encodeName(dir.path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("XDG_STATE_HOME", home + "/state");
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_CACHE_HOME", home + "/cache");
        qputenv("XDG_RUNTIME_DIR", home);
    }
};

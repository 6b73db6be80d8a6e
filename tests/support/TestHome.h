#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

// A home and XDG folders of the test's own, set before the application object exists: define
// one at namespace scope in the test's source file.
struct TestHome {
    QTemporaryDir dir;
    TestHome() {
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = dir.filePath(QString::fromLatin1(var));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(var, QFile::encodeName(path));
        }
    }
};

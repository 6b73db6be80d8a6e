#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// Points HOME and the XDG folders at `dir`, so that a test never reads or writes the real home.
inline void useTestHome(const QString& dir) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, dir.toLocal8Bit());
}

// QTEST_MAIN with a fresh temporary home made before the application starts.
#define QUILLET_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                              \
        QTemporaryDir home;                                                                        \
        useTestHome(home.path());                                                                  \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

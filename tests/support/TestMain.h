#pragma once

#include "support/IsolatedHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

// The test executables' main: what QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN do,
// with HOME and the XDG folders pointed at a fresh temporary folder first, before initMain(),
// the application object and the test object, so that no test touches the real home.

namespace QuilletTest {

template <class Test>
void callInitMain() {
    if constexpr (requires { Test::initMain(); })
        Test::initMain();
}

} // namespace QuilletTest

#define QUILLET_TEST_MAIN_WITH_APP(TestObject, App)                                            \
    int main(int argc, char* argv[]) {                                                         \
        IsolatedHome isolatedHome;                                                             \
        QuilletTest::callInitMain<TestObject>();                                               \
        App app(argc, argv);                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
        TestObject tc;                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                             \
        return QTest::qExec(&tc, argc, argv);                                                  \
    }

#define QUILLET_TEST_MAIN(TestObject) QUILLET_TEST_MAIN_WITH_APP(TestObject, QApplication)
#define QUILLET_TEST_GUILESS_MAIN(TestObject)                                                  \
    QUILLET_TEST_MAIN_WITH_APP(TestObject, QCoreApplication)
#define QUILLET_TEST_APPLESS_MAIN(TestObject)                                                  \
    int main(int argc, char* argv[]) {                                                         \
        IsolatedHome isolatedHome;                                                             \
        QuilletTest::callInitMain<TestObject>();                                               \
        TestObject tc;                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                             \
        return QTest::qExec(&tc, argc, argv);                                                  \
    }

#pragma once

#include "textbox/TextBox.h"

#include <QApplication>
#include <QMainWindow>
#include <QSize>
#include <QTest>

// A shown, focused TextBox filling a window of a fixed size.
struct ShownTextBox {
    QMainWindow window;
    TextControl::TextBox* box = new TextControl::TextBox;
    explicit ShownTextBox(QSize size = QSize(400, 300)) {
        window.setCentralWidget(box);
        window.resize(size);
        window.show();
        box->setFocus();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

#pragma once

#include "platform/Dialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>

#include <optional>

namespace Bench {

// Answers every dialog with No or Cancel and counts it: a benchmark that shows one has gone
// wrong.
struct NoDialogs : Platform::Dialogs {
    int unexpected = 0;
    Platform::MessageAnswer messageBox(QWidget*, const QString&,
                                       Platform::MessageButtons) override {
        ++unexpected;
        return Platform::MessageAnswer::No;
    }
    Platform::MessageAnswer question(QWidget*, const QString&, const QString&,
                                     Platform::MessageAnswer) override {
        ++unexpected;
        return Platform::MessageAnswer::No;
    }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&, bool) override {
        ++unexpected;
        return std::nullopt;
    }
    std::optional<int> numberBox(QWidget*, const QString&, const QString&, int, int, int) override {
        ++unexpected;
        return std::nullopt;
    }
    std::optional<QString> fileDialog(QWidget*, Platform::FileDialogKind, const QStringList&, bool,
                                      bool) override {
        ++unexpected;
        return std::nullopt;
    }
    bool printerDialog(QWidget*, QPrinter&) override { return ++unexpected, false; }
    std::optional<QColor> colorDialog(QWidget*, const QColor&) override {
        ++unexpected;
        return std::nullopt;
    }
    void showModal(QDialog&) override { ++unexpected; }
};

// Answers the file dialog with `file` and the input box with `input`, uncounted; any other
// dialog is unexpected.
struct CommandDialogs final : NoDialogs {
    std::optional<QString> file;
    std::optional<QString> input;
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&, bool) override {
        return input;
    }
    std::optional<QString> fileDialog(QWidget*, Platform::FileDialogKind, const QStringList&, bool,
                                      bool) override {
        return file;
    }
};

// Counts the paints of a widget.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// Runs the event loop until `area` has painted again, as the program would after a command:
// queued work (a change handler, a width update) runs inside the measured step. False when
// nothing was painted.
inline bool paintThroughEventLoop(QAbstractScrollArea* area) {
    Paints paints;
    area->viewport()->installEventFilter(&paints);
    for (int round = 0; round < 1000 && paints.count == 0; ++round)
        QApplication::processEvents();
    QApplication::processEvents(); // whatever the paint queued
    area->viewport()->removeEventFilter(&paints);
    return paints.count > 0;
}

} // namespace Bench

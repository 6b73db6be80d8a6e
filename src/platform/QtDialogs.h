/*
 * Puts the program's dialog interface on top of Qt's widgets. The class holds no state of its own:
 * a call gets its parent window and texts, and hands the answer back as a value. Calls that ask
 * the user block until the dialog closes; progress() returns at once.
 */
#pragma once

#include "platform/Dialogs.h"

namespace Platform {

// The dialogs of the running program, built on Qt's own.
class QtDialogs final : public Dialogs {
public:
    MessageAnswer messageBox(QWidget* parent, const QString& text, MessageButtons buttons) override;
    MessageAnswer question(QWidget* parent, const QString& caption, const QString& text,
                           MessageAnswer defaultAnswer) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                    bool secret) override;
    std::optional<int> numberBox(QWidget* parent, const QString& prompt, const QString& title,
                                 int value, int minimum, int maximum) override;
    // An empty result means the user cancelled or chose nothing.
    std::optional<QString> fileDialog(QWidget* parent, FileDialogKind kind,
                                      const QStringList& nameFilters, bool mustExist,
                                      bool confirmOverwrite) override;
    bool printerDialog(QWidget* parent, QPrinter& printer) override;
    std::optional<QColor> colorDialog(QWidget* parent, const QColor& initial) override;
    void showModal(QDialog& dialog) override;
    // The caller owns the object; destroying it takes the dialog away.
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& label) override;
};

} // namespace Platform

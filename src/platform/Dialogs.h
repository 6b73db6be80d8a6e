#pragma once

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace Platform {

class Progress;

enum class MessageButtons { Ok, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };
enum class FileDialogKind { Open, Save };

// Everything modal that the editor shows goes through this one interface, so that tests can
// script the answers. The program uses QtDialogs; tests use the scripted double.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Captioned "Quillet2", no icon, the first button the default.
    virtual MessageAnswer messageBox(QWidget* parent, const QString& text,
                                     MessageButtons buttons) = 0;

    // A question with the buttons Yes and No, captioned `caption`; `defaultAnswer` (Yes or No)
    // is the button that Enter chooses. Esc answers No.
    virtual MessageAnswer question(QWidget* parent, const QString& caption, const QString& text,
                                   MessageAnswer defaultAnswer) = 0;

    // The typed text, or nothing on Cancel. A secret answer is not echoed while typed.
    virtual std::optional<QString> inputBox(QWidget* parent, const QString& prompt,
                                            const QString& title, bool secret) = 0;

    // A whole number from `minimum` to `maximum`, starting at `value`, or nothing on Cancel.
    // Only such a number can be accepted: anything else leaves OK disabled.
    virtual std::optional<int> numberBox(QWidget* parent, const QString& prompt,
                                         const QString& title, int value, int minimum,
                                         int maximum) = 0;

    // The full path of the chosen file, or nothing on Cancel. `nameFilters` are Qt filters.
    // With `mustExist` false an open dialog accepts a typed name of a missing file; with
    // `confirmOverwrite` false a save dialog replaces an existing file without asking.
    virtual std::optional<QString> fileDialog(QWidget* parent, FileDialogKind kind,
                                              const QStringList& nameFilters, bool mustExist,
                                              bool confirmOverwrite) = 0;

    // Lets the user choose and set up `printer`; false on Cancel. The dialog offers to print
    // the selection, chosen at first, when the printer's range is QPrinter::Selection; the
    // range the user chooses (all, the selection, or pages) is left in the printer.
    virtual bool printerDialog(QWidget* parent, QPrinter& printer) = 0;

    // The chosen colour, or nothing on Cancel.
    virtual std::optional<QColor> colorDialog(QWidget* parent, const QColor& initial) = 0;

    // Shows one of the editor's own dialogs modally and returns once it has closed.
    virtual void showModal(QDialog& dialog) = 0;

    // The progress dialog of a long job, labelled `label`, which shows itself once the job has
    // run for a while. Nothing, by default: the job then runs to its end without a dialog.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& label);
    // How long a job runs before its progress dialog is asked for.
    virtual int progressDelayMs() const { return 500; }
};

} // namespace Platform

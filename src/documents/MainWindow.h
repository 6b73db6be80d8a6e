#pragma once

#include <QMainWindow>

class Form1;
class QDialog;
class QMdiArea;
class QPrinter;
class QString;

namespace Platform {
class Clock;
class CommonDialog;
class Dialogs;
} // namespace Platform

// The main window as the layers below it see it: what the commands and the document windows
// ask of it, without knowing its class or anything else above them. MDIForm1 implements it, and
// Module1::MainForm points at it while it exists.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // The area that holds the document windows.
    virtual QMdiArea* mdiArea() const = 0;
    // Message boxes, the input box, the platform's dialogs and the modal showing of a dialog.
    virtual Platform::Dialogs& dialogs() const = 0;
    // The shared file and printer dialog (CommonDialog1).
    virtual Platform::CommonDialog& commonDialog() = 0;
    // The printer that the printer dialog chose, made when first asked for.
    virtual QPrinter& printer() = 0;
    // Where the insert commands get the time and the locale from.
    virtual const Platform::Clock& clock() const = 0;
    // A message in the status bar, until the next one replaces it.
    virtual void showStatusMessage(const QString& text) = 0;
    // The Find dialog while it is open, or none; Find sets it when it opens the dialog.
    virtual QDialog* findDialog() const = 0;
    virtual void setFindDialog(QDialog* dialog) = 0;

    // What a document window needs of the file commands, which sit above it.
    // The save of the close prompt's Yes, always of `form`'s own text; false when the text was
    // not saved and the window must stay open.
    virtual bool saveBeforeClosing(Form1& form) = 0;
    // A new document window, its own change handler connected: it gets its recovery journal.
    virtual void documentCreated(Form1& form) = 0;
};

#pragma once

#include "documents/MainWindow.h"
#include "platform/Clock.h"
#include "platform/CommonDialog.h"

#include <QPointer>

#include <memory>

class Form3;
class QMdiArea;
class QPrinter;

namespace Platform {
class Dialogs;
}

// The main frame window: it holds the document windows and the menu, and starts the program
// state afresh when it loads. The layers below reach it through MainWindow.
class MDIForm1 : public MainWindow {
    Q_OBJECT

public:
    explicit MDIForm1(Platform::Dialogs& dialogs, Platform::Clock clock = {},
                      QWidget* parent = nullptr);
    ~MDIForm1() override;

    QMdiArea* mdiArea() const override { return m_mdiArea; }
    Platform::Dialogs& dialogs() const override { return m_dialogs; }
    const Platform::Clock& clock() const override { return m_clock; }
    Platform::CommonDialog& commonDialog() override { return CommonDialog1; }
    QPrinter& printer() override;
    void showStatusMessage(const QString& text) override;
    QDialog* findDialog() const override;
    void setFindDialog(QDialog* dialog) override;
    bool saveBeforeClosing(Form1& form) override;
    void documentCreated(Form1& form) override;

    // The shared file and printer dialog.
    Platform::CommonDialog CommonDialog1;
    // The Find dialog while it is open.
    QPointer<Form3> Form3Instance;
    // While the window is closing: its documents' save prompts are being asked.
    bool isClosing() const { return m_closing; }

signals:
    // The window begins to close (true), or a cancel stopped that (false).
    void closing(bool closing);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenu();
    void MDIForm_Load();

    Platform::Dialogs& m_dialogs;
    Platform::Clock m_clock;
    QMdiArea* m_mdiArea;
    std::unique_ptr<QPrinter> m_printer;
    bool m_closing = false;
};

// Exit: closes the main window, and with it every document window.
void mnuExit_Click();

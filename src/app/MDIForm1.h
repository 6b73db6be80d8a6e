#pragma once

#include "platform/Clock.h"
#include "platform/CommonDialog.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class Form3;
class QMdiArea;
class QPrinter;

namespace Platform {
class Dialogs;
}

// The main frame window: it holds the document windows and the menu, and starts the program
// state afresh when it loads.
class MDIForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit MDIForm1(Platform::Dialogs& dialogs, Platform::Clock clock = {},
                      QWidget* parent = nullptr);
    ~MDIForm1() override;

    QMdiArea* mdiArea() const { return m_mdiArea; }
    Platform::Dialogs& dialogs() const { return m_dialogs; }
    const Platform::Clock& clock() const { return m_clock; }
    // The shared file and printer dialog.
    Platform::CommonDialog CommonDialog1;
    // The Find dialog while it is open.
    QPointer<Form3> Form3Instance;
    // The printer that the printer dialog chose, made when first asked for.
    QPrinter& printer();
    // While the window is closing: its documents' save prompts are being asked.
    bool isClosing() const { return m_closing; }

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

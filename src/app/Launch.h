#pragma once

#include "app/FileRequest.h"
#include "app/SingleInstance.h"

#include <QObject>
#include <QPointer>
#include <QByteArrayList>
#include <QHash>

#include <optional>

class MDIForm1;
class DocumentWait;
class StreamedText;

// --help, --version and a wrong --option, answered before the application is made, since
// they need no display. Gives the exit code when the program ends here.
std::optional<int> EarlyCommandLineExit(int argc, char** argv);

// The launcher's startup notification of this start, taken from the environment before
// QApplication takes it out: the X11 startup id and the Wayland activation token.
struct StartupIds {
    QByteArray startupId;
    QByteArray activationToken;
    static StartupIds FromEnvironment();
};

// The program's start around its main window: the command line, a running instance to hand
// the files to, and the files of this and of later starts.
class Launch : public QObject {
    Q_OBJECT

public:
    // The program's name and arguments as the system gave them, Qt's own options taken out.
    // With --wait and a running instance (one is started when none runs), returns only once the
    // documents are closed.
    // `startup` goes to the running instance when the files are handed over.
    explicit Launch(const QByteArrayList& arguments, const StartupIds& startup = {},
                    QObject* parent = nullptr);
    ~Launch() override;

    // Set when the program ends without a window: its files went to a running instance, or
    // the command line was for help, the version or wrong.
    std::optional<int> exitCode() const { return m_exitCode; }

    // Opens the command line's files in `main`, then those handed over since the start and
    // from now on, bringing the window to the front for each hand-over. Standard input is read
    // while the window shows, which says so meanwhile.
    void openFiles(MDIForm1& main);

private:
    struct Received {
        HandOver handOver;
        QPointer<DocumentWait> wait;
        QPointer<StreamedText> stream;
    };
    void handOver(const HandOver& h);
    void streamStandardInput();
    void handOverAndWait(const HandOver& h);
    void takeLaterStarts();
    void handedOver(const HandOver& h, quint64 connection);
    void open(const Received& r);
    void openInWindow(const FileRequests& requests);

    std::optional<int> m_exitCode;
    FileRequests m_requests; // opened once the main window is there
    SingleInstance* m_instance = nullptr;
    QPointer<MDIForm1> m_main;
    // Hand-overs that came before the main window (while the recovery question was asked).
    QList<Received> m_early;
    // The later starts that wait for their documents, and that stream standard input.
    QHash<quint64, QPointer<DocumentWait>> m_waits;
    QHash<quint64, QPointer<StreamedText>> m_streams;
};

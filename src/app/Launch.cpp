#include "app/Launch.h"

#include "app/CommandLine.h"
#include "app/DocumentWait.h"
#include "app/MDIForm1.h"
#include "app/OpenFileRequests.h"
#include "app/SingleInstance.h"
#include "app/StandardInput.h"
#include "app/StartupNotification.h"
#include "app/StreamedText.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStatusBar>
#include <QThread>
#include <QEvent>
#include <QLoggingCategory>

#include <cstdio>

using namespace Qt::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcInstance)

namespace {

void print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// Ends the program for help, the version and a wrong option; nothing for a start.
std::optional<int> answer(const CommandLine::Parsed& p) {
    switch (p.action) {
    case CommandLine::Parsed::Action::Help:
        print(stdout, CommandLine::HelpText());
        return 0;
    case CommandLine::Parsed::Action::Version:
        print(stdout, CommandLine::VersionText());
        return 0;
    case CommandLine::Parsed::Action::Error:
        print(stderr, CommandLine::ErrorText(p.error));
        return 2;
    case CommandLine::Parsed::Action::Run:
        break;
    }
    return std::nullopt;
}

void bringToFront(QWidget* window) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    // A message or dialog that is showing stays in front of it, with the keyboard: it must be
    // answered before the files open, and without a window manager nothing else keeps it
    // above the window it belongs to.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    window->activateWindow();
}

// Stops the hand-overs once the main window has closed, so that a later start begins anew
// rather than handing its files to a program that is only waiting for a Find dialog to close.
class CloseWatch : public QObject {
public:
    CloseWatch(QWidget* window, SingleInstance* instance) : QObject(window), m_instance(instance) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide && !e->spontaneous() && m_instance)
            m_instance->close();
        return false;
    }

private:
    QPointer<SingleInstance> m_instance;
};

} // namespace

std::optional<int> EarlyCommandLineExit(int argc, char** argv) {
    const CommandLine::Parsed p = CommandLine::Parse(CommandLine::ArgumentsOf(argc, argv).mid(1),
                                                     FileName(), CommandLine::QtOptions::Present);
    return answer(p);
}

namespace {

bool unread(const FileRequest& r) {
    return r.kind == FileRequest::Kind::Text && r.bytes.isEmpty() && r.error.isEmpty();
}

qsizetype firstUnread(const FileRequests& requests) {
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (unread(requests[i]))
            return i;
    return -1;
}

// Reads standard input now, for a hand-over; at a terminal, says how to end it.
void readStandardInputNow(FileRequests& requests) {
    const qsizetype i = firstUnread(requests);
    if (i < 0)
        return;
    if (StandardInputIsTerminal())
        print(stderr, u"quillet: reading standard input; end it with Ctrl+D at the start of a "
                      u"line\n"_s);
    ReadStandardInput(requests[i], TextControl::TextBox::MaxLength);
}

// Starts an instance of its own, with no file, for a start that waits; it takes the files
// through the hand-over like any other. Its output goes nowhere, so that a caller reading
// this start's output is not held by it.
bool startInstance() {
    QProcess instance;
    instance.setProgram(QCoreApplication::applicationFilePath());
    instance.setStandardInputFile(QProcess::nullDevice());
    instance.setStandardOutputFile(QProcess::nullDevice());
    instance.setStandardErrorFile(QProcess::nullDevice());
    return instance.startDetached();
}

} // namespace

StartupIds StartupIds::FromEnvironment() {
    return {qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
}

Launch::Launch(const QByteArrayList& arguments, const StartupIds& startup, QObject* parent)
    : QObject(parent) {
    QString noWorkingFolder;
    const FileName workingFolder = FileName::currentFolder(&noWorkingFolder);
    const CommandLine::Parsed p =
        CommandLine::Parse(arguments.mid(1), workingFolder, CommandLine::QtOptions::Removed,
                           CommandLine::ExistsOnDisk, noWorkingFolder);
    m_exitCode = answer(p);
    if (m_exitCode)
        return;
    m_requests = p.requests;
    QString why;
    const QString path = SingleInstance::SocketPath(&why);
    if (path.isEmpty()) {
        qCWarning(lcInstance, "%ls; files are not handed between instances", qUtf16Printable(why));
        return;
    }
    m_instance = new SingleInstance(path, this);
    takeLaterStarts();
    if (p.newInstance) {
        // Its own window all the same; it listens once no other instance does.
        m_instance->standBy();
        return; // standard input is read once the window shows
    }
    HandOver h;
    h.wait = p.wait;
    h.startupId = startup.startupId;
    h.activationToken = startup.activationToken;
    if (p.wait)
        handOverAndWait(h);
    else
        handOver(h);
}

void Launch::takeLaterStarts() {
    connect(m_instance, &SingleInstance::received, this, &Launch::handedOver);
    connect(m_instance, &SingleInstance::textArrived, this,
            [this](quint64 connection, const QByteArray& bytes) {
                if (StreamedText* s = m_streams.value(connection))
                    s->add(bytes);
            });
    connect(m_instance, &SingleInstance::textEnded, this,
            [this](quint64 connection, const QString& error) {
                if (StreamedText* s = m_streams.take(connection))
                    s->end(error);
            });
    connect(m_instance, &SingleInstance::gone, this, [this](quint64 connection) {
        // A start that no longer waits: nobody is told when its documents close.
        if (DocumentWait* w = m_waits.take(connection))
            w->deleteLater();
    });
}

void Launch::handOver(const HandOver& base) {
    HandOver h = base;
    h.requests = m_requests;
    // Standard input goes after the hand-over as it comes, so the running instance shows its
    // document at once; when this start is to be the instance, it is read while the window
    // shows.
    h.streamed = qint32(firstUnread(m_requests));
    switch (m_instance->start(h)) {
    case SingleInstance::Outcome::HandedOver:
        if (h.streamed >= 0)
            streamStandardInput();
        else
            m_exitCode = 0;
        return;
    case SingleInstance::Outcome::Listening:
    case SingleInstance::Outcome::NoneRunning:
        return;
    case SingleInstance::Outcome::Refused:
    case SingleInstance::Outcome::Alone:
        // Another instance listens (and is ending, or does not answer): this one takes over
        // once it has gone.
        m_instance->standBy();
        return;
    }
}

void Launch::streamStandardInput() {
    if (StandardInputIsTerminal())
        print(stderr, u"quillet: reading standard input; end it with Ctrl+D at the start of a "
                      u"line\n"_s);
    const qsizetype at = firstUnread(m_requests);
    QByteArray sent;
    QString error;
    switch (m_instance->streamText(0, TextControl::TextBox::MaxLength, &sent, &error)) {
    case SingleInstance::Streamed::Whole:
        m_exitCode = 0;
        return;
    case SingleInstance::Streamed::Unreadable:
        // The running instance tells it too, with what came.
        print(stderr, u"quillet: cannot read standard input: %1\n"_s.arg(error));
        m_exitCode = 1;
        return;
    case SingleInstance::Streamed::InstanceGone:
        break;
    }
    // The running instance ended on the way: the text is opened here, what it had and the rest.
    print(stderr, u"quillet: %1; opening standard input here\n"_s.arg(error));
    FileRequest text = m_requests[at];
    ReadStandardInput(text, TextControl::TextBox::MaxLength - sent.size());
    if (text.error.isEmpty())
        text.bytes = sent + text.bytes;
    m_requests = {text};
    m_instance->standBy();
}

void Launch::handOverAndWait(const HandOver& base) {
    readStandardInputNow(m_requests);
    HandOver h = base;
    h.requests = m_requests;
    SingleInstance::Outcome o = m_instance->start(h, 2000, SingleInstance::IfNone::Report);
    if (o == SingleInstance::Outcome::NoneRunning && startInstance()) {
        // Until the new instance listens; a start takes well under a second.
        const QDeadlineTimer deadline(15000);
        while (o == SingleInstance::Outcome::NoneRunning && !deadline.hasExpired()) {
            QThread::msleep(20);
            o = m_instance->start(h, 2000, SingleInstance::IfNone::Report);
        }
    }
    if (o != SingleInstance::Outcome::HandedOver) {
        // This start shows the files itself, and ends when its window is closed; it listens
        // once no other instance does.
        m_instance->standBy();
        return;
    }
    if (m_instance->waitUntilClosed()) {
        m_exitCode = 0;
        return;
    }
    print(stderr, u"quillet: Quillet ended before the documents were closed\n"_s);
    m_exitCode = 1;
}

Launch::~Launch() = default;

void Launch::openFiles(MDIForm1& main) {
    m_main = &main;
    if (m_instance) {
        new CloseWatch(&main, m_instance); // owned by the window
        // While Exit asks about unsaved documents, a later start opens its files itself.
        connect(&main, &MDIForm1::closing, m_instance,
                [instance = m_instance](bool closing) { instance->setAccepting(!closing); });
    }
    openInWindow(std::exchange(m_requests, {}));
    for (const Received& r : std::exchange(m_early, {}))
        open(r);
}

void Launch::openInWindow(const FileRequests& requests) {
    const qsizetype cut = firstUnread(requests);
    if (cut < 0) {
        OpenFileRequests(requests);
        return;
    }
    OpenFileRequests(requests.mid(0, cut));
    // The window says that it waits for the text, and at a terminal how to end it.
    QStatusBar* bar = m_main->statusBar();
    bar->showMessage(StandardInputIsTerminal()
                         ? u"Reading standard input: type the text, then press Ctrl+D at the "
                           u"start of a line to end it"_s
                         : u"Reading standard input\u2026"_s);
    auto* reader = new StandardInputReader(requests[cut], TextControl::TextBox::MaxLength, 0, this);
    connect(reader, &StandardInputReader::finished, this,
            [this, reader, rest = requests.mid(cut + 1)](const FileRequest& read) {
                reader->deleteLater();
                if (!m_main)
                    return;
                m_main->statusBar()->clearMessage();
                openInWindow(FileRequests{read} + rest);
            });
}

void Launch::handedOver(const HandOver& h, quint64 connection) {
    Received r{h, nullptr, nullptr};
    if (h.wait && connection) {
        auto* wait = new DocumentWait(this);
        m_waits.insert(connection, wait);
        connect(wait, &DocumentWait::allClosed, this, [this, connection] {
            m_instance->tellClosed(connection);
            if (DocumentWait* w = m_waits.take(connection))
                w->deleteLater();
        });
        r.wait = wait;
    }
    if (h.streamed >= 0 && connection) {
        auto* stream =
            new StreamedText(h.streamed, h.requests[h.streamed].shownName(), this);
        connect(stream, &StreamedText::finished, stream, &QObject::deleteLater);
        m_streams.insert(connection, stream);
        r.stream = stream;
    }
    if (!m_main) {
        m_early.append(r); // the window is not there yet
        return;
    }
    open(r);
}

void Launch::open(const Received& r) {
    CompleteStartup(m_main, r.handOver.startupId, r.handOver.activationToken);
    bringToFront(m_main);
    OpenFileRequests(r.handOver.requests, r.wait, r.stream);
}

#include "app/Launch.h"

#include "app/CommandLine.h"
#include "app/MDIForm1.h"
#include "app/OpenFileRequests.h"
#include "app/SingleInstance.h"
#include "app/StandardInput.h"
#include "textbox/TextBox.h"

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

Launch::Launch(const QByteArrayList& arguments, QObject* parent) : QObject(parent) {
    const CommandLine::Parsed p =
        CommandLine::Parse(arguments.mid(1), FileName::currentFolder());
    m_exitCode = answer(p);
    if (m_exitCode)
        return;
    m_requests = p.requests;
    for (FileRequest& r : m_requests)
        if (r.kind == FileRequest::Kind::Text)
            ReadStandardInput(r, TextControl::TextBox::MaxLength);
    if (p.newInstance)
        return;
    QString why;
    const QString path = SingleInstance::SocketPath(&why);
    if (path.isEmpty()) {
        qCWarning(lcInstance, "%ls; files are not handed between instances", qUtf16Printable(why));
        return;
    }
    m_instance = new SingleInstance(path, this);
    switch (m_instance->start(m_requests)) {
    case SingleInstance::Outcome::HandedOver:
        m_exitCode = 0;
        break;
    case SingleInstance::Outcome::Listening:
        connect(m_instance, &SingleInstance::received, this, &Launch::handedOver);
        break;
    case SingleInstance::Outcome::Alone:
        break;
    }
}

Launch::~Launch() = default;

void Launch::openFiles(MDIForm1& main) {
    m_main = &main;
    if (m_instance)
        new CloseWatch(&main, m_instance); // owned by the window
    const FileRequests requests = std::exchange(m_requests, {});
    OpenFileRequests(requests);
}

void Launch::handedOver(const FileRequests& requests) {
    if (!m_main) {
        m_requests += requests; // the window is not there yet
        return;
    }
    bringToFront(m_main);
    OpenFileRequests(requests);
}

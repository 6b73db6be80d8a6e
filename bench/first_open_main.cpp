// The program's start as the user meets it, for the FirstOpen rows: the same steps as
// src/app/main.cpp, with the files of the command line, until the text control has first
// painted its text (any paint when no file is given). It then prints one line to standard
// output and ends at once:
//   painted <CLOCK_MONOTONIC in ns> <VmHWM in kB> <characters in the document>
// The clock is the one the caller read before it started this process.
#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/Launch.h"
#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/Recovery.h"
#include "platform/QtDialogs.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

long vmHwmKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// Watches every paint of a text control; once one has shown a text (or anything, when no file
// was asked for) and the paint has ended, reports and ends the process.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool wantText) : m_wantText(wantText) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || m_seen)
            return false;
        auto* box = qobject_cast<TextControl::TextBox*>(watched->parent());
        if (!box || box->viewport() != watched || (m_wantText && box->length() == 0))
            return false;
        m_seen = true;
        // Runs once this paint, and the flush of the window it is part of, have ended.
        QTimer::singleShot(0, this, [box] { report(box->length()); });
        return false;
    }

private:
    static void report(qsizetype length) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
        std::printf("painted %lld %ld %lld\n", ns, vmHwmKb(), (long long)length);
        std::fflush(stdout);
        ::_exit(0); // what comes after the paint is no part of the figure
    }
    bool m_wantText;
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[]) {
    if (const auto code = EarlyCommandLineExit(argc, argv))
        return *code;
    QApplication app(argc, argv);
    FirstPaint watch(argc > 1);
    app.installEventFilter(&watch);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillet.Quillet"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("io.github.quillet.Quillet"), AppIcon()));
    // QApplication has taken its own options out of argv.
    Launch launch(CommandLine::ArgumentsOf(argc, argv));
    if (const auto code = launch.exitCode())
        return *code;
    Platform::QtDialogs dialogs;
    MDIForm1 window(dialogs);
    window.show();
    Recovery::OfferRecovery(window);
    launch.openFiles(window);
    return QApplication::exec();
}

// The main window as the user has it: a keystroke with the status bar shown (beside the same
// window without it, and with line numbers on), and Replace All on 50 MB beside a one-pass QString::replace. Each step
// runs through the event loop, so the status bar's refresh and the paints are measured with it.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/ReplaceCommands.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A shown main window whose document 1 holds `text`; with `statusBar` false the window has
// none, as it had before there was one.
struct Window {
    // Members are built in this order and destroyed in reverse: main takes dialogs by reference,
    // and text reads Documents[1] only once main has been constructed.
    Bench::NoDialogs dialogs;
    MDIForm1 main{dialogs};
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    Bench::Paints viewportPaints;

    Window(const QString& content, bool statusBar) {
        if (!statusBar) {
            // Qt removes the old bar but only schedules its deletion, and a plain processEvents
            // call does not run such deferred deletes. Sending them here makes sure the bar is
            // gone before the first measured key.
            main.setStatusBar(nullptr);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        main.resize(1000, 700);
        main.show();
        text->viewport()->installEventFilter(&viewportPaints);
        // The empty window is shown and laid out first; the second call then handles what setting
        // the text queued, so neither falls into a measured step.
        QApplication::processEvents();
        text->SetText(content);
        QApplication::processEvents();
    }
    ~Window() {
        text->SetText(QString());
        main.close();
    }
    // sendEvent delivers straight to the text box and returns when the handler has, whatever has
    // the focus. Repaints that the key requests stay queued until the caller processes events.
    void typeLetter() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(text, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(text, &release);
    }
    // Gives an empty string when the window has no such label.
    QString position() const {
        const auto* l = main.findChild<QLabel*>(u"statusPosition"_s);
        return l ? l->text() : QString();
    }
};

// `where` is a fraction of the text's length, rounded down: 0.5 of 1001 characters puts the caret
// at 500. The caret is placed once, so each letter goes in after the previous one and the text
// grows by one per iteration.
void KeyInWindow(benchmark::State& state, const QString& content, double where, bool statusBar,
                 TextControl::ViewOptions view = {}) {
    Window w(content, statusBar);
    w.text->setViewOptions(view);
    w.text->SetSelStart(qsizetype(double(w.text->length()) * where));
    QApplication::processEvents();
    // Taken after the setup's events, because the filter has been counting paints since the window
    // was built.
    const int before = w.viewportPaints.count;
    for (auto _ : state) {
        w.typeLetter();
        QApplication::processEvents(); // the status bar's refresh, then the paints
    }
    // Needs at least as many paints as keys: 49 paints for 50 iterations is an error, while
    // additional repaints are accepted.
    if (w.viewportPaints.count - before < int(state.iterations()))
        state.SkipWithError("not every keystroke was painted");
    const qsizetype caret = w.text->caretPosition();
    // Lines and offsets count from 0, the status bar from 1. A caret at 85 on line index 1, which
    // starts at 81, is expected as "Ln 2, Col 5".
    const qsizetype line = w.text->buffer().lineOf(caret);
    const QString expected =
        u"Ln %1, Col %2"_s.arg(line + 1).arg(caret - w.text->buffer().lineStart(line) + 1);
    if (statusBar && w.position() != expected)
        state.SkipWithError("the status bar does not show the caret");
}

void KeyAtEnd(benchmark::State& s, bool statusBar, TextControl::ViewOptions view = {}) {
    const QString text = Bench::columnText(50 * Bench::MB);
    KeyInWindow(s, text, 1.0, statusBar, view);
}
void KeyInMiddleOfLine(benchmark::State& s, bool statusBar) {
    const QString text = Bench::binaryLine(8 * Bench::MB);
    KeyInWindow(s, text, 0.5, statusBar);
}

constexpr int Matches = Bench::NeedleMatches;

QString needles() {
    return Bench::needleLines();
}

void ReplaceAllCommand(benchmark::State& state, bool matchCase) {
    const QString content = needles();
    Window w(content, true);
    // This setting is global and outlives the window, so each run sets it for itself.
    Module1::MatchCase = matchCase;
    // Without Match Case the pattern differs in case from the "Needle" of the other run, so it
    // matches only if case is really ignored.
    const QString what = matchCase ? u"Needle"_s : u"needle"_s;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration replaced the matches, so the full text is put back while the
        // clock is stopped.
        w.text->SetText(content);
        w.text->SetSelStart(w.text->length());
        w.typeLetter(); // a text the user has edited, held in pieces
        QApplication::processEvents();
        Bench::primeMemory(Bench::textRoom(content.size())); // the new text's fresh memory
        state.ResumeTiming();
        ReplaceAllStep(what, u"Thread!"_s);
        QApplication::processEvents();
    }
    // "Thread!" is one character longer than the pattern, so the length grows by one per match,
    // plus one for the typed letter: 100 characters with 3 matches would end at 104. Text and
    // message are those of the last iteration, as each one starts afresh.
    if (w.dialogs.unexpected ||
        w.main.statusBar()->currentMessage() != u"Replaced %1"_s.arg(Matches) ||
        w.text->length() != content.size() + 1 + Matches)
        state.SkipWithError("Replace All did not replace every match");
}

void QStringReplace(benchmark::State& state, Qt::CaseSensitivity cs) {
    const QString content = needles();
    const QString what = cs == Qt::CaseSensitive ? u"Needle"_s : u"needle"_s;
    for (auto _ : state) {
        // The copy shares its data with content until replace changes it, so content stays intact
        // for the next iteration and the cost of separate storage is part of the measured time.
        QString copy = content;
        copy.replace(what, u"Thread!"_s, cs);
        benchmark::DoNotOptimize(copy.data());
    }
}

// The lambda runs while the namespace's variables are initialised, so the rows are registered
// before main asks for the benchmarks to run. Texts and windows are built only when a row runs.
const bool registered = [] {
    Bench::registerMs(
        "MainWindow/KeyAtEnd/50MB", [](benchmark::State& s) { KeyAtEnd(s, true); }, 50);
    Bench::registerMs(
        "MainWindow/KeyAtEnd/50MB/NoStatusBar", [](benchmark::State& s) { KeyAtEnd(s, false); },
        50);
    Bench::registerMs(
        "MainWindow/KeyAtEnd/50MB/LineNumbers",
        [](benchmark::State& s) { KeyAtEnd(s, true, {.lineNumbers = true}); }, 50);
    Bench::registerMs(
        "MainWindow/KeyInMiddleOfLine/8MB", [](benchmark::State& s) { KeyInMiddleOfLine(s, true); },
        20);
    Bench::registerMs(
        "MainWindow/KeyInMiddleOfLine/8MB/NoStatusBar",
        [](benchmark::State& s) { KeyInMiddleOfLine(s, false); }, 20);
    Bench::registerMs(
        "ReplaceAll/50MB", [](benchmark::State& s) { ReplaceAllCommand(s, false); }, 5);
    Bench::registerMs(
        "ReplaceAll/50MB/QString::replace",
        [](benchmark::State& s) { QStringReplace(s, Qt::CaseInsensitive); }, 5);
    Bench::registerMs(
        "ReplaceAll/MatchCase/50MB", [](benchmark::State& s) { ReplaceAllCommand(s, true); }, 5);
    Bench::registerMs(
        "ReplaceAll/MatchCase/50MB/QString::replace",
        [](benchmark::State& s) { QStringReplace(s, Qt::CaseSensitive); }, 5);
    return true;
}();

} // namespace

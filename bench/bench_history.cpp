// The undo history of a 50 MB text at its bound of 1,000 states: its dialog listing them, and
// putting one back through the history's restore, each with its paint.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/UndoHistory.h"
#include "editing/UndoHistoryDialog.h"
#include "platform/Clipboard.h"
#include "textbox/TextBox.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

const QString& bigText() {
    static const QString s = Bench::columnText(50 * Bench::MB);
    return s;
}

// The main window, shown, with Document 1 holding 50 MB and a history of 1,000 states: a paste
// at a scattered place each, through the Paste command as Ctrl+V runs it, then a keystroke, so
// that no state is the text as it is now.
struct Window {
    Bench::NoDialogs dialogs;
    MDIForm1 main{dialogs};
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    UndoHistory* history = UndoHistory::of(Module1::Documents[1]);

    Window() {
        main.resize(1000, 700);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        QApplication::setActiveWindow(&main);
        text->SetText(bigText());
        Platform::Clipboard::SetText(u"pasted"_s);
        QAction* paste = main.findChild<QAction*>(u"mnuPaste"_s);
        QRandomGenerator rng(7);
        for (int i = 0; i < UndoHistory::MaxStates; ++i) {
            text->SetSelStart(rng.bounded(int(text->length())));
            paste->trigger();
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(text, &press);
        QApplication::processEvents();
    }
    ~Window() {
        for (short s = 1; s <= Module1::MaxDocuments; ++s)
            Module1::Modified[s] = false;
        main.close();
    }
    bool ready() const {
        return history && int(history->states().size()) == UndoHistory::MaxStates &&
               history->states().front().madeBy == u"Paste"_s;
    }
    double pieces() const {
        const TextControl::TextSnapshot now = text->Snapshot();
        return double(std::distance(now.begin(), now.end()));
    }
};

// The dialog made, shown and painted with its 1,000 rows, each row's difference found.
void HistoryOpen(benchmark::State& state) {
    Window w;
    if (!w.ready()) {
        state.SkipWithError("the history did not hold 1,000 pastes");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        UndoHistoryDialog dialog(*w.history, *w.text, &w.main);
        dialog.show();
        const bool painted = Bench::paintThroughEventLoop(dialog.States);
        rows = dialog.States->topLevelItemCount();
        state.PauseTiming();
        dialog.close();
        if (!painted || rows != UndoHistory::MaxStates)
            state.SkipWithError("the dialog did not list and paint every state");
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["pieces"] = w.pieces();
    state.counters["history_mb"] = double(w.history->bytesHeld()) / double(Bench::MB);
    if (w.dialogs.unexpected)
        state.SkipWithError("a dialog was shown");
}

// An older state put back as one change, its undo snapshot first, and the paint; each round
// puts back another one of the oldest hundred.
void HistoryRestore(benchmark::State& state) {
    Window w;
    if (!w.ready()) {
        state.SkipWithError("the history did not hold 1,000 pastes");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TextControl::TextSnapshot earlier = w.history->states()[size_t(round++ % 100)].text;
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        w.history->restore(earlier);
        const bool painted = Bench::paintThroughEventLoop(w.text);
        state.PauseTiming();
        if (!painted || !w.text->buffer().equals(earlier) || Module1::UndoText[1].isEmpty())
            state.SkipWithError("the state was not put back and painted");
        state.ResumeTiming();
    }
    state.counters["pieces"] = w.pieces();
    if (w.dialogs.unexpected)
        state.SkipWithError("a dialog was shown");
}

const bool registered = [] {
    Bench::registerMs("UndoHistory/Open/50MB", HistoryOpen, 10);
    Bench::registerMs("UndoHistory/Restore/50MB", HistoryRestore, 20);
    return true;
}();

} // namespace

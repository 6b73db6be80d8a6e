// Snapshots of a large text, and what rests on them: Paste and Undo through the commands, and
// the recovery journal while typing. The main window is shown and every measured step ends with
// the events it queued, paints included, processed.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/EditCommands.h"
#include "files/DocumentJournal.h"
#include "platform/Clipboard.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const QString& bigText() {
    static const QString s = Bench::columnText(50 * Bench::MB);
    return s;
}

// The program's main window, shown, with Document 1 holding `text`, its caret at the end.
struct Window {
    Bench::NoDialogs dialogs;
    MDIForm1 main{dialogs};
    Bench::Paints counter;
    TextControl::TextBox* text = Module1::Documents[1]->Text1;

    explicit Window(const QString& content) {
        main.show();
        QApplication::setActiveWindow(&main);
        text->viewport()->installEventFilter(&counter);
        text->SetText(content);
        text->SetSelStart(text->length());
        settle();
    }
    ~Window() {
        // Nothing to save, nothing to keep: the benchmark's documents go without a prompt.
        for (short s = 1; s <= Module1::MaxDocuments; ++s)
            Module1::Modified[s] = false;
        main.close();
    }
    // The queued work of the step, the paint among it.
    static void settle() { QApplication::processEvents(); }
    Recovery::DocumentJournal* journal() const {
        return Module1::Documents[1]->findChild<Recovery::DocumentJournal*>();
    }
};

void typeLetter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

// A snapshot after 1,000 edits all over the text, and the edit after it, which is the one that
// pays for copying the piece list.
void Snapshot(benchmark::State& state) {
    TextControl::TextBuffer b;
    b.setText(bigText());
    QRandomGenerator rng(7);
    for (int i = 0; i < 1000; ++i)
        b.replace(rng.bounded(int(b.length())), 0, QStringLiteral("edit"));
    for (auto _ : state) {
        TextControl::TextSnapshot s = b.snapshot();
        benchmark::DoNotOptimize(s);
        b.replace(rng.bounded(int(b.length())), 0, QStringLiteral("x"));
    }
    state.counters["pieces"] = double(std::distance(b.snapshot().begin(), b.snapshot().end()));
}

// Paste of 10 MB at the end of a 50 MB document: the command with its undo snapshot, and the
// paint. `growth_mb`: resident memory after the paste less before it, clipboard already full.
void Paste(benchmark::State& state) {
    Window w(bigText());
    const QString clip = Bench::columnText(10 * Bench::MB);
    Platform::Clipboard::SetText(clip);
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.text->SetText(bigText());
        w.text->SetSelStart(w.text->length());
        Module1::UndoText[1].clear();
        Window::settle();
        const int paints = w.counter.count;
        const double before = Bench::rssMb();
        state.ResumeTiming();
        mnuPaste_Click();
        Window::settle();
        state.PauseTiming();
        growth = std::max(growth, Bench::rssMb() - before);
        if (w.counter.count == paints || w.text->length() != bigText().size() + clip.size())
            state.SkipWithError("the paste was not made and painted");
        state.ResumeTiming();
    }
    state.counters["growth_mb"] = growth;
}

// Undo back to the snapshot that a Paste took of the 50 MB document, with the paint.
void Undo(benchmark::State& state) {
    Window w(bigText());
    Platform::Clipboard::SetText(QStringLiteral("pasted"));
    for (auto _ : state) {
        state.PauseTiming();
        w.text->SetSelStart(w.text->length());
        mnuPaste_Click();
        Window::settle();
        const int paints = w.counter.count;
        state.ResumeTiming();
        mnuUndo_Click();
        Window::settle();
        state.PauseTiming();
        if (w.counter.count == paints || w.text->length() != bigText().size())
            state.SkipWithError("Undo did not restore the text, or did not paint");
        state.ResumeTiming();
    }
}

// Keystrokes at the end of a 50 MB document with its journal on: every 50 keys a pause lets the
// journal fall due, so that the next key's step also takes the snapshot and starts the write, and
// the keys after it run while the journal is being written. `max_ms`: the slowest key.
void JournalKeyAtEnd(benchmark::State& state) {
    Window w(bigText());
    typeLetter(w.text); // changed: the journal is on
    Window::settle();
    int written = 0;
    QObject::connect(w.journal(), &Recovery::DocumentJournal::written, w.journal(),
                     [&](bool ok) { written += ok; });
    double slowest = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        if (++n % 50 == 0) {
            state.PauseTiming();
            QThread::msleep(Recovery::DocumentJournal::IdleDelayMs + 50);
            state.ResumeTiming();
            t.start();
            Window::settle(); // the journal is due: snapshot, and the write starts
        } else {
            t.start();
        }
        typeLetter(w.text);
        Window::settle();
        slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e6);
    }
    w.journal()->flush();
    Window::settle();
    if (written == 0)
        state.SkipWithError("no journal was written");
    state.counters["max_ms"] = slowest;
    state.counters["journals"] = written;
}

// The time until a 50 MB document's journal is on disk once it is due: snapshot, encoding,
// writing, fdatasync, rename. `after_change_ms`: from a keystroke to the journal on disk, the
// second of quiet it waits for included.
void JournalWrite(benchmark::State& state) {
    Window w(bigText());
    typeLetter(w.text);
    Window::settle();
    for (auto _ : state) {
        if (!w.journal()->flush())
            state.SkipWithError("the journal could not be written");
    }
    bool done = false;
    QObject::connect(w.journal(), &Recovery::DocumentJournal::written, w.journal(),
                     [&] { done = true; });
    QElapsedTimer t;
    t.start();
    typeLetter(w.text);
    while (!done && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.counters["after_change_ms"] = double(t.elapsed());
}

BENCHMARK(Snapshot)
    ->Name("Snapshot/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1000);
BENCHMARK(Paste)->Name("Paste/10MB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Undo)->Name("Undo/50MB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(JournalKeyAtEnd)
    ->Name("Journal/KeyAtEnd/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);
BENCHMARK(JournalWrite)
    ->Name("Journal/Write/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

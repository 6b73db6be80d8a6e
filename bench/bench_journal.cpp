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

// Waits until `written`, the count of a journal's writes that succeeded, reaches `writes`.
bool waitForWrites(const int& written, int writes) {
    QElapsedTimer t;
    t.start();
    while (written < writes && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return written >= writes;
}

// Keystrokes at the end of a 50 MB document with its journal on: each key's write starts at once
// and runs while the next keys are typed; every 50 keys a pause lets the next write's fdatasync
// fall due. `max_ms`: the slowest key.
void JournalKeyAtEnd(benchmark::State& state) {
    Window w(bigText());
    typeLetter(w.text); // changed: the journal is on
    w.journal()->flush(); // its base written
    Window::settle();
    int written = 0;
    QObject::connect(w.journal(), &Recovery::DocumentJournal::written, w.journal(),
                     [&](bool ok) { written += ok; });
    double slowest = 0;
    int n = 0;
    for (auto _ : state) {
        if (++n % 50 == 0) {
            state.PauseTiming();
            QThread::msleep(Recovery::DocumentJournal::SyncIntervalMs + 50);
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        typeLetter(w.text);
        Window::settle();
        slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e6);
    }
    w.journal()->flush();
    Window::settle();
    if (written == 0)
        state.SkipWithError("no journal was written");
    state.counters["max_ms"] = slowest;
    state.counters["writes"] = written;
}

// What a minute of typing costs the disk: ten keystrokes a second into a 50 MB document, each
// typed once the write of the one before has ended, so that none shares a write (the most bytes
// that minute can cost). The time between keys is simulated: bytes do not depend on it, only
// how many writes end in fdatasync. `bytes_after_base`: bytes written into the journal after its
// first base.
void JournalBytesPerMinute(benchmark::State& state) {
    Window w(bigText());
    typeLetter(w.text);
    w.journal()->flush();
    Window::settle();
    int written = 0;
    QObject::connect(w.journal(), &Recovery::DocumentJournal::written, w.journal(),
                     [&](bool ok) { written += ok; });
    const qint64 afterBase = w.journal()->bytesWritten();
    QRandomGenerator rng(11);
    for (auto _ : state) {
        for (int key = 0; key < 10 * 60; ++key) {
            if (key % 40 == 0) // a new line now and then, somewhere else in the text
                w.text->SetSelStart(rng.bounded(int(w.text->length())));
            const int before = written;
            typeLetter(w.text);
            if (!waitForWrites(written, before + 1)) {
                state.SkipWithError("a keystroke was not journaled");
                return;
            }
        }
    }
    state.counters["bytes_after_base"] = double(w.journal()->bytesWritten() - afterBase);
}

// The first base of a 50 MB document: from its first keystroke to its whole text in the journal
// on disk (encoding, writing, fdatasync, rename).
void JournalFirstBase(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>(bigText());
        int written = 0;
        QObject::connect(w->journal(), &Recovery::DocumentJournal::written, w->journal(),
                         [&](bool ok) { written += ok; });
        state.ResumeTiming();
        typeLetter(w->text);
        if (!waitForWrites(written, 1))
            state.SkipWithError("the journal could not be written");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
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
BENCHMARK(JournalBytesPerMinute)
    ->Name("Journal/BytesPerMinute/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(JournalFirstBase)
    ->Name("Journal/FirstBase/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

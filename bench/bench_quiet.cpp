// What a command costs until the program is idle again, and what stays behind: Replace All until
// the event thread has nothing left to do (its journal written, the status bar counted), Find
// from its dialog with its box, selection and scroll, and the resident memory that a keystroke
// and Undo, repeated, leave behind at the end of 50 MB beside a full undo history.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/EditCommands.h"
#include "editing/FindCommands.h"
#include "editing/Form3.h"
#include "editing/MatchCount.h"
#include "editing/ReplaceCommands.h"
#include "editing/UndoHistory.h"
#include "files/DocumentJournal.h"
#include "textbox/TextBox.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program's main window, shown, with Document 1 holding `text`.
struct Window {
    Bench::CommandDialogs dialogs;
    MDIForm1 main{dialogs};
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    Bench::Paints paints;

    explicit Window(const QString& content) {
        main.resize(1000, 700);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        QApplication::setActiveWindow(&main);
        text->viewport()->installEventFilter(&paints);
        text->SetText(content);
        QApplication::processEvents();
    }
    ~Window() {
        // Nothing to save, nothing to keep: the benchmark's documents go without a prompt.
        for (short s = 1; s <= Module1::MaxDocuments; ++s)
            Module1::Modified[s] = false;
        text->SetText(QString());
        Module1::UndoText[1].clear();
        main.close();
    }
    Recovery::DocumentJournal* journal() const {
        return Module1::Documents[1]->findChild<Recovery::DocumentJournal*>();
    }
    void typeLetter() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(text, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(text, &release);
    }
};

// Handles the events that are due until none is left.
void drain() {
    while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
    }
}

// Waits, asleep, until `writes` reaches `want`, handling events; false after half a minute.
// (QCoreApplication::processEvents with a time spins, which would count as the thread's work.)
bool waitForWrites(Recovery::DocumentJournal* journal, const int& writes, int want) {
    QEventLoop loop;
    QObject::connect(journal, &Recovery::DocumentJournal::written, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(30000);
    while (writes < want && limit.isActive())
        loop.exec();
    return writes >= want;
}

// Replace All on an edited 50 MB document, timed by the event thread's own CPU time from the
// command until the thread is idle: the paint, the status bar's count, the journal's write
// started and its end handled, and anything else the command left queued. `paint_ms`: wall
// time until the first paint (the ReplaceAll/50MB row); `journal_ms`: wall time until the
// journal's background write had ended; `idle_ms`: wall time until idle.
void ReplaceAllQuiet(benchmark::State& state) {
    const QString content = Bench::needleLines();
    Window w(content);
    Module1::MatchCase = false;
    int writes = 0;
    std::vector<double> paintMs, journalMs, idleMs;
    for (auto _ : state) {
        w.text->SetText(content);
        w.text->SetSelStart(w.text->length());
        w.typeLetter(); // a text the user has edited, held in pieces
        Recovery::DocumentJournal* journal = w.journal();
        if (!journal) {
            state.SkipWithError("the document has no journal");
            return;
        }
        const QMetaObject::Connection counted = QObject::connect(
            journal, &Recovery::DocumentJournal::written, journal, [&](bool ok) { writes += ok; });
        journal->flush(); // the edit's journal on disk: what follows is the command's
        drain();
        Bench::primeMemory(Bench::textRoom(content.size())); // as the ReplaceAll/50MB row does
        const int before = writes;
        const int paints = w.paints.count;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        ReplaceAllStep(u"needle"_s, u"Thread!"_s);
        while (w.paints.count == paints)
            QApplication::processEvents();
        paintMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        if (!waitForWrites(journal, writes, before + 1)) {
            state.SkipWithError("the journal was not written");
            return;
        }
        journalMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        drain();
        idleMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        QObject::disconnect(counted);
    }
    state.counters["paint_ms"] = median(paintMs);
    state.counters["journal_ms"] = median(journalMs);
    state.counters["idle_ms"] = median(idleMs);
    if (w.dialogs.unexpected ||
        w.main.statusBar()->currentMessage() != u"Replaced %1"_s.arg(Bench::NeedleMatches))
        state.SkipWithError("Replace All did not replace every match");
}

// 50 MB of 80-column text whose only "Needle!!" stands at its very end.
const QString& haystack() {
    static const QString s = Bench::columnText(50 * Bench::MB - 8) + u"Needle!!"_s;
    return s;
}

// Find Next pressed in the Find dialog with Match Case off, as it opens, for a word at the end of
// 50 MB, until the selection is painted. Beside it, in each round: the search step alone
// (`search_ms`), case-insensitive QString::indexOf (`ceiling_ms`), and what the dialog adds
// to the search step (`dialog_ms`: the box, the selection, the scroll and the paint).
void FindFromDialog(benchmark::State& state) {
    Window w(haystack());
    Module1::MatchCase = false;
    mnuFind_Click();
    Form3* find = w.main.findChild<Form3*>();
    if (!find) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form3*>(top))
                find = f;
    }
    if (!find || find->Check1->isChecked()) {
        state.SkipWithError("the Find dialog did not open with Match Case off");
        return;
    }
    find->Text1->setText(u"needle!!"_s);
    // The dialog's count of the matches runs beside the typing; it is finished before Find Next.
    QElapsedTimer counting;
    counting.start();
    while (!find->Matches->counted() && counting.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!find->Matches->counted()) {
        state.SkipWithError("the dialog did not count the matches");
        return;
    }
    const qsizetype at = haystack().size() - 8;
    std::vector<double> search, ceiling, row;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(haystack().indexOf(u"needle!!"_s, 0, Qt::CaseInsensitive));
        ceiling.push_back(double(t.nsecsElapsed()) / 1e6);
        Module1::FindPos = 0;
        w.text->SetSelStart(0);
        Bench::paintThroughEventLoop(w.text);
        t.restart();
        FindNextStep(u"needle!!"_s);
        search.push_back(double(t.nsecsElapsed()) / 1e6);
        Module1::FindPos = 0;
        w.text->SetSelStart(0);
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        t.restart();
        find->Command1->click();
        const bool painted = Bench::paintThroughEventLoop(w.text);
        row.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!painted || w.text->SelStart() != at) {
            state.SkipWithError("the word at the end was not found and painted");
            break;
        }
    }
    state.counters["search_ms"] = median(search);
    state.counters["ceiling_ms"] = median(ceiling);
    state.counters["x_ceiling"] = median(search) / median(ceiling);
    state.counters["dialog_ms"] = median(row) - median(search);
    find->close();
    if (w.dialogs.unexpected)
        state.SkipWithError("a dialog was shown");
}

// A keystroke and Undo (as Ctrl+Z runs it), 1,000 times, at the end of 50 MB with its journal
// on, each step's events handled, the undo history warmed to its bound of states first: every
// cycle adds two states and drops the two oldest. `growth_mb`: the resident size after the
// 1,000th cycle less after the 100th, each with the journal's writes ended; `history_kb`: the
// memory the history holds that the text does not.
void TypeUndo(benchmark::State& state) {
    Window w(Bench::columnText(50 * Bench::MB));
    w.text->SetSelStart(w.text->length());
    QAction* undo = w.main.findChild<QAction*>(u"mnuUndo"_s);
    UndoHistory* history = UndoHistory::of(Module1::Documents[1]);
    for (int warm = 0; warm < UndoHistory::MaxStates / 2 + 50; ++warm) {
        w.typeLetter();
        undo->trigger();
    }
    if (!history || int(history->states().size()) != UndoHistory::MaxStates) {
        state.SkipWithError("the history did not reach its bound");
        return;
    }
    double after100 = 0, growth = 0;
    for (auto _ : state) {
        for (int cycle = 1; cycle <= 1000; ++cycle) {
            w.typeLetter();
            QApplication::processEvents();
            undo->trigger();
            QApplication::processEvents();
            if (cycle == 100 || cycle == 1000) {
                state.PauseTiming();
                if (Recovery::DocumentJournal* journal = w.journal())
                    journal->flush();
                drain();
                const double rss = Bench::rssMb();
                if (cycle == 100)
                    after100 = rss;
                else
                    growth = rss - after100;
                state.ResumeTiming();
            }
        }
    }
    state.counters["growth_mb"] = growth;
    state.counters["history_kb"] = double(history->bytesHeld()) / 1024;
    state.counters["history_states"] = double(history->states().size());
    if (w.text->length() != 50 * Bench::MB || history->states().back().madeBy != u"Undo"_s)
        state.SkipWithError("Undo did not take the keystroke back");
}

const bool registered = [] {
    benchmark::RegisterBenchmark("ReplaceAll/50MB/Quiet", ReplaceAllQuiet)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    Bench::registerMs("FindDialog/50MB", FindFromDialog, 10);
    Bench::registerMs("TypeUndo/1000/50MB", TypeUndo, 1);
    return true;
}();

} // namespace

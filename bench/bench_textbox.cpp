// The text control against Qt's stock plain text widget, on a large file and on one very long
// line. Every measured step includes the paint that shows its result, through the event loop as
// the user gets it: each widget repaints what it marked as changed, and nothing more.
#include "BenchSupport.h"

#include "textbox/TextBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using TextControl::TextBox;

namespace {

// Built on the first call and handed out by reference afterwards. Load80ColCRLF fetches it before
// its loop, so making the text is not timed there.
const QString& bigText() {
    static const QString s = Bench::columnText(50 * Bench::MB);
    return s;
}

const QString& longLine() {
    static const QString s = Bench::binaryLine(8 * Bench::MB);
    return s;
}

// The events are sent, not posted, so the widget has handled both when this returns. The repaint
// is left to the caller's paint().
void typeLetter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

// Counts the paints of a viewport, so that a benchmark can tell it really painted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        // False passes the event on to the viewport; true would swallow the paint, and nothing
        // would be drawn.
        return false;
    }
};

// Shows a widget and waits until it is exposed: before that a repaint paints nothing.
void showExposed(QAbstractScrollArea& w, PaintCounter& counter) {
    // The same size for both widgets, so that they paint equal areas.
    w.resize(800, 600);
    w.show();
    // A scroll area's contents are painted on its viewport, so a filter on the widget itself would
    // miss those paints.
    w.viewport()->installEventFilter(&counter);
    QApplication::processEvents();
}

// The two widgets behind one small interface, so each benchmark is written once.
struct TextBoxUnderTest {
    TextBox w;
    // Declared after the widget, so it is built before showExposed() needs it and destroyed first;
    // Qt then drops it from the viewport's filters.
    PaintCounter counter;
    TextBoxUnderTest() { showExposed(w, counter); }
    QWidget* widget() { return &w; }
    void setText(const QString& s) { w.SetText(s); }
    void paint() { QApplication::processEvents(); }
    void caretTo(qsizetype pos) { w.SetSelStart(pos); }
    qsizetype length() { return w.length(); }
    QString text() { return w.Text(); }
    void caretToLineEnd() {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(&w, &end);
    }
    void caretToLineStart() {
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QApplication::sendEvent(&w, &home);
    }
};

struct PlainTextEditUnderTest {
    QPlainTextEdit w;
    PaintCounter counter;
    PlainTextEditUnderTest() {
        // The stock widget wraps at its width by default, which would break the long line into
        // many rows and leave no far end to scroll to.
        w.setLineWrapMode(QPlainTextEdit::NoWrap);
        showExposed(w, counter);
    }
    QWidget* widget() { return &w; }
    void setText(const QString& s) { w.setPlainText(s); }
    void paint() { QApplication::processEvents(); }
    void caretTo(qsizetype pos) {
        QTextCursor c = w.textCursor();
        // characterCount() includes the closing paragraph separator, so the last valid position is
        // one less: "abc" counts 4 and allows 0 to 3. A position past that would be refused and
        // the cursor would stay where it was.
        c.setPosition(int(std::min<qsizetype>(pos, w.document()->characterCount() - 1)));
        w.setTextCursor(c);
    }
    // Without the closing separator, as above. A CRLF given to setPlainText becomes a single block
    // break, so this is smaller than the length of a CRLF text that was loaded.
    qsizetype length() { return w.document()->characterCount() - 1; }
    QString text() { return w.toPlainText(); }
    void caretToLineEnd() {
        w.moveCursor(QTextCursor::EndOfLine);
        w.ensureCursorVisible();
    }
    void caretToLineStart() { w.moveCursor(QTextCursor::StartOfLine); }
};

// Each round loads into a new widget, built and destroyed while the clock is stopped. The peak is
// reset before the widget is made, and the counter reports the last round's value.
template <class W> void Load80ColCRLF(benchmark::State& state) {
    const QString& text = bigText();
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Bench::resetPeakRss();
        auto w = std::make_unique<W>();
        // Taken after construction, because showing the empty widget may already have painted it.
        const int before = w->counter.paints;
        state.ResumeTiming();
        w->setText(text);
        w->paint();
        state.PauseTiming();
        rss = Bench::peakRssMb();
        if (w->counter.paints == before)
            state.SkipWithError("nothing was painted");
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}

// `where` is a fraction of the widget's own length: 0.5 is the middle, 1.0 the end. The letters
// stay in the text, so it grows by one each round.
template <class W> void KeyIn(benchmark::State& state, const QString& text, double where) {
    W w;
    w.setText(text);
    w.caretTo(qsizetype(double(w.length()) * where));
    // Settles the load and the caret's move before the loop, so that the first keystroke does not
    // pay for them.
    w.paint();
    const int before = w.counter.paints;
    for (auto _ : state) {
        typeLetter(w.widget());
        w.paint();
    }
    // Expects at least one paint per key: 20 rounds need 20 or more.
    if (w.counter.paints - before < int(state.iterations()))
        state.SkipWithError("not every keystroke was painted");
}

template <class W> void KeyAtEnd(benchmark::State& s) {
    KeyIn<W>(s, bigText(), 1.0);
}
template <class W> void KeyInMiddle(benchmark::State& s) {
    KeyIn<W>(s, bigText(), 0.5);
}
template <class W> void KeyAtEndOfLine(benchmark::State& s) {
    KeyIn<W>(s, longLine(), 1.0);
}
template <class W> void KeyInMiddleOfLine(benchmark::State& s) {
    KeyIn<W>(s, longLine(), 0.5);
}

template <class W> void LoadSingleLine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<W>();
        const int before = w->counter.paints;
        state.ResumeTiming();
        w->setText(longLine());
        w->paint();
        state.PauseTiming();
        if (w->counter.paints == before)
            state.SkipWithError("nothing was painted");
        w.reset();
        state.ResumeTiming();
    }
}

// One widget serves all rounds, so later ones may profit from what the first worked out. The way
// back to the line's start is painted with the clock stopped; only the jump to the end and its
// paint are timed.
template <class W> void ScrollToEndOfLine(benchmark::State& state) {
    W w;
    w.setText(longLine());
    w.paint();
    for (auto _ : state) {
        state.PauseTiming();
        w.caretToLineStart();
        w.paint();
        const int before = w.counter.paints;
        state.ResumeTiming();
        w.caretToLineEnd();
        w.paint();
        state.PauseTiming();
        if (w.counter.paints == before)
            state.SkipWithError("the end of the line was not painted");
        state.ResumeTiming();
    }
}

template <class W> void Text(benchmark::State& state) {
    W w;
    w.setText(bigText());
    w.caretTo(w.length() / 2);
    typeLetter(w.widget()); // an edited text, not the one that was given
    for (auto _ : state) {
        state.PauseTiming();
        Bench::primeMemory(Bench::textRoom(w.length())); // the copy's fresh memory
        state.ResumeTiming();
        QString t = w.text();
        // Keeps the compiler from dropping the unused copy. The copy is freed at the end of the
        // round, with the clock still running.
        benchmark::DoNotOptimize(t);
    }
}

template <class W> void registerWidget(const std::string& prefix, bool slow) {
    // The stock widget takes seconds per step on these texts: fewer rounds for it.
    const int few = slow ? 1 : 3;
    const int many = slow ? 3 : 20;
    auto add = [&](const std::string& name, void (*fn)(benchmark::State&), int iterations) {
        // The prefix separates the two widgets' rows, as in "TextBox/KeyAtEnd/50MB". The fixed
        // iteration count replaces the library's own choice of how many rounds to run.
        benchmark::RegisterBenchmark((prefix + "/" + name).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    add("Load80ColCRLF/50MB", Load80ColCRLF<W>, few);
    add("KeyAtEnd/50MB", KeyAtEnd<W>, many);
    add("KeyInMiddle/50MB", KeyInMiddle<W>, many);
    add("LoadSingleLine/8MB", LoadSingleLine<W>, few);
    add("KeyAtEndOfLine/8MB", KeyAtEndOfLine<W>, slow ? 1 : 10);
    add("KeyInMiddleOfLine/8MB", KeyInMiddleOfLine<W>, slow ? 1 : 10);
    add("ScrollToEndOfLine/8MB", ScrollToEndOfLine<W>, slow ? 1 : 10);
    add("Text/50MB", Text<W>, few);
}

// Runs during static initialisation, for its side effect. It only stores function pointers; the
// widgets, which need a QApplication, are made when a benchmark runs.
const bool registered = [] {
    registerWidget<TextBoxUnderTest>("TextBox", false);
    registerWidget<PlainTextEditUnderTest>("QPlainTextEdit", true);
    return true;
}();

} // namespace

// The text control with word wrap on: a key in a long line and at the end of a large file, the
// far end of a long line shown, the window made narrower, and wrap turned on. Each step is timed
// to its paint, delivered as the window system delivers it. The background count of rows
// (short slices on the event loop) is not part of a step: it runs between them.
#include "BenchSupport.h"

#include "textbox/TextBox.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cmath>

using TextControl::TextBox;

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// A shown, wrapping TextBox whose rows hold about `columns` average characters.
struct WrappedBox {
    TextBox box;
    PaintCounter counter;
    explicit WrappedBox(int columns) {
        TextControl::ViewOptions v;
        v.wordWrap = true;
        box.setViewOptions(v);
        box.resize(800, 600);
        box.show();
        box.viewport()->installEventFilter(&counter);
        QApplication::processEvents();
        setColumns(columns);
    }
    void setColumns(int columns) {
        const double want = 7 + columns * box.metrics().fm().averageCharWidth();
        box.resize(box.width() + int(std::ceil(want)) - box.viewport()->width(), box.height());
        paint();
    }
    // Only the posted paint: no timer, so no slice of the background count.
    void paint() { QCoreApplication::sendPostedEvents(); }
    void settle() {
        while (!box.rowsCounted())
            QApplication::processEvents();
    }
    void typeLetter() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&box, &release);
    }
};

const QString& longLine() {
    static const QString s = Bench::binaryLine(8 * Bench::MB);
    return s;
}

// One line of characters made of several code points each: accents, skin-tone thumbs, families
// joined by zero-width joiners and flags, about 8 MB of UTF-16 in all.
const QString& clusterLine() {
    static const QString s = [] {
        const QString unit = QStringLiteral(u"e\u0301a\u0308") +
                             QString::fromUtf8("\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469"
                                               "\u200D\U0001F467\U0001F1E9\U0001F1EA");
        return unit.repeated((8 * Bench::MB / 2 / unit.size()) & ~qsizetype(1)); // its middle between two
    }();
    return s;
}

const QString& bigText() {
    static const QString s = Bench::columnText(50 * Bench::MB);
    return s;
}

bool caretShown(const TextBox& box) {
    const QRectF r = box.caretRect();
    return r.top() >= 0 && r.bottom() <= box.viewport()->height();
}

void KeyIn(benchmark::State& state, const QString& text, double where, int columns) {
    WrappedBox w(columns);
    w.box.SetText(text);
    w.box.SetSelStart(qsizetype(double(w.box.length()) * where));
    w.paint();
    w.settle();
    const int before = w.counter.paints;
    for (auto _ : state) {
        w.typeLetter();
        w.paint();
    }
    if (w.counter.paints - before < int(state.iterations()))
        state.SkipWithError("not every keystroke was painted");
    if (!caretShown(w.box))
        state.SkipWithError("the caret is not in view");
}

void KeyInMiddleOfLine(benchmark::State& s) {
    KeyIn(s, longLine(), 0.5, 100);
}

void KeyInMiddleOfClusterLine(benchmark::State& s) {
    KeyIn(s, clusterLine(), 0.5, 100);
}

void KeyAtEnd(benchmark::State& s) {
    KeyIn(s, bigText(), 1.0, 60);
}

void ShowEnd(benchmark::State& state) {
    WrappedBox w(100);
    for (auto _ : state) {
        state.PauseTiming();
        w.box.SetText(QString()); // the rows known from the round before are dropped
        w.box.SetText(longLine());
        w.paint();
        const int before = w.counter.paints;
        state.ResumeTiming();
        w.box.SetSelStart(w.box.length());
        w.paint();
        state.PauseTiming();
        if (w.counter.paints == before || !caretShown(w.box))
            state.SkipWithError("the end of the line was not shown");
        state.ResumeTiming();
    }
}

void Resize(benchmark::State& state) {
    WrappedBox w(100);
    w.box.SetText(longLine());
    w.box.SetSelStart(w.box.length());
    w.paint();
    for (auto _ : state) {
        state.PauseTiming();
        w.setColumns(100);
        const int before = w.counter.paints;
        state.ResumeTiming();
        w.setColumns(90);
        state.PauseTiming();
        if (w.counter.paints == before || !caretShown(w.box))
            state.SkipWithError("the narrower window does not show the caret");
        state.ResumeTiming();
    }
}

void Toggle(benchmark::State& state) {
    WrappedBox w(60);
    TextControl::ViewOptions plain, wrapped;
    wrapped.wordWrap = true;
    w.box.SetText(bigText());
    w.box.SetSelStart(w.box.length() / 2);
    for (auto _ : state) {
        state.PauseTiming();
        w.box.setViewOptions(plain);
        w.paint();
        const int before = w.counter.paints;
        state.ResumeTiming();
        w.box.setViewOptions(wrapped);
        w.paint();
        state.PauseTiming();
        if (w.counter.paints == before)
            state.SkipWithError("nothing was painted");
        state.ResumeTiming();
    }
}

void add(const char* name, void (*fn)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
}

[[maybe_unused]] const bool registered = [] {
    add("Wrap/KeyInMiddleOfLine/8MB", KeyInMiddleOfLine, 20);
    add("Wrap/KeyInMiddleOfLine/8MB/Clusters", KeyInMiddleOfClusterLine, 20);
    add("Wrap/ShowEnd/8MB", ShowEnd, 10);
    add("Wrap/Resize/8MB", Resize, 10);
    add("Wrap/KeyAtEnd/50MB", KeyAtEnd, 20);
    add("Wrap/Toggle/50MB", Toggle, 5);
    return true;
}();

} // namespace

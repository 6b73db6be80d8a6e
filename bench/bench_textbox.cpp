// The text control against Qt's stock plain text widget, on a large file and on one very long
// line. Every measured step includes the paint that shows its result.
#include "BenchSupport.h"

#include "platform/TextBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using Platform::TextBox;

namespace {

const QString& bigText() {
    static const QString s = Bench::columnText(50 * Bench::MB);
    return s;
}

const QString& longLine() {
    static const QString s = Bench::binaryLine(8 * Bench::MB);
    return s;
}

void typeLetter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
}

// The two widgets behind one small interface, so each benchmark is written once.
struct TextBoxUnderTest {
    TextBox w;
    TextBoxUnderTest() {
        w.resize(800, 600);
        w.show();
    }
    QWidget* widget() { return &w; }
    void setText(const QString& s) { w.SetText(s); }
    void paint() { w.viewport()->repaint(); }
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
    PlainTextEditUnderTest() {
        w.setLineWrapMode(QPlainTextEdit::NoWrap);
        w.resize(800, 600);
        w.show();
    }
    QWidget* widget() { return &w; }
    void setText(const QString& s) { w.setPlainText(s); }
    void paint() {
        QApplication::processEvents(); // the stock widget lays out on its own schedule
        w.viewport()->repaint();
    }
    void caretTo(qsizetype pos) {
        QTextCursor c = w.textCursor();
        c.setPosition(int(std::min<qsizetype>(pos, w.document()->characterCount() - 1)));
        w.setTextCursor(c);
    }
    qsizetype length() { return w.document()->characterCount() - 1; }
    QString text() { return w.toPlainText(); }
    void caretToLineEnd() {
        w.moveCursor(QTextCursor::EndOfLine);
        w.ensureCursorVisible();
    }
    void caretToLineStart() { w.moveCursor(QTextCursor::StartOfLine); }
};

template <class W>
void Load80ColCRLF(benchmark::State& state) {
    const QString& text = bigText();
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Bench::resetPeakRss();
        auto w = std::make_unique<W>();
        state.ResumeTiming();
        w->setText(text);
        w->paint();
        state.PauseTiming();
        rss = Bench::peakRssMb();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}

template <class W>
void KeyIn(benchmark::State& state, const QString& text, double where) {
    W w;
    w.setText(text);
    w.caretTo(qsizetype(double(w.length()) * where));
    w.paint();
    for (auto _ : state) {
        typeLetter(w.widget());
        w.paint();
    }
}

template <class W>
void KeyAtEnd(benchmark::State& s) { KeyIn<W>(s, bigText(), 1.0); }
template <class W>
void KeyInMiddle(benchmark::State& s) { KeyIn<W>(s, bigText(), 0.5); }
template <class W>
void KeyAtEndOfLine(benchmark::State& s) { KeyIn<W>(s, longLine(), 1.0); }
template <class W>
void KeyInMiddleOfLine(benchmark::State& s) { KeyIn<W>(s, longLine(), 0.5); }

template <class W>
void LoadSingleLine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<W>();
        state.ResumeTiming();
        w->setText(longLine());
        w->paint();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

template <class W>
void ScrollToEndOfLine(benchmark::State& state) {
    W w;
    w.setText(longLine());
    w.paint();
    for (auto _ : state) {
        state.PauseTiming();
        w.caretToLineStart();
        w.paint();
        state.ResumeTiming();
        w.caretToLineEnd();
        w.paint();
    }
}

template <class W>
void Text(benchmark::State& state) {
    W w;
    w.setText(bigText());
    w.caretTo(w.length() / 2);
    typeLetter(w.widget()); // an edited text, not the one that was given
    for (auto _ : state) {
        QString t = w.text();
        benchmark::DoNotOptimize(t);
    }
}

template <class W>
void registerWidget(const std::string& prefix, bool slow) {
    // The stock widget takes seconds per step on these texts: fewer rounds for it.
    const int few = slow ? 1 : 3;
    const int many = slow ? 3 : 20;
    auto add = [&](const std::string& name, void (*fn)(benchmark::State&), int iterations) {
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

const bool registered = [] {
    registerWidget<TextBoxUnderTest>("TextBox", false);
    registerWidget<PlainTextEditUnderTest>("QPlainTextEdit", true);
    return true;
}();

} // namespace

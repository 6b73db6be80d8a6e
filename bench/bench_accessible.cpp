// What a screen reader asks of the text control on a large text, and typing in a line that
// holds right-to-left text (laid out by Qt's bidirectional layout).
#include "BenchSupport.h"

#include "textbox/TextBox.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <string>

using TextControl::TextBox;

namespace {

// Asks for the segment at, before and after the end and the middle of a 50 MB text.
void SegmentsOf(benchmark::State& state, QAccessible::TextBoundaryType type) {
    static TextBox* box = [] {
        auto* b = new TextBox;
        b->SetText(Bench::columnText(50 * Bench::MB));
        return b;
    }();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
    const int end = text->characterCount();
    int a = 0, b = 0;
    for (auto _ : state) {
        for (int offset : {end, end / 2}) {
            benchmark::DoNotOptimize(text->textAtOffset(offset, type, &a, &b));
            benchmark::DoNotOptimize(text->textBeforeOffset(offset, type, &a, &b));
            benchmark::DoNotOptimize(text->textAfterOffset(offset, type, &a, &b));
        }
    }
}

// One keystroke, painted, in the middle of a line of Arabic and Latin words: 4000 characters,
// laid out whole; 5000, past the length where a line is laid out in chunks placed in visual
// order; and 1 MB, where the chunks around the edit are cut again and the others only move.
void KeyInRightToLeftLine(benchmark::State& state, qsizetype length) {
    QString line;
    while (line.size() < length)
        line += QStringLiteral("\u0645\u0631\u062D\u0628\u0627 abc ");
    TextBox box;
    box.resize(800, 600);
    box.show();
    QApplication::processEvents();
    box.SetText(line + QStringLiteral("\r\n") + line);
    box.SetSelStart(line.size() / 2);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&box, &press);
        box.viewport()->repaint();
    }
}

const bool registered = [] {
    const std::pair<const char*, QAccessible::TextBoundaryType> types[] = {
        {"Char", QAccessible::CharBoundary},         {"Word", QAccessible::WordBoundary},
        {"Sentence", QAccessible::SentenceBoundary}, {"Line", QAccessible::LineBoundary},
        {"None", QAccessible::NoBoundary},
    };
    for (const auto& [name, type] : types)
        Bench::registerMs(
            "Accessible/SixSegments/" + std::string(name) + "/50MB",
            [type = type](benchmark::State& s) { SegmentsOf(s, type); }, 20);
    for (qsizetype length : {4000, 5000})
        Bench::registerMs(
            "TextBox/KeyInRightToLeftLine/" + std::to_string(length),
            [length](benchmark::State& s) { KeyInRightToLeftLine(s, length); }, 50);
    Bench::registerMs(
        "TextBox/KeyInRightToLeftLine/1MB",
        [](benchmark::State& s) { KeyInRightToLeftLine(s, qsizetype(1) << 20); }, 50);
    return true;
}();

} // namespace

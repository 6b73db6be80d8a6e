// Menu commands on large texts, each with the main window shown and its result painted
// through the event loop, beside the plain Qt operation that bounds it.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "cipher/CipherCommands.h"
#include "cipher/KeyCipher.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/EditCommands.h"
#include "editing/FindCommands.h"
#include "platform/AnsiCodePage.h"
#include "textbox/LargeText.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// 50 MB of 80-column text whose only "Needle!!" stands at its very end.
const QString& haystack() {
    static const QString s = Bench::columnText(50 * Bench::MB - 8) + QStringLiteral("Needle!!");
    return s;
}

// The main window, shown, with `text` in its first document.
struct Shown {
    Bench::CommandDialogs dialogs;
    MDIForm1 main{dialogs};
    TextControl::TextBox* text = nullptr;
    explicit Shown(const QString& content) {
        main.resize(1000, 700);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        text = Module1::Documents[1]->Text1;
        text->SetText(content);
        Bench::paintThroughEventLoop(text);
    }
    ~Shown() {
        text->SetText(QString());
        Module1::UndoText[1].clear();
        QApplication::clipboard()->clear();
        main.close();
    }
};

void Copy(benchmark::State& state) {
    Shown w(haystack());
    // An edited text, so that the copy cannot share the text as it was opened.
    w.text->SetSelStart(w.text->length() / 2);
    w.text->SetSelText(QStringLiteral("x"));
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::clipboard()->clear();
        w.text->SetSelStart(0);
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        mnuSelectAll_Click();
        mnuCopy_Click();
        painted = Bench::paintThroughEventLoop(w.text) && painted;
    }
    if (QApplication::clipboard()->text().size() != haystack().size() + 1)
        state.SkipWithError("the text was not copied");
    else if (!painted)
        state.SkipWithError("the selection was not painted");
}

void FindNext(benchmark::State& state) {
    Shown w(haystack());
    Module1::MatchCase = true;
    Module1::FindText = QStringLiteral("Needle!!");
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        Module1::FindPos = 0;
        w.text->SetSelStart(0);
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        mnuFindNext_Click();
        painted = Bench::paintThroughEventLoop(w.text) && painted;
    }
    if (w.dialogs.unexpected || w.text->SelStart() != haystack().size() - 8)
        state.SkipWithError("the search did not find the needle at the end");
    else if (!painted)
        state.SkipWithError("the selection was not painted");
}

void IndexOf(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack().indexOf(QStringLiteral("Needle!!"), 0));
}

void EncryptHex(benchmark::State& state) {
    static const QString plain = Bench::columnText(10 * Bench::MB);
    Shown w(plain);
    w.dialogs.input = QStringLiteral("a key of some length");
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.text->SetText(plain);
        Module1::UndoText[1].clear();
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        mnuEncryptHex_Click();
        painted = Bench::paintThroughEventLoop(w.text) && painted;
    }
    if (w.dialogs.unexpected || w.text->length() != 2 * plain.size())
        state.SkipWithError("the text was not enciphered");
    else if (!painted)
        state.SkipWithError("nothing was painted");
}

// One copy of the text into a fresh string: what any copy of it costs.
void CopyCeiling(benchmark::State& state) {
    for (auto _ : state) {
        QString copy = TextControl::ReservedText(haystack().size()); // as the commands' copies
        copy.append(haystack());
        benchmark::DoNotOptimize(copy.data());
    }
}

// The cipher core alone, into a fresh string as the command makes.
void EncryptHexCeiling(benchmark::State& state) {
    const std::string codes = *Platform::TextToCodes(Bench::columnText(10 * Bench::MB));
    const KeyCipher::KeyBlock key("a key of some length");
    for (auto _ : state) {
        QString out(qsizetype(codes.size()) * 2, Qt::Uninitialized);
        TextControl::AdviseLargePages(out.data(), size_t(out.size()) * sizeof(QChar));
        KeyCipher::EncryptHexInto(codes, key, reinterpret_cast<char16_t*>(out.data()));
        benchmark::DoNotOptimize(out.data());
    }
}

const bool registered = [] {
    Bench::registerMs("Copy/50MB", Copy, 10);
    Bench::registerMs("Copy/50MB/copy", CopyCeiling, 10);
    Bench::registerMs("FindCommand/50MB", FindNext, 10);
    Bench::registerMs("FindCommand/50MB/QString::indexOf", IndexOf, 10);
    Bench::registerMs("EncryptHexCommand/10MB", EncryptHex, 10);
    Bench::registerMs("EncryptHexCommand/10MB/EncryptHexInto", EncryptHexCeiling, 10);
    return true;
}();

} // namespace

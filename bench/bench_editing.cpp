// Find and UnWebPagify on 50 MB through the commands themselves, beside the plain Qt
// operation that bounds them: QString::indexOf of the same text, one copy of the same text.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "editing/UnWebPagify.h"
#include "textbox/TextBox.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// 50 MB of 80-column text whose only "needle" stands at its very end.
const QString& haystack() {
    // The needle takes the last 8 characters, so the text is exactly 50 * MB long and the match
    // starts at size() - 8, which the check in FindCommand counts on.
    static const QString s = Bench::columnText(50 * Bench::MB - 8) + QStringLiteral("Needle!!");
    return s;
}

// Lines of 82 characters: 4 leading spaces, 76 letters and CR LF.
const QString& indented() {
    static const QString s = [] {
        QString line =
            QStringLiteral("    ") + QString(76, QLatin1Char('w')) + QStringLiteral("\r\n");
        QString t;
        t.reserve(50 * Bench::MB);
        // Only whole lines are added, so the size divides by 82 exactly: 639,375 lines make
        // 52,428,750 characters, 50 short of 50 * MB.
        while (t.size() + line.size() <= 50 * Bench::MB)
            t += line;
        return t;
    }();
    return s;
}

void FindCommand(benchmark::State& state, bool matchCase) {
    Bench::NoDialogs dialogs;
    MDIForm1 main(dialogs);
    Module1::Documents[1]->Text1->SetText(haystack());
    Module1::MatchCase = matchCase;
    Module1::FindText = QStringLiteral("needle!!");
    // With matchCase off the needle stays in lower case, so it is found only if the search folds
    // case.
    if (matchCase)
        Module1::FindText = QStringLiteral("Needle!!");
    for (auto _ : state) {
        // The command moves FindPos to the match, so without this reset the later rounds would not
        // search the whole text.
        Module1::FindPos = 0;
        mnuFindNext_Click();
    }
    // FindPos ends one past the match's offset: the needle at size() - 8 gives size() - 7. A
    // dialog in any round also fails the row.
    if (dialogs.unexpected || Module1::FindPos != haystack().size() - 7)
        state.SkipWithError("the search did not find the needle at the end");
    main.close();
}
void FindCaseSensitive(benchmark::State& s) {
    FindCommand(s, true);
}
void FindCaseInsensitive(benchmark::State& s) {
    FindCommand(s, false);
}

// Searches for the same needle as FindCommand in the same text, from offset 0.
void IndexOf(benchmark::State& state, Qt::CaseSensitivity cs) {
    const QString needle =
        cs == Qt::CaseSensitive ? QStringLiteral("Needle!!") : QStringLiteral("needle!!");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack().indexOf(needle, 0, cs));
}
void IndexOfCaseSensitive(benchmark::State& s) {
    IndexOf(s, Qt::CaseSensitive);
}
void IndexOfCaseInsensitive(benchmark::State& s) {
    IndexOf(s, Qt::CaseInsensitive);
}

void UnWebPagifyCommand(benchmark::State& state) {
    Bench::NoDialogs dialogs;
    MDIForm1 main(dialogs);
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    for (auto _ : state) {
        // The command changes the text, so each round needs the indented one again; setting it is
        // kept out of the time.
        state.PauseTiming();
        text->SetText(indented());
        state.ResumeTiming();
        mnuUnWebPagify_Click();
    }
    // Each line loses its 4 spaces and goes from 82 to 78 characters, so 639,375 lines leave
    // 49,871,250.
    if (text->length() != indented().size() / 82 * 78)
        state.SkipWithError("the leading spaces were not removed");
    Module1::Documents[1]->Text1->SetText(QString());
    main.close();
}

void CopyText(benchmark::State& state) {
    for (auto _ : state) {
        // Built from pointer and size to force a real copy; copying the QString itself would only
        // share its data.
        QString copy(indented().constData(), indented().size());
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(FindCaseSensitive)
    ->Name("Find/CaseSensitive/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(IndexOfCaseSensitive)
    ->Name("Find/CaseSensitive/50MB/QString::indexOf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FindCaseInsensitive)
    ->Name("Find/CaseInsensitive/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(IndexOfCaseInsensitive)
    ->Name("Find/CaseInsensitive/50MB/QString::indexOf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnWebPagifyCommand)
    ->Name("UnWebPagify/50MB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(CopyText)
    ->Name("UnWebPagify/50MB/copy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

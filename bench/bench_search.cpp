// The Replace dialog's searches on 50 MB through the commands themselves, each beside the plain
// operation that bounds it, measured in the same run: Find Previous, a regular expression's Find
// Next and Replace All, the status bar's count, and Find Next with Match Case off.
#include "BenchDialogs.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/CountMatches.h"
#include "editing/FindCommands.h"
#include "editing/MatchCount.h"
#include "editing/ReplaceDialog.h"
#include "editing/SearchCommands.h"
#include "editing/SearchSettings.h"
#include "textbox/CaseInsensitiveMatcher.h"
#include "textbox/TextBox.h"
#include "textbox/TextBuffer.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QThreadPool>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype Size = 50 * Bench::MB;

// 80-column lines without the word "fox", the needle at `at` (negative: from the end).
QString textWith(const QString& needle, qsizetype at) {
    QString s = Bench::columnText(Size).replace(u"fox"_s, u"cat"_s);
    s.replace(at < 0 ? s.size() + at : at, needle.size(), needle);
    return s;
}

const QString& nearStart() {
    static const QString s = textWith(u"Needle!!"_s, 1000);
    return s;
}
const QString& foxAtEnd() {
    static const QString s = textWith(u"\r\nfoxes"_s, -7);
    return s;
}
const QString& needleAtEnd() {
    static const QString s = textWith(u"Needle!!"_s, -8);
    return s;
}

// 500,000 lines ending in "Needle", then ordinary text.
const QString& needles() {
    static const QString s = [] {
        const QString line = u"The quick brown fox jumps over the lazy dog; pack my box with five "
                             u"dozen jugs.  0123456789abcdefNeedle\r\n"_s;
        QString t;
        t.reserve(Size);
        for (int i = 0; i < 500'000; ++i)
            t += line;
        return t + Bench::columnText(Size - t.size());
    }();
    return s;
}

// The main window, shown, with `content` in its first document, edited once at its end so that
// it is held in pieces as a text the user has worked on.
struct Shown {
    Bench::NoDialogs dialogs;
    MDIForm1 main{dialogs};
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    explicit Shown(const QString& content) {
        main.resize(1000, 700);
        main.show();
        (void)QTest::qWaitForWindowExposed(&main);
        text->SetText(content);
        text->SetSelStart(text->length());
        type(Qt::Key_Space, u" "_s);
        Bench::paintThroughEventLoop(text);
    }
    ~Shown() {
        text->SetText(QString());
        Module1::UndoText[1].clear();
        main.close();
    }
    void type(Qt::Key key, const QString& character) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
        QApplication::sendEvent(text, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, character);
        QApplication::sendEvent(text, &release);
    }
    void options(bool regularExpression) {
        Module1::MatchCase = false; // the dialog's default
        SearchSettings::of(&main).regularExpression = regularExpression;
        SearchSettings::of(&main).wholeWord = false;
    }
};

void FindPrevious(benchmark::State& state) {
    Shown w(nearStart());
    w.options(false);
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.text->SetSelStart(w.text->length());
        Bench::paintThroughEventLoop(w.text);
        state.ResumeTiming();
        FindPreviousWithOptions(u"needle!!"_s);
        painted = Bench::paintThroughEventLoop(w.text) && painted;
    }
    if (w.dialogs.unexpected || w.text->SelStart() != 1000)
        state.SkipWithError("Find Previous did not find the needle near the start");
    else if (!painted)
        state.SkipWithError("the selection was not painted");
}

void LastIndexOf(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QStringView(nearStart()).lastIndexOf(u"needle!!"_s, -1, Qt::CaseInsensitive));
}

void FindRegex(benchmark::State& state) {
    Shown w(foxAtEnd());
    w.options(true);
    Module1::FindText = u"\\bfox\\w*"_s;
    bool painted = true;
    double peakMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Module1::FindPos = 0;
        w.text->SetSelStart(0);
        Bench::paintThroughEventLoop(w.text);
        Bench::resetPeakRss();
        const double before = Bench::rssMb();
        state.ResumeTiming();
        FindNextWithOptions(Module1::FindText);
        state.PauseTiming();
        peakMb = std::max(peakMb, Bench::peakRssMb() - before);
        state.ResumeTiming();
        painted = Bench::paintThroughEventLoop(w.text) && painted;
    }
    state.counters["peak_mb"] = peakMb;
    if (w.dialogs.unexpected || w.text->SelText() != u"foxes"_s)
        state.SkipWithError("the regular expression did not find the word at the end");
    else if (!painted)
        state.SkipWithError("the selection was not painted");
}

// PCRE2 through QRegularExpression on one contiguous copy of the text, with the pattern and
// options the dialog uses. As QRegularExpression does by default, PCRE2 first checks that the
// text is valid UTF-16, which is most of the time here.
void RegexOnACopy(benchmark::State& state) {
    const QRegularExpression re(u"(*ANYCRLF)\\bfox\\w*"_s,
                                QRegularExpression::MultilineOption |
                                    QRegularExpression::UseUnicodePropertiesOption |
                                    QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(foxAtEnd()).capturedStart());
}

// The engine alone: the same without that check, which is safe only on a text known to hold no
// lone surrogate. It shows how much of the search the match itself is.
void RegexUnchecked(benchmark::State& state) {
    QRegularExpression re(u"(*ANYCRLF)\\bfox\\w*"_s,
                          QRegularExpression::MultilineOption |
                              QRegularExpression::UseUnicodePropertiesOption |
                              QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(foxAtEnd(), 0, QRegularExpression::NormalMatch,
                                          QRegularExpression::DontCheckSubjectStringMatchOption)
                                     .capturedStart());
}

// The same after making that copy from the edited text's pieces, as a search of an edited text
// must.
void RegexOnAFreshCopy(benchmark::State& state) {
    TextControl::TextBuffer edited;
    edited.setText(foxAtEnd());
    edited.replace(edited.length(), 0, u" "_s);
    const QRegularExpression re(u"(*ANYCRLF)\\bfox\\w*"_s,
                                QRegularExpression::MultilineOption |
                                    QRegularExpression::UseUnicodePropertiesOption |
                                    QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(edited.snapshot().toString()).capturedStart());
}

void ReplaceAllRegex(benchmark::State& state) {
    Shown w(needles());
    w.options(true);
    for (auto _ : state) {
        state.PauseTiming();
        w.text->SetText(needles());
        w.text->SetSelStart(w.text->length());
        w.type(Qt::Key_Space, u" "_s);
        QApplication::processEvents();
        state.ResumeTiming();
        ReplaceAllWithOptions(u"Needle$"_s, u"Thread!"_s, false);
        QApplication::processEvents();
    }
    if (w.dialogs.unexpected || w.main.statusBar()->currentMessage() != u"Replaced 500000"_s ||
        w.text->length() != needles().size() + 1 + 500'000)
        state.SkipWithError("Replace All did not replace every match");
}

void CountMatches(benchmark::State& state) {
    const Search::Pattern p(u"needle"_s, {});
    const TextControl::TextSnapshot text(needles());
    QThreadPool pool;
    const std::atomic<bool> stop{false};
    size_t count = 0;
    for (auto _ : state)
        count = Search::CountMatches(p, text, stop, &pool).matches.size();
    if (count != 500'000)
        state.SkipWithError("the count is wrong");
}

// The fastest case-insensitive scan on one thread: the matcher Find uses, over one string.
void CountOnOneThread(benchmark::State& state) {
    const TextControl::CaseInsensitiveMatcher matcher(u"needle"_s);
    int count = 0;
    for (auto _ : state) {
        count = 0;
        for (qsizetype at = matcher.indexIn(needles(), 0); at >= 0;
             at = matcher.indexIn(needles(), at + 6))
            ++count;
    }
    if (count != 500'000)
        state.SkipWithError("the count is wrong");
}

// A keystroke while the Replace dialog's count of 50 MB runs: it stops the count at once.
void KeyDuringCount(benchmark::State& state) {
    Shown w(needles());
    w.options(false);
    auto* dialog = new ReplaceDialog(&w.main); // owned by the main window
    dialog->Text1->setText(u"needle"_s);
    dialog->show();
    w.text->activateWindow();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        dialog->Matches->restart(); // a count is running now
        state.ResumeTiming();
        w.type(Qt::Key_A, u"a"_s);
        QApplication::processEvents(); // the status bar's refresh, then the paints
    }
    dialog->close();
}

void FindIgnoreCase(benchmark::State& state) {
    Shown w(needleAtEnd());
    w.options(false);
    Module1::FindText = u"needle!!"_s;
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
    if (w.dialogs.unexpected || w.text->SelStart() != needleAtEnd().size() - 8)
        state.SkipWithError("the search did not find the needle at the end");
    else if (!painted)
        state.SkipWithError("the selection was not painted");
}

void IndexOfIgnoreCase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(needleAtEnd().indexOf(u"needle!!"_s, 0, Qt::CaseInsensitive));
}

const bool registered = [] {
    Bench::registerMs("FindPrevious/50MB", FindPrevious, 10);
    Bench::registerMs("FindPrevious/50MB/QStringView::lastIndexOf", LastIndexOf, 10);
    Bench::registerMs("FindRegex/50MB", FindRegex, 10);
    Bench::registerMs("FindRegex/50MB/QRegularExpression", RegexOnACopy, 10);
    Bench::registerMs("FindRegex/50MB/copy+QRegularExpression", RegexOnAFreshCopy, 10);
    Bench::registerMs("FindRegex/50MB/QRegularExpression unchecked", RegexUnchecked, 10);
    Bench::registerMs("ReplaceAllRegex/50MB", ReplaceAllRegex, 5);
    Bench::registerMs("CountMatches/50MB", CountMatches, 10);
    Bench::registerMs("CountMatches/50MB/one-thread scan", CountOnOneThread, 10);
    Bench::registerMs("CountMatches/KeyDuringCount/50MB", KeyDuringCount, 50);
    Bench::registerMs("FindCommand/IgnoreCase/50MB", FindIgnoreCase, 10);
    Bench::registerMs("FindCommand/IgnoreCase/50MB/QString::indexOf", IndexOfIgnoreCase, 10);
    return true;
}();

} // namespace

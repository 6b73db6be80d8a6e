/*
 * Runs the search and replace commands on the active document's text box. A command reads the
 * session's options, builds a Search::Pattern, refuses an invalid one, matches against a snapshot
 * and turns the outcome into a selection, an edit or a message. Find Next, Replace and a Replace
 * All over the whole text hand over to the plain steps first when neither Whole Word nor Regular
 * Expression is on. The commands share FindPos, where the next forward search begins, while
 * previousFromEnd in the settings makes a backward search wrap after a miss.
 */
#include "editing/SearchCommands.h"

#include "documents/MainWindow.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "editing/ReplaceCommands.h"
#include "editing/SearchSettings.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "textbox/TextBox.h"

#include <QStatusBar>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Dereferences MainForm, so a caller must have tested it for null first.
Search::Options options() {
    return SearchSettings::of(MainForm).options();
}

// Match Case is not asked about: a search with that option alone still counts as plain.
bool plain(const Search::Options& o) {
    return !o.wholeWord && !o.regularExpression;
}

void tell(const QString& message) {
    MainForm->dialogs().messageBox(MainForm, message, Platform::MessageButtons::Ok);
}

QString tooComplex(const QString& what) {
    return u"The regular expression \"%1\" is too complex to search this text."_s.arg(what);
}

// An invalid regular expression is named, and nothing is searched.
bool usable(const Search::Pattern& p) {
    if (p.error().isEmpty())
        return true;
    tell(p.error());
    return false;
}

// Searches from `pos` forwards, or before it backwards, in steps long enough to cost nothing
// more than one search and short enough to answer Cancel once the progress dialog shows. A
// regular expression is matched in one call: its engine cannot stop midway.
Search::Result searchInSteps(const Search::Pattern& p, const TextControl::TextSnapshot& text,
                             qsizetype pos, bool forwards) {
    if (p.options().regularExpression)
        return forwards ? p.next(text, pos) : p.previous(text, pos);
    // A step is 16,777,216 characters. It limits where a match may begin, not where it ends, so a
    // hit that straddles two steps is still found by the first.
    constexpr qsizetype Step = qsizetype(16) << 20;
    Platform::ProgressSteps steps(MainForm->dialogs(), MainForm,
                                  u"Searching for \"%1\"\u2026"_s.arg(p.text()));
    const qsizetype n = text.size();
    if (forwards) {
        for (qsizetype from = pos; from <= n; from += Step) {
            const Search::Result r = p.next(text, from, from + Step);
            if (r.outcome != Search::Outcome::NotFound)
                return r;
            // Progress counts from `pos`, not from the top of the text. The sink is asked only
            // when another step follows, so a search that fits in one step cannot be cancelled.
            if (from + Step <= n && !steps.next(from + Step - pos, n - pos))
                return {Search::Outcome::Cancelled, {}};
        }
        return {};
    }
    // The windows go backwards from `pos`: from 20,000,000 the first begins at 3,222,784, and the
    // next would begin below zero, which previous() clamps to 0. With `pos` at 0 no window is
    // tried and the result is a miss.
    for (qsizetype before = pos; before > 0; before -= Step) {
        const Search::Result r = p.previous(text, before, before - Step);
        if (r.outcome != Search::Outcome::NotFound)
            return r;
        if (before - Step > 0 && !steps.next(pos - (before - Step), pos))
            return {Search::Outcome::Cancelled, {}};
    }
    return {};
}

void select(TextControl::TextBox* text, const Search::Match& m) {
    text->SetSelStart(m.start);
    text->SetSelLength(m.length);
}

} // namespace

void mnuFindPrevious_Click() {
    if (MainForm)
        FindPreviousWithOptions(FindText);
}

void FindNextWithOptions(const QString& what) {
    if (!MainForm)
        return;
    const Search::Options o = options();
    if (plain(o)) {
        FindNextStep(what);
        return;
    }
    const Search::Pattern p(what, o);
    // Tested before the document is looked up, so an invalid expression is named even when no
    // document is active.
    if (!usable(p))
        return;
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    // As Find: one character after the start of the last hit.
    const Search::Result r = searchInSteps(p, text->Snapshot(), FindPos, true);
    switch (r.outcome) {
    case Search::Outcome::Found:
        // Going on from start + 1 also finds overlapping hits: the expression `aa` in "aaa" hits
        // at 0, then at 1. It also gets past an empty match, which would otherwise be found again
        // forever.
        FindPos = r.match.start + 1;
        select(text, r.match);
        return;
    case Search::Outcome::NotFound:
        // The next Find Next starts again at the top. The two outcomes below leave FindPos alone,
        // so a repeat starts from the same place.
        FindPos = 0;
        tell(u"Cannot Find \""_s + what + u'"');
        return;
    case Search::Outcome::TooComplex:
        tell(tooComplex(what));
        return;
    case Search::Outcome::Cancelled:
        return;
    }
}

void FindPreviousWithOptions(const QString& what) {
    if (!MainForm)
        return;
    SearchSettings& settings = SearchSettings::of(MainForm);
    const Search::Pattern p(what, settings.options());
    if (!usable(p))
        return;
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    // After the miss at the top, from the end: an empty match may stand there too.
    const qsizetype before = settings.previousFromEnd ? text->length() + 1 : text->SelStart();
    // A hit must begin before `before`, so the selected one is not found again: with the selection
    // at 7, starts 0 to 6 are tried.
    const Search::Result r = searchInSteps(p, text->Snapshot(), before, false);
    switch (r.outcome) {
    case Search::Outcome::Found:
        settings.previousFromEnd = false;
        FindPos = r.match.start + 1; // Find Next goes on from here
        select(text, r.match);
        return;
    case Search::Outcome::NotFound:
        settings.previousFromEnd = true;
        tell(u"Cannot Find \""_s + what + u'"');
        return;
    case Search::Outcome::TooComplex:
        tell(tooComplex(what));
        return;
    case Search::Outcome::Cancelled:
        return;
    }
}

void ReplaceWithOptions(const QString& what, const QString& with) {
    if (!MainForm)
        return;
    const Search::Options o = options();
    if (plain(o)) {
        ReplaceStep(what, with);
        return;
    }
    const Search::Pattern p(what, o);
    if (!usable(p))
        return;
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    const qsizetype start = text->SelStart();
    // Holds a value only when the selection is exactly one match. Otherwise nothing is edited and
    // the command just finds the next hit, which a second Replace can then change.
    const std::optional<QString> replacement =
        p.replacementAt(text->Snapshot(), start, text->SelLength(), with);
    if (replacement) {
        TakeUndoSnapshot();
        text->SetSelText(*replacement);
        // The next search starts right after the replacement, never inside it.
        FindPos = start + replacement->size();
    }
    FindNextWithOptions(what);
}

void ReplaceAllWithOptions(const QString& what, const QString& with, bool inSelection) {
    if (!MainForm)
        return;
    const Search::Options o = options();
    if (plain(o) && !inSelection) {
        ReplaceAllStep(what, with);
        return;
    }
    TakeUndoSnapshot();
    const Search::Pattern p(what, o);
    if (!usable(p))
        return;
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    // The range's ends count as text ends for the pattern: with "cat" selected inside "concat",
    // Whole Word accepts it, and `^` matches at the selection's start.
    const qsizetype from = inSelection ? text->SelStart() : 0;
    const qsizetype to = inSelection ? from + text->SelLength() : text->length();
    const TextControl::TextSnapshot snapshot = text->Snapshot();
    const std::optional<Search::Pattern::Replaced> r =
        Platform::RunWithProgress<Search::Pattern::Replaced>(
            MainForm->dialogs(), MainForm, u"Replacing \"%1\"\u2026"_s.arg(what),
            [&](Platform::ProgressSink& sink) {
                // Builds the whole new text from the snapshot, leaving the text box untouched
                // until SetText below. A false from the sink stops the matching and gives
                // Cancelled.
                return p.replaceEvery(snapshot, from, to, with, TextControl::TextBox::MaxLength,
                                      [&](qint64 done, qint64 total) {
                                          return sink.report(done, total);
                                      });
            });
    if (!r || r->outcome == Search::Outcome::Cancelled)
        return; // nothing has changed
    if (r->outcome == Search::Outcome::TooComplex) {
        tell(tooComplex(what) + u" Nothing was replaced."_s);
        return;
    }
    // Too long comes with the outcome Found, a count above 0 and an empty text, so without this
    // test SetText would empty the document.
    if (r->tooLong) {
        tell(u"Replacing them all would make the text longer than the editor can hold; nothing "
             u"was replaced."_s);
        return;
    }
    // With no match `r->text` is empty as well, so it must not be set.
    if (r->count > 0) {
        text->SetText(r->text);
        FindPos = 0;
        if (inSelection) { // the replaced part stays selected, for another round
            // `rangeLength` is the length after replacing: 10 selected characters holding two
            // matches of 1 character, each replaced by 3, give 14.
            text->SetSelStart(from);
            text->SetSelLength(r->rangeLength);
        }
    }
    MainForm->showStatusMessage(u"Replaced %1"_s.arg(r->count));
}

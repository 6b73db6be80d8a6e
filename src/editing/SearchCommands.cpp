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

#include <QApplication>
#include <QPointer>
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

// A message from one of these commands is owned by the window the command came from (the
// Replace dialog, or the main window for a key), which has the focus again once the message is
// gone, however the platform moved it meanwhile: a second Enter then goes to the dialog again,
// never into the document with the match selected.
void tell(const QString& message) {
    const QPointer<QWidget> from = QApplication::activeWindow();
    MainForm->dialogs().messageBox(from ? from.data() : MainForm, message,
                                   Platform::MessageButtons::Ok);
    if (from && from->isVisible())
        from->activateWindow();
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
// regular expression forwards is matched in one call: its engine cannot stop midway; backwards
// it goes through the matches before `pos`, and hears Cancel between them.
Search::Result searchInSteps(const Search::Pattern& p, const TextControl::TextSnapshot& text,
                             qsizetype pos, bool forwards) {
    if (p.options().regularExpression && forwards)
        return p.next(text, pos);
    Platform::ProgressSteps steps(MainForm->dialogs(), MainForm,
                                  u"Searching for \"%1\"\u2026"_s.arg(p.text()));
    if (p.options().regularExpression)
        return p.previous(text, pos, 0, [&](qint64 done, qint64 total) {
            return steps.next(done, total);
        });
    constexpr qsizetype Step = qsizetype(16) << 20;
    const qsizetype n = text.size();
    if (forwards) {
        for (qsizetype from = pos; from <= n; from += Step) {
            const Search::Result r = p.next(text, from, from + Step);
            if (r.outcome != Search::Outcome::NotFound)
                return r;
            if (from + Step <= n && !steps.next(from + Step - pos, n - pos))
                return {Search::Outcome::Cancelled, {}};
        }
        return {};
    }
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

// Remembers where the dialog's Find Next missed, or that it found.
void noteNext(TextControl::TextBox* text, bool found) {
    SearchSettings& settings = SearchSettings::of(MainForm);
    settings.nextMissed.reset();
    if (!found)
        settings.nextMissed = SearchSettings::Miss{text, text->SelStart(), text->SelLength()};
}

void showFound(const Search::Pattern& p, TextControl::TextBox* text, const Search::Result& r) {
    switch (r.outcome) {
    case Search::Outcome::Found:
        FindPos = r.match.start + 1;
        select(text, r.match);
        noteNext(text, true);
        return;
    case Search::Outcome::NotFound:
        FindPos = 0;
        noteNext(text, false);
        tell(u"Cannot Find \""_s + p.text() + u'"');
        return;
    case Search::Outcome::TooComplex:
        tell(tooComplex(p.text()));
        return;
    case Search::Outcome::Cancelled:
        return;
    }
}

// The selection is where the last miss left it, in the same document.
bool isWhereMissed(const std::optional<SearchSettings::Miss>& miss,
                   const TextControl::TextBox* text) {
    return miss && miss->text == text && miss->start == text->SelStart() &&
           miss->length == text->SelLength();
}

// The selection is the last hit, as FindPos says: the search may go on one character after its
// start, as Find does.
bool continuesAfterHit(const TextControl::TextBox* text) {
    return !isWhereMissed(SearchSettings::of(MainForm).nextMissed, text) &&
           FindPos == text->SelStart() + 1;
}

// Where the dialog's Find Next starts: after its miss at the bottom, at the top while the
// selection stayed; one character after the last hit's start while it is selected and a match;
// else at the caret (the selection's end).
qsizetype nextStart(const Search::Pattern& p, const TextControl::TextBox* text,
                    const TextControl::TextSnapshot& snapshot) {
    if (isWhereMissed(SearchSettings::of(MainForm).nextMissed, text))
        return 0;
    if (continuesAfterHit(text))
        return p.goOnFrom(snapshot, text->SelStart(), text->SelLength());
    return text->SelStart() + text->SelLength();
}

// The search forwards from `from` and what it leaves: the hit selected, with FindPos on it so
// that F3 goes on from there; or "Cannot Find" and FindPos 0.
void findNextFrom(const Search::Pattern& p, TextControl::TextBox* text, qsizetype from) {
    showFound(p, text, searchInSteps(p, text->Snapshot(), from, true));
}

} // namespace

void mnuFindPrevious_Click() {
    if (MainForm)
        FindPreviousWithOptions(FindText);
}

void FindNextWithOptions(const QString& what) {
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
    const TextControl::TextSnapshot snapshot = text->Snapshot();
    if (plain(p.options())) {
        FindPos = nextStart(p, text, snapshot);
        FindNextStep(what);
        noteNext(text, FindPos != 0);
    } else if (continuesAfterHit(text) && p.options().regularExpression) {
        // One copy of the text for both steps.
        showFound(p, text, p.nextAfterSelection(snapshot, text->SelStart(), text->SelLength()));
    } else {
        findNextFrom(p, text, nextStart(p, text, snapshot));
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
    // After the miss at the top, from the end while the selection is still where the miss left
    // it (an empty match may stand at the end too); once the caret moved, from the caret.
    const bool fromEnd = isWhereMissed(settings.previousMissed, text);
    const qsizetype before = fromEnd ? text->length() + 1 : text->SelStart();
    const Search::Result r = searchInSteps(p, text->Snapshot(), before, false);
    switch (r.outcome) {
    case Search::Outcome::Found:
        settings.previousMissed.reset();
        FindPos = r.match.start + 1; // F3 goes on from here
        select(text, r.match);
        return;
    case Search::Outcome::NotFound:
        settings.previousMissed = SearchSettings::Miss{text, text->SelStart(), text->SelLength()};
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
    const Search::Pattern p(what, options());
    if (!usable(p))
        return;
    if (const QString error = p.replacementError(with); !error.isEmpty()) {
        tell(error);
        return;
    }
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    if (plain(p.options())) {
        // A selection that is no match is left as it is; the search goes on from the caret.
        FindPos = nextStart(p, text, text->Snapshot());
        ReplaceStep(what, with);
        noteNext(text, FindPos != 0);
        return;
    }
    const qsizetype start = text->SelStart();
    const qsizetype length = text->SelLength();
    // An empty selection is only the caret unless a search selected it there (FindPos on it).
    const bool chosen = length > 0 || FindPos == start + 1;
    const std::optional<QString> replacement =
        chosen ? p.replacementAt(text->Snapshot(), start, length, with) : std::nullopt;
    if (!replacement) {
        FindNextWithOptions(what);
        return;
    }
    TakeUndoSnapshot();
    text->SetSelText(*replacement);
    // The next search starts right after the replacement, never inside it; after an empty
    // match one character further, so that it is replaced once.
    findNextFrom(p, text, start + replacement->size() + (length == 0 ? 1 : 0));
}

void ReplaceAllWithOptions(const QString& what, const QString& with, bool inSelection) {
    if (!MainForm)
        return;
    const Search::Options o = options();
    if (plain(o) && !inSelection) {
        ReplaceAllStep(what, with);
        return;
    }
    const Search::Pattern p(what, o);
    if (!usable(p))
        return;
    if (const QString error = p.replacementError(with); !error.isEmpty()) {
        tell(error);
        return;
    }
    TakeUndoSnapshot();
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    const qsizetype from = inSelection ? text->SelStart() : 0;
    const qsizetype to = inSelection ? from + text->SelLength() : text->length();
    const TextControl::TextSnapshot snapshot = text->Snapshot();
    const std::optional<Search::Pattern::Replaced> r =
        Platform::RunWithProgress<Search::Pattern::Replaced>(
            MainForm->dialogs(), MainForm, u"Replacing \"%1\"\u2026"_s.arg(what),
            [&](Platform::ProgressSink& sink) {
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
    if (r->tooLong) {
        tell(u"Replacing them all would make the text longer than the editor can hold; nothing "
             u"was replaced."_s);
        return;
    }
    if (r->count > 0) {
        text->SetText(r->text);
        FindPos = 0;
        if (inSelection) { // the replaced part stays selected, for another round
            text->SetSelStart(from);
            text->SetSelLength(r->rangeLength);
        }
    }
    MainForm->showStatusMessage(u"Replaced %1"_s.arg(r->count));
}

#include "editing/ReplaceCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/FindCommands.h"
#include "platform/Dialogs.h"
#include "textbox/CaseInsensitiveMatcher.h"
#include "textbox/TextBox.h"

#include <QStringMatcher>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

Qt::CaseSensitivity caseRule() {
    return MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

struct Replaced {
    QString text;
    qsizetype count = 0;
    bool tooLong = false; // the text would outgrow the control: nothing was replaced
};

// Where `what` begins in the text, left to right, each search going on after the match before
// it: "aa" is found twice in "aaaa". The text is read where it lies, a window at a time, and
// searched with one matcher, whose set-up is not repeated for every match.
template <class Matcher>
std::vector<qsizetype> matches(const TextControl::TextBuffer& text, const Matcher& matcher,
                               qsizetype m) {
    std::vector<qsizetype> hits;
    const qsizetype n = text.length();
    constexpr qsizetype Window = qsizetype(1) << 16;
    QString window;
    qsizetype pos = 0; // the first place left where a match may begin
    while (pos <= n - m) {
        // The window holds every match that begins before `last` whole.
        const qsizetype last = std::min(pos + Window, n - m + 1);
        window.resize(0);
        text.appendTo(window, pos, last - 1 + m - pos);
        qsizetype next = last;
        for (qsizetype from = 0;;) {
            const qsizetype at = matcher.indexIn(window, from);
            if (at < 0 || pos + at >= last)
                break;
            hits.push_back(pos + at);
            from = at + m;
            next = std::max(last, pos + from);
        }
        pos = next;
    }
    return hits;
}

std::vector<qsizetype> matches(const TextControl::TextBuffer& text, QStringView what,
                               Qt::CaseSensitivity cs) {
    if (cs == Qt::CaseSensitive)
        return matches(text, QStringMatcher(what, cs), what.size());
    return matches(text, TextControl::CaseInsensitiveMatcher(what), what.size());
}

// Every match replaced, written once into a string of its final size.
Replaced replaceEvery(const TextControl::TextBuffer& text, QStringView what, QStringView with,
                      Qt::CaseSensitivity cs) {
    Replaced r;
    if (what.isEmpty())
        return r;
    const std::vector<qsizetype> hits = matches(text, what, cs);
    r.count = qsizetype(hits.size());
    if (hits.empty())
        return r;
    const qsizetype length = text.length() + r.count * (with.size() - what.size());
    if (length > TextControl::TextBox::MaxLength) {
        r.tooLong = true;
        return r;
    }
    r.text.reserve(length);
    qsizetype from = 0;
    for (const qsizetype hit : hits) {
        text.appendTo(r.text, from, hit - from);
        r.text.append(with);
        from = hit + what.size();
    }
    text.appendTo(r.text, from, text.length() - from);
    return r;
}

} // namespace

void ReplaceStep(const QString& what, const QString& with) {
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    if (!what.isEmpty() && text->SelLength() == what.size() &&
        QString::compare(text->SelText(), what, caseRule()) == 0) {
        TakeUndoSnapshot();
        const qsizetype start = text->SelStart();
        text->SetSelText(with);
        // The next search starts right after the replacement, never inside it.
        FindPos = start + with.size();
    }
    FindNextStep(what);
}

void ReplaceAllStep(const QString& what, const QString& with) {
    TakeUndoSnapshot();
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    TextControl::TextBox* text = Documents[a]->Text1;
    const Replaced r = replaceEvery(text->buffer(), what, with, caseRule());
    if (r.tooLong) {
        MainForm->dialogs().messageBox(
            MainForm,
            u"Replacing all %1 would make the text longer than the editor can hold; nothing "
            u"was replaced."_s.arg(r.count),
            Platform::MessageButtons::Ok);
        return;
    }
    if (r.count > 0) {
        text->SetText(r.text);
        FindPos = 0; // the caret is at the start now: so is the next search
    }
    MainForm->showStatusMessage(u"Replaced %1"_s.arg(r.count));
}

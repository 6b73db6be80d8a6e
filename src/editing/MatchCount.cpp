/*
 * Counts the matches of an open search dialog on another thread, shows the result in the status
 * bar and marks the matches in the text. A restart stops the running count, takes over the status
 * bar field for its dialog, marks the text and starts a job over a snapshot; finished stores the
 * result and show words it. An edit goes through textChanged instead, which waits for a pause
 * before it restarts. A change of selection only calls show, which words the stored count again.
 * Several dialogs can share the one field, so its shownFor property tells whose count it holds.
 */
#include "editing/MatchCount.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/ActiveDocumentWatch.h"
#include "textbox/TextBox.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// How long typing must pause before the text is counted again.
constexpr int PauseMs = 150;

const QString LabelName = u"statusMatches"_s;

// The dialog whose count the status bar shows.
const char* const ShownFor = "shownFor";

// How long a regular expression's match may be and still be marked whole: a pattern's longest
// match cannot be known, and the marks must cost only a few screenfuls of text.
constexpr qsizetype LongestMarkedRegexMatch = 4096;

} // namespace

MatchCount::MatchCount(QWidget* dialog, std::function<Search::Pattern()> pattern)
    : QObject(dialog), m_pattern(std::move(pattern)), m_watch(new ActiveDocumentWatch(this)) {
    // Single shot, and started afresh by each edit: only the last of a run of keystrokes leads to
    // a count.
    m_pause.setSingleShot(true);
    m_pause.setInterval(PauseMs);
    connect(&m_pause, &QTimer::timeout, this, &MatchCount::restart);
    connect(&m_job, &QFutureWatcher<Search::Counted>::finished, this, &MatchCount::finished);
    connect(m_watch, &ActiveDocumentWatch::documentChanged, this, &MatchCount::restart);
    connect(m_watch, &ActiveDocumentWatch::textChanged, this, &MatchCount::textChanged);
    connect(m_watch, &ActiveDocumentWatch::selectionChanged, this, &MatchCount::show);
    dialog->installEventFilter(this);
    if (Module1::MainForm)
        m_bar = Module1::MainForm->statusBar();
}

MatchCount::~MatchCount() {
    // The text box can outlive the dialog, so its finder is taken out here.
    mark(nullptr);
    stop();
    // Stopped counts may still be running: each uses the parts' threads.
    for (QFuture<Search::Counted>& f : m_running)
        f.waitForFinished();
}

// Runs when the dialog closes, ahead of its destruction, and hands the field on if it was this
// dialog's.
void MatchCount::release() {
    mark(nullptr);
    stop();
    if (!isShowing())
        return;
    // Another dialog still open shows its own count; else the field goes.
    for (MatchCount* c : m_bar->window()->findChildren<MatchCount*>()) {
        auto* dialog = qobject_cast<QWidget*>(c->parent());
        if (c != this && dialog && dialog->isVisible()) {
            // The restart writes the other dialog into shownFor, so the label is kept and reused.
            c->restart();
            return;
        }
    }
    delete label(false);
}

bool MatchCount::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parent()) {
        // Coming back to a dialog whose field was taken by another claims it again; if it still
        // holds the field, the count stands.
        if (e->type() == QEvent::WindowActivate && !isShowing())
            restart();
        else if (e->type() == QEvent::Close) // not on destruction: the main window may be going
            release();
    }
    return QObject::eventFilter(watched, e);
}

QLabel* MatchCount::label(bool create) const {
    if (!m_bar)
        return nullptr;
    auto* l = m_bar->findChild<QLabel*>(LabelName);
    if (!l && create) {
        l = new QLabel(m_bar); // owned by the status bar
        l->setObjectName(LabelName);
        l->setTextFormat(Qt::PlainText);
        m_bar->insertPermanentWidget(0, l);
    }
    return l;
}

bool MatchCount::isShowing() const {
    QLabel* l = label(false);
    return l && l->property(ShownFor).value<QObject*>() == parent();
}

void MatchCount::stop() {
    m_pause.stop();
    // Only asks the job to end and does not wait for it. Each job has a flag of its own, so a
    // later restart cannot set an old one running again.
    if (m_stop)
        m_stop->store(true);
}

void MatchCount::textChanged() {
    stop();
    // The old matches no longer fit the edited text. The label keeps its wording until the restart
    // or a change of selection calls show.
    m_counted.reset();
    m_pause.start();
}

void MatchCount::restart() {
    stop();
    m_counted.reset();
    if (QLabel* l = label(true))
        l->setProperty(ShownFor, QVariant::fromValue<QObject*>(parent()));
    TextControl::TextBox* text = m_watch->text();
    const Search::Pattern pattern = m_pattern();
    // Comes before the early return below, so that a pattern that cannot be used also clears the
    // old marks.
    mark(pattern.isUsable() ? text : nullptr, pattern);
    if (!text || !pattern.isUsable()) {
        show();
        return;
    }
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The job works on copies of the pattern and the snapshot and shares the flag, but it holds
    // m_parts by address. That is why the destructor must wait for each job.
    const QFuture<Search::Counted> job = QtConcurrent::run(
        [pattern, snapshot = text->Snapshot(), stop = m_stop, pool = &m_parts] {
            return Search::CountMatches(pattern, snapshot, *stop, pool);
        });
    // Ended jobs are dropped here, or the list would grow with each restart; those still running
    // stay for the destructor to wait on.
    m_running.removeIf([](const QFuture<Search::Counted>& f) { return f.isFinished(); });
    m_running.append(job);
    m_job.setFuture(job);
}

void MatchCount::mark(TextControl::TextBox* text, const Search::Pattern& pattern) {
    const Search::Options o = pattern.options();
    // A null text never counts as the same, so mark(nullptr) always goes on to clear the old
    // finder.
    const bool same = text && m_marked == text && pattern.text() == m_markedWhat &&
                      o.matchCase == m_markedOptions.matchCase &&
                      o.wholeWord == m_markedOptions.wholeWord &&
                      o.regularExpression == m_markedOptions.regularExpression;
    if (same)
        return; // marked so already: no repaint of the whole window
    // When only the pattern has changed, the finder is not cleared first: the new one set below
    // takes its place.
    if (m_marked && m_marked != text)
        m_marked->setMatchFinder({});
    m_marked = text;
    m_markedWhat = pattern.text();
    m_markedOptions = o;
    if (!text)
        return;
    text->setMatchFinder([pattern](const TextControl::TextSnapshot& snapshot, qsizetype from,
                                   qsizetype to) {
        std::vector<TextControl::MatchHighlights::Range> found;
        const auto add = [&](const Search::Match& m, const QRegularExpressionMatch*) {
            // Only matches that begin before `to` are kept, even though a regular expression is
            // searched beyond it.
            if (m.start >= to)
                return false;
            found.emplace_back(m.start, m.length);
            return true;
        };
        if (pattern.options().regularExpression) // a match may run on past the part
            pattern.every(snapshot, from,
                          std::min(snapshot.size(), to + LongestMarkedRegexMatch), add);
        else
            pattern.startingIn(snapshot, from, to, add);
        return found;
    }, o.regularExpression ? LongestMarkedRegexMatch : pattern.text().size());
}

void MatchCount::finished() {
    if (!m_stop || m_stop->load() || !m_job.isFinished())
        return; // stopped by an edit or a new search: another count follows
    m_counted = m_job.result();
    show();
    emit shown();
}

void MatchCount::show() {
    QLabel* l = label(false);
    // Another dialog may have taken the field since this count began; its text must not be
    // overwritten.
    if (!l || !isShowing())
        return;
    QString text;
    if (m_counted && m_counted->outcome == Search::Outcome::TooComplex) {
        text = u"Too complex to count"_s;
    } else if (m_counted) {
        const auto& matches = m_counted->matches;
        const qsizetype total = qsizetype(matches.size());
        text = total == 1 ? u"1 match"_s : u"%1 matches"_s.arg(total);
        if (TextControl::TextBox* box = m_watch->text()) {
            const qsizetype start = box->SelStart();
            // Needs the matches in order of their starts. With starts 5, 20 and 40 and a selection
            // at 20, it stops at index 1, and if the lengths agree too the label reads "Match 2 of
            // 3".
            const auto it = std::lower_bound(
                matches.begin(), matches.end(), start,
                [](const Search::Match& m, qsizetype s) { return m.start < s; });
            if (box->SelLength() > 0 && it != matches.end() && it->start == start &&
                it->length == box->SelLength())
                text = u"Match %1 of %2"_s.arg(it - matches.begin() + 1).arg(total);
        }
    }
    l->setText(text);
    // With no count yet, or no usable search, the text is empty and the label is hidden.
    l->setVisible(!text.isEmpty());
}

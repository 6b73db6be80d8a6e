#include "editing/UndoHistory.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/RunningCommand.h"
#include "platform/Clock.h"
#include "textbox/TextBox.h"

#include <unordered_set>

using namespace Qt::StringLiterals;

UndoHistory::UndoHistory(Form1* form, RunningCommand* running)
    : QObject(form), m_form(form), m_running(running) {
    setObjectName(u"UndoHistory"_s);
    m_pause.setSingleShot(true);
    m_pause.setInterval(TypingPause);
    connect(&m_pause, &QTimer::timeout, this, &UndoHistory::endTyping);
    connect(form->Text1, &TextControl::TextBox::Change, this, &UndoHistory::textChanged);
    if (running) {
        connect(running, &RunningCommand::starting, this, &UndoHistory::endTyping);
        connect(running, &RunningCommand::finished, this, [this] {
            m_commandState = 0;
            if (m_form && m_form->slot() >= 1) // a snapshot taken without a change is no news
                m_undo = Module1::UndoText[m_form->slot()];
        });
    }
    // A new window: its slot, and the slot's snapshot, come once this returns.
    m_lines = form->Text1->buffer().lineCount();
}

UndoHistory* UndoHistory::of(const Form1* form) {
    return form ? form->findChild<UndoHistory*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QDateTime UndoHistory::now() const {
    return Module1::MainForm ? Module1::MainForm->clock().now() : QDateTime::currentDateTime();
}

void UndoHistory::textChanged() {
    TextControl::TextBox* text = m_form->Text1;
    const qsizetype lines = text->buffer().lineCount();
    const bool lineAdded = lines > m_lines;
    m_lines = lines;
    const QString command = m_running ? m_running->name() : QString();
    if (command.isEmpty() && text->lastChangeTyped()) {
        m_typed = true;
        m_typedAt = now();
        m_commandState = 0;
        m_unnamed = false;
        if (lineAdded)
            endTyping();
        else
            m_pause.start();
        return;
    }
    // A command: first the text it started from, which its undo snapshot holds when it took
    // one; the menu's commands have ended the typing before they began.
    const TextControl::TextSnapshot& undo = Module1::UndoText[m_form->slot()];
    const bool snapshotTaken = !undo.sharesStateWith(m_undo);
    if (m_typed && snapshotTaken)
        record(undo, m_typedAt, u"typing"_s);
    m_undo = undo;
    m_typed = false;
    m_pause.stop();
    const TextControl::TextSnapshot after = text->Snapshot();
    // A further change of the same command, or of a run of unnamed changes that take no undo
    // snapshot (text streamed in): its state is the text made now.
    const bool further = command.isEmpty() ? m_unnamed && !snapshotTaken
                                           : m_commandState == m_running->count();
    if (further && !m_states.empty()) {
        hold(m_states.back(), -1);
        m_states.back().text = after;
        m_states.back().made = now();
        hold(m_states.back(), +1);
        keepBounds();
        return;
    }
    // A command that named itself nowhere (a middle-click paste, the bar's Reload): an edit.
    record(after, now(), command.isEmpty() ? u"Edit"_s : command);
    m_commandState = command.isEmpty() ? 0 : m_running->count();
    m_unnamed = command.isEmpty() && !snapshotTaken;
}

void UndoHistory::endTyping() {
    m_pause.stop();
    m_commandState = 0;
    m_unnamed = false;
    if (!m_typed || !m_form)
        return;
    m_typed = false;
    record(m_form->Text1->Snapshot(), m_typedAt, u"typing"_s);
}

void UndoHistory::record(const TextControl::TextSnapshot& text, const QDateTime& made,
                         const QString& madeBy) {
    m_states.push_back({text, made, madeBy});
    hold(m_states.back(), +1);
    keepBounds();
}

void UndoHistory::hold(const State& s, int by) {
    m_listBytes += by * s.text.listBytes();
    s.text.forEachStore([&](const void* store, qsizetype bytes) {
        auto it = m_stores.try_emplace(store).first;
        it->second.bytes = bytes;
        it->second.states += by;
        if (it->second.states <= 0)
            m_stores.erase(it);
    });
}

void UndoHistory::dropOldest() {
    hold(m_states.front(), -1);
    m_states.pop_front();
}

qint64 UndoHistory::bytesHeld() const {
    if (m_states.empty() || !m_form)
        return 0;
    std::unordered_set<const void*> current;
    m_form->Text1->Snapshot().forEachStore(
        [&](const void* store, qsizetype) { current.insert(store); });
    qint64 bytes = m_listBytes;
    for (const auto& [store, held] : m_stores)
        if (!current.contains(store))
            bytes += held.bytes;
    return bytes;
}

void UndoHistory::setBounds(int maxStates, qint64 maxBytes) {
    m_maxStates = maxStates;
    m_maxBytes = maxBytes;
    keepBounds();
}

void UndoHistory::keepBounds() {
    while (int(m_states.size()) > m_maxStates)
        dropOldest();
    while (!m_states.empty() && bytesHeld() > m_maxBytes)
        dropOldest();
}

void UndoHistory::restore(const TextControl::TextSnapshot& text) {
    if (!m_form)
        return;
    const RunningCommand::Scope named(m_running, u"Restore"_s);
    m_form->bringToFront(); // the undo snapshot is the active document's
    Module1::TakeUndoSnapshot();
    TextControl::TextBox* box = m_form->Text1;
    const TextControl::TextBox::OneNotice heardOnce(box);
    box->RestoreText(text); // the caret goes to where the text changed
}

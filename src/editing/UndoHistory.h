#pragma once

#include "textbox/TextSnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <unordered_map>

class Form1;
class RunningCommand;

// The earlier states of one document's text in this run, beside the one-level Undo: the text
// before and after every command, and the typing between commands in groups, each group ended
// by a pause, a line end typed or a command. The states share the text's pieces (snapshots),
// and are bounded by a count and by the memory they hold that the current text does not, the
// oldest dropped first. A child of its document window: closing the window drops it.
class UndoHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxStates = 1000;
    static constexpr qint64 MaxBytes = qint64(256) << 20;
    static constexpr std::chrono::milliseconds TypingPause{2000};

    struct State {
        TextControl::TextSnapshot text;
        QDateTime made;
        QString madeBy; // "typing", or the command's name
    };

    // Follows `form`'s text from now on; `running` names the commands.
    UndoHistory(Form1* form, RunningCommand* running);
    static UndoHistory* of(const Form1* form);

    // Oldest first; the newest may be the current text.
    const std::deque<State>& states() const { return m_states; }
    // The memory the states hold that the current text does not: their piece lists, and the
    // stores of characters no longer in the current text.
    qint64 bytesHeld() const;

    void setBounds(int maxStates, qint64 maxBytes);
    void setTypingPause(std::chrono::milliseconds pause) { m_pause.setInterval(pause); }

    // The typing since the last state, if any, becomes a state.
    void endTyping();
    // Puts `text` into the document as one change, after taking the undo snapshot, so that
    // Undo takes it back.
    void restore(const TextControl::TextSnapshot& text);

private:
    void textChanged();
    void record(const TextControl::TextSnapshot& text, const QDateTime& made,
                const QString& madeBy);
    void hold(const State& s, int by);
    void dropOldest();
    void keepBounds();
    QDateTime now() const;

    QPointer<Form1> m_form;
    QPointer<RunningCommand> m_running;
    std::deque<State> m_states;
    // Each store of characters the states share, with its size and how many states hold it.
    struct Held {
        qsizetype bytes = 0;
        int states = 0;
    };
    std::unordered_map<const void*, Held> m_stores;
    qint64 m_listBytes = 0;
    int m_maxStates = MaxStates;
    qint64 m_maxBytes = MaxBytes;

    QTimer m_pause;
    bool m_typed = false;             // typing since the last state
    QDateTime m_typedAt;              // its latest keystroke
    qsizetype m_lines = 1;            // the text's lines after the latest change
    TextControl::TextSnapshot m_undo; // the undo snapshot as last seen
    quint64 m_commandState = 0;       // the command whose state is the newest, while it runs
    bool m_unnamed = false;           // the newest state is of unnamed changes, still going on
};

#pragma once

#include "editing/CountMatches.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ActiveDocumentWatch;
namespace TextControl {
class TextBox;
}
class QLabel;
class QStatusBar;

// While a Find or Replace dialog is open: how many matches of its search the current document
// holds, in the main window's status bar ("12 matches", or "Match 3 of 12" when the selection
// is one of them).
//
// Counting runs on other threads over a snapshot of the text. An edit stops it at once and
// counts again once typing pauses, so a keystroke never waits for it.
class MatchCount : public QObject {
    Q_OBJECT

public:
    // Counts for `dialog`, which owns it, what `pattern` gives.
    MatchCount(QWidget* dialog, std::function<Search::Pattern()> pattern);
    ~MatchCount() override;

    // The search changed: counts again now, and shows this dialog's count.
    void restart();

    // The last count, when it is done.
    const std::optional<Search::Counted>& counted() const { return m_counted; }

signals:
    // A count has finished and is shown.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void stop();
    // Marks the pattern's matches in `text`'s lines on screen, and in no other document's.
    void mark(TextControl::TextBox* text, const Search::Pattern& pattern = {{}, {}});
    // The dialog has closed: its count leaves the status bar.
    void release();
    void textChanged();
    void finished();
    void show();
    bool isShowing() const;
    QLabel* label(bool create) const;

    std::function<Search::Pattern()> m_pattern;
    ActiveDocumentWatch* m_watch;
    QPointer<QStatusBar> m_bar;
    QPointer<TextControl::TextBox> m_marked;
    QString m_markedWhat;
    Search::Options m_markedOptions;
    QTimer m_pause;
    QThreadPool m_parts;
    QFutureWatcher<Search::Counted> m_job; // the latest count
    QList<QFuture<Search::Counted>> m_running; // and those stopped but not yet ended
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::optional<Search::Counted> m_counted;
};

#pragma once

#include "platform/Dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// The dialogs of a test: the test queues every dialog it expects, in order, with its answer.
// A dialog that was not queued, or of another kind than the next queued one, fails the test
// with the dialog's text; so do queued dialogs that never came (checked on destruction).
class ScriptedDialogs final : public Platform::Dialogs {
public:
    enum class Kind { Message, Question, Input, Number, File, Printer, Color, Modal };

    struct Shown {
        Kind kind = Kind::Message;
        QString text;  // message text or input prompt
        QString title; // input title, message or question caption
        Platform::MessageAnswer defaultAnswer = Platform::MessageAnswer::Ok; // of a question
        Platform::MessageButtons buttons = Platform::MessageButtons::Ok;
        bool secret = false;
        int value = 0, minimum = 0, maximum = 0; // of a number box
        Platform::FileDialogKind fileKind = Platform::FileDialogKind::Open;
        QStringList nameFilters;
        bool mustExist = false;
        bool confirmOverwrite = false;
    };

    ScriptedDialogs() = default;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs() override;

    // `whenShown`, if given, runs while the message is up (to look at the windows then).
    void expectMessage(Platform::MessageAnswer answer = Platform::MessageAnswer::Ok,
                       std::function<void()> whenShown = {});
    // A Yes/No question, answered `answer`.
    void expectQuestion(Platform::MessageAnswer answer);
    void expectInput(std::optional<QString> answer);
    void expectNumber(std::optional<int> answer);
    void expectFile(std::optional<QString> path);
    void expectPrinter(bool accept, std::function<void(QPrinter&)> setUp = {});
    void expectColor(std::optional<QColor> color);
    void expectModal(std::function<void(QDialog&)> interact);

    // Every queued dialog has come.
    bool done() const { return m_queue.empty(); }
    const std::vector<Shown>& shown() const { return m_shown; }
    // The texts of the message boxes shown so far.
    QStringList messages() const;

    Platform::MessageAnswer messageBox(QWidget* parent, const QString& text,
                                       Platform::MessageButtons buttons) override;
    Platform::MessageAnswer question(QWidget* parent, const QString& caption, const QString& text,
                                     Platform::MessageAnswer defaultAnswer) override;
    std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& title,
                                    bool secret) override;
    std::optional<int> numberBox(QWidget* parent, const QString& prompt, const QString& title,
                                 int value, int minimum, int maximum) override;
    std::optional<QString> fileDialog(QWidget* parent, Platform::FileDialogKind kind,
                                      const QStringList& nameFilters, bool mustExist,
                                      bool confirmOverwrite) override;
    bool printerDialog(QWidget* parent, QPrinter& printer) override;
    std::optional<QColor> colorDialog(QWidget* parent, const QColor& initial) override;
    void showModal(QDialog& dialog) override;

    // Progress dialogs are not queued, since whether one shows depends on the machine's speed:
    // each is recorded with its label, and answers Cancel at its next update once
    // cancelProgress() was called (from a timer, say, while the job runs).
    std::unique_ptr<Platform::Progress> progress(QWidget* parent, const QString& label) override;
    void cancelProgress() { m_cancelProgress = true; }
    // A test that must see the dialog asks for it at once rather than after half a second.
    int progressDelayMs() const override { return m_progressDelayMs; }
    void setProgressDelayMs(int ms) { m_progressDelayMs = ms; }
    const QStringList& progressLabels() const { return m_progressLabels; }
    // The updates the progress dialogs have had.
    int progressUpdates() const { return m_progressUpdates; }

private:
    class Progress;

    struct Expected {
        Kind kind = Kind::Message;
        Platform::MessageAnswer message = Platform::MessageAnswer::Ok;
        std::optional<QString> text;
        std::optional<int> number;
        bool accept = false;
        std::optional<QColor> color;
        std::function<void(QPrinter&)> printer;
        std::function<void(QDialog&)> modal;
        std::function<void()> whenShown;
    };
    // The next queued dialog if it is of `kind`; otherwise the test fails.
    std::optional<Expected> take(Kind kind, const QString& what);

    std::deque<Expected> m_queue;
    std::vector<Shown> m_shown;
    QStringList m_progressLabels;
    bool m_cancelProgress = false;
    int m_progressDelayMs = 500;
    int m_progressUpdates = 0;
};

/*
 * Answers the program's dialogs from a queue filled by the test, so that no real dialog has to be
 * operated. The expect functions append an answer; when the program asks for a dialog, the
 * matching override first records what it was given, then takes the front of the queue and returns
 * the answer stored there. A mismatch fails the test but still gives the program a refusing or
 * neutral answer, so the call returns normally. Progress stands outside the queue and shares only
 * a cancel flag and a counter with its owner.
 */
#include "support/ScriptedDialogs.h"

#include "platform/Progress.h"

#include <QDialog>
#include <QTest>

using namespace Platform;
using namespace Qt::StringLiterals;

namespace {

const char* kindName(ScriptedDialogs::Kind k) {
    switch (k) {
    case ScriptedDialogs::Kind::Message:
        return "message box";
    case ScriptedDialogs::Kind::Question:
        return "question box";
    case ScriptedDialogs::Kind::Input:
        return "input box";
    case ScriptedDialogs::Kind::Number:
        return "number box";
    case ScriptedDialogs::Kind::File:
        return "file dialog";
    case ScriptedDialogs::Kind::Printer:
        return "printer dialog";
    case ScriptedDialogs::Kind::Color:
        return "colour dialog";
    case ScriptedDialogs::Kind::Modal:
        return "modal dialog";
    }
    return "dialog";
}

// For dialogs with at most a text to record; the other fields keep their defaults.
ScriptedDialogs::Shown makeShown(ScriptedDialogs::Kind kind, const QString& text = QString()) {
    ScriptedDialogs::Shown s;
    s.kind = kind;
    s.text = text;
    return s;
}

} // namespace

// Leftover answers fail the test here, since only at the end is it certain that no dialog will
// take them. With two left and an input box in front, the message reads "2 queued dialog(s) never
// came; the first: input box".
ScriptedDialogs::~ScriptedDialogs() {
    if (!m_queue.empty()) {
        const QByteArray msg =
            QByteArray::number(qsizetype(m_queue.size())) +
            " queued dialog(s) never came; the first: " + kindName(m_queue.front().kind);
        QTest::qFail(msg.constData(), __FILE__, __LINE__);
    }
}

void ScriptedDialogs::expectMessage(MessageAnswer answer, std::function<void()> whenShown) {
    Expected e;
    e.kind = Kind::Message;
    e.message = answer;
    e.whenShown = std::move(whenShown);
    m_queue.push_back(std::move(e));
}

void ScriptedDialogs::expectQuestion(MessageAnswer answer) {
    Expected e;
    e.kind = Kind::Question;
    e.message = answer;
    m_queue.push_back(std::move(e));
}

// An empty optional stands for a cancelled box, while an empty string is an accepted answer
// without text.
void ScriptedDialogs::expectInput(std::optional<QString> answer) {
    Expected e;
    e.kind = Kind::Input;
    e.text = std::move(answer);
    m_queue.push_back(std::move(e));
}

void ScriptedDialogs::expectNumber(std::optional<int> answer) {
    Expected e;
    e.kind = Kind::Number;
    e.number = answer;
    m_queue.push_back(std::move(e));
}

void ScriptedDialogs::expectFile(std::optional<QString> path) {
    Expected e;
    e.kind = Kind::File;
    e.text = std::move(path);
    m_queue.push_back(std::move(e));
}

// The set-up function is kept even when accept is false, but printerDialog() then never runs it.
void ScriptedDialogs::expectPrinter(bool accept, std::function<void(QPrinter&)> setUp) {
    Expected e;
    e.kind = Kind::Printer;
    e.accept = accept;
    e.printer = std::move(setUp);
    m_queue.push_back(std::move(e));
}

void ScriptedDialogs::expectColor(std::optional<QColor> color) {
    Expected e;
    e.kind = Kind::Color;
    e.color = color;
    m_queue.push_back(std::move(e));
}

void ScriptedDialogs::expectModal(std::function<void(QDialog&)> interact) {
    Expected e;
    e.kind = Kind::Modal;
    e.modal = std::move(interact);
    m_queue.push_back(std::move(e));
}

// Includes message boxes that were not expected, because they are recorded before the queue is
// checked.
QStringList ScriptedDialogs::messages() const {
    QStringList out;
    for (const Shown& s : m_shown)
        if (s.kind == Kind::Message)
            out << s.text;
    return out;
}

// Only the front entry is compared, so order counts as much as kind. On a mismatch the queue stays
// as it is: an unexpected question does not use up a queued message, which can still be taken by
// the next message box.
std::optional<ScriptedDialogs::Expected> ScriptedDialogs::take(Kind kind, const QString& what) {
    if (m_queue.empty() || m_queue.front().kind != kind) {
        const QByteArray msg = QByteArray("unexpected ") + kindName(kind) + ": " + what.toUtf8() +
                               (m_queue.empty() ? QByteArray(" (none queued)")
                                                : QByteArray(" (next queued: ") +
                                                      kindName(m_queue.front().kind) + ")");
        QTest::qFail(msg.constData(), __FILE__, __LINE__);
        return std::nullopt;
    }
    // The entry leaves the queue before its callback runs, so a callback may queue further answers
    // or cause another dialog without meeting its own entry again.
    Expected e = std::move(m_queue.front());
    m_queue.pop_front();
    return e;
}

MessageAnswer ScriptedDialogs::messageBox(QWidget*, const QString& text, MessageButtons buttons) {
    Shown s;
    s.kind = Kind::Message;
    s.text = text;
    s.title = u"Quillet2"_s;
    s.buttons = buttons;
    m_shown.push_back(s);
    const auto e = take(Kind::Message, text);
    // Without a queued answer, a box that has only OK gets Ok, and one with a choice gets Cancel.
    if (!e)
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
    // Runs before the answer is returned, while the program is still waiting inside its call.
    if (e->whenShown)
        e->whenShown();
    return e->message;
}

MessageAnswer ScriptedDialogs::question(QWidget*, const QString& caption, const QString& text,
                                        MessageAnswer defaultAnswer) {
    Shown s;
    s.kind = Kind::Question;
    s.text = text;
    s.title = caption;
    s.defaultAnswer = defaultAnswer;
    m_shown.push_back(s);
    const auto e = take(Kind::Question, caption + u": "_s + text);
    // The default answer is recorded for the test to check, but does not decide the reply: an
    // unexpected question gets No.
    return e ? e->message : MessageAnswer::No;
}

std::optional<QString> ScriptedDialogs::inputBox(QWidget*, const QString& prompt,
                                                 const QString& title, bool secret) {
    Shown s;
    s.kind = Kind::Input;
    s.text = prompt;
    s.title = title;
    s.secret = secret;
    m_shown.push_back(s);
    const auto e = take(Kind::Input, title + u": "_s + prompt);
    // An unexpected box looks to the program like a cancelled one; only the recorded failure tells
    // them apart.
    return e ? e->text : std::nullopt;
}

std::optional<int> ScriptedDialogs::numberBox(QWidget*, const QString& prompt,
                                              const QString& title, int value, int minimum,
                                              int maximum) {
    Shown s;
    s.kind = Kind::Number;
    s.text = prompt;
    s.title = title;
    s.value = value;
    s.minimum = minimum;
    s.maximum = maximum;
    // The value and its limits are only recorded. The queued number is returned without being held
    // to them, so a test can hand back one outside the range.
    m_shown.push_back(s);
    const auto e = take(Kind::Number, title + u": "_s + prompt);
    return e ? e->number : std::nullopt;
}

std::optional<QString> ScriptedDialogs::fileDialog(QWidget*, FileDialogKind kind,
                                                   const QStringList& nameFilters, bool mustExist,
                                                   bool confirmOverwrite) {
    Shown s;
    s.kind = Kind::File;
    s.fileKind = kind;
    s.nameFilters = nameFilters;
    s.mustExist = mustExist;
    s.confirmOverwrite = confirmOverwrite;
    m_shown.push_back(s);
    // This dialog has no text of its own, so the failure message names its direction instead.
    const auto e = take(Kind::File, kind == FileDialogKind::Open ? u"open"_s : u"save"_s);
    return e ? e->text : std::nullopt;
}

bool ScriptedDialogs::printerDialog(QWidget*, QPrinter& printer) {
    m_shown.push_back(makeShown(Kind::Printer));
    const auto e = take(Kind::Printer, u"print"_s);
    if (!e || !e->accept)
        return false;
    // Works on the caller's own printer, so settings made here are in place when the caller sees
    // the dialog accepted.
    if (e->printer)
        e->printer(printer);
    return true;
}

std::optional<QColor> ScriptedDialogs::colorDialog(QWidget*, const QColor&) {
    m_shown.push_back(makeShown(Kind::Color));
    const auto e = take(Kind::Color, u"colour"_s);
    return e ? e->color : std::nullopt;
}

// Uses show() rather than exec(), so no nested event loop waits for a user: the callback works the
// dialog directly, and the dialog is closed as soon as it returns. An unexpected dialog is not
// shown at all.
void ScriptedDialogs::showModal(QDialog& dialog) {
    m_shown.push_back(makeShown(Kind::Modal, dialog.windowTitle()));
    const auto e = take(Kind::Modal, dialog.windowTitle());
    if (!e)
        return;
    dialog.show();
    if (e->modal)
        e->modal(dialog);
    dialog.close();
}

// Keeps a reference to its owner, which must outlive it. The flag and counter live in the owner,
// so they are shared by all progress objects it hands out.
class ScriptedDialogs::Progress final : public Platform::Progress {
public:
    explicit Progress(ScriptedDialogs& owner) : m_owner(owner) {}
    bool update(qint64, qint64) override {
        ++m_owner.m_progressUpdates;
        if (!m_owner.m_cancelProgress)
            return true;
        // One request cancels one update. Clearing the flag lets a later job run through, while a
        // request made before a job starts still waits for its first update.
        m_owner.m_cancelProgress = false;
        return false;
    }

private:
    ScriptedDialogs& m_owner;
};

std::unique_ptr<Platform::Progress> ScriptedDialogs::progress(QWidget*, const QString& label) {
    m_progressLabels.append(label);
    return std::make_unique<Progress>(*this);
}

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The name of the command that is running, so that the undo history can tell what made each
// state of a text ("Paste", "Replace All"). One per main window, a child of it; the menu's
// dispatch, and the few commands started elsewhere, name themselves with a Scope.
class RunningCommand : public QObject {
    Q_OBJECT

public:
    explicit RunningCommand(QWidget* mainWindow);
    // The main window's, or none.
    static RunningCommand* of(QWidget* mainWindow);

    // "Undo &History..." as a name: "Undo History".
    static QString nameOf(const QString& caption);

    // Names the command that runs while it lives; scopes nest, the innermost names.
    class Scope {
    public:
        explicit Scope(const QString& name); // the running main window's (Module1::MainForm)
        Scope(RunningCommand* running, const QString& name);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QPointer<RunningCommand> m_running;
        QString m_outer;
    };

    // Empty while no command runs.
    const QString& name() const { return m_name; }
    // Counts the commands started, so that several changes of one command make one state.
    quint64 count() const { return m_count; }

signals:
    // A command is about to run: the typing before it is a group of its own.
    void starting();
    // A command has ended.
    void finished();

private:
    QString m_name;
    quint64 m_count = 0;
};

/*
 * Nested scopes need no stack: each keeps the name it displaced and restores it on destruction, so
 * they must end in reverse order.
 */
#include "editing/RunningCommand.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"

#include <QWidget>

using namespace Qt::StringLiterals;

RunningCommand::RunningCommand(QWidget* mainWindow) : QObject(mainWindow) {
    setObjectName(u"RunningCommand"_s);
}

RunningCommand* RunningCommand::of(QWidget* mainWindow) {
    return mainWindow ? mainWindow->findChild<RunningCommand*>(QString(), Qt::FindDirectChildrenOnly)
                      : nullptr;
}

QString RunningCommand::nameOf(const QString& caption) {
    QString name = caption;
    name.remove(u'&');
    if (name.endsWith(u"..."_s))
        name.chop(3);
    return name;
}

RunningCommand::Scope::Scope(const QString& name)
    : Scope(of(Module1::MainForm), name) {}

RunningCommand::Scope::Scope(RunningCommand* running, const QString& name) : m_running(running) {
    if (!running)
        return;
    m_outer = running->m_name;
    // Slots connected directly to starting() already read the new count, but still the outer name.
    ++running->m_count;
    emit running->starting(); // before the name: what ends now is what came before
    running->m_name = name;
}

RunningCommand::Scope::~Scope() {
    // Also null when the main window was destroyed during the command, taking its child along.
    if (!m_running)
        return;
    // Restored first, so that slots connected directly to finished() read the outer name.
    m_running->m_name = m_outer;
    emit m_running->finished();
}

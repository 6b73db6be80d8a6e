#pragma once

#include <QByteArray>
#include <QList>

class QWidget;

// The launcher's startup notification of a start that handed its files over: that start shows
// no window of its own, so the instance ends the launcher's "starting" feedback for it and is
// activated under its token. An empty id or token does nothing.
void CompleteStartup(QWidget* window, const QByteArray& startupId,
                     const QByteArray& activationToken);

// The X11 "remove" message for `startupId`, cut into the 20-byte pieces that the client
// messages carry (the first is sent as _NET_STARTUP_INFO_BEGIN, the others as
// _NET_STARTUP_INFO), its value quoted as the startup notification protocol asks.
QList<QByteArray> StartupRemoveMessages(const QByteArray& startupId);

#pragma once

#include "app/ListenerLock.h"
#include "app/SingleInstance.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The listening end of the hand-over, on a thread of its own: it greets and answers each
// start at once, whatever the event thread is doing (a long open, a message box), and hands
// the confirmed requests on through its signals. Every function but setAccepting runs on its
// thread.
class InstanceListener : public QObject {
    Q_OBJECT

public:
    InstanceListener(QString socketPath, QString lockPath);
    ~InstanceListener() override;

    // Whether a hand-over that arrives is taken (false while Exit asks about unsaved
    // documents: the start then opens its files itself). From any thread.
    void setAccepting(bool accepting) { m_accepting = accepting; }

    // Listens when no other instance does: takes the lock, removes a socket left by a crash
    // and listens. False when another holds the lock or answers at the socket.
    bool takeOver();
    // Tries takeOver() again and again until it listens: for an instance that started while
    // another listened, to be the one that listens once the other has ended.
    void standBy();
    // Stops listening, tells the starts that wait that their documents are closed, and lets
    // the lock go.
    void stop();
    // Tells the start behind `connection` (as `received` gave it) that its documents are closed.
    void tellClosed(quint64 connection);

signals:
    void listening();
    // A confirmed hand-over; `connection` is 0 unless the start waits for its documents or
    // streams standard input after it, and names it for tellClosed and the signals below.
    void received(const HandOver& handOver, quint64 connection);
    // A piece of the standard input that the start streams; then its end, with the reason when
    // it did not come whole.
    void textArrived(quint64 connection, const QByteArray& bytes);
    void textEnded(quint64 connection, const QString& error);
    // The start behind `connection` has gone.
    void gone(quint64 connection);

private:
    struct Connection {
        quint64 id = 0;
        QByteArray buffer;
        std::optional<HandOver> answered; // taken, waiting for the confirmation
        bool confirmed = false;
        bool streaming = false; // standard input still comes
        bool waiting = false;   // the start waits for its documents
    };
    void accept();
    void readFrom(QLocalSocket* socket);
    void readMessage(QLocalSocket* socket, Connection& c);
    void readConfirmation(QLocalSocket* socket, Connection& c);
    void readStream(QLocalSocket* socket, Connection& c);
    void ended(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& why);
    void finish(QLocalSocket* socket);

    QString m_path;
    ListenerLock m_lock;
    QLocalServer* m_server = nullptr;
    QTimer* m_standBy = nullptr;
    QHash<QLocalSocket*, Connection> m_connections;
    quint64 m_nextId = 1;
    std::atomic<bool> m_accepting = true;
};

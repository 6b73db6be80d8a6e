#pragma once

#include "app/FileRequest.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// What a later start hands to the running instance.
struct HandOver {
    FileRequests requests;
    // The start waits until every document it asked for is closed.
    bool wait = false;
    // The launcher's startup notification of that start, for the instance to complete: the
    // X11 startup id and the Wayland activation token, empty when it had none.
    QByteArray startupId;
    QByteArray activationToken;

    friend bool operator==(const HandOver&, const HandOver&) = default;
};

// One running Quillet per user and display: a later start hands its files to it through a
// local socket in the user's private runtime folder, and ends.
//
// A hand-over: the instance greets; the start sends its message; the instance answers that it
// takes it (or that it is ending and takes nothing); the start confirms, and only then does
// the instance open the files. A start that gave up waiting never confirms, so the files are
// opened by one of the two, never by both.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        HandedOver, // a running instance took the requests: this process can end
        Listening,  // none was running (or only its stale socket was left): this one is it now
        NoneRunning, // none was running, and this start was not to listen (IfNone::Report)
        Refused,    // the running instance is ending: open the files here
        Alone,      // one runs but did not answer, or there is no private folder: start anyway
    };
    enum class IfNone { Listen, Report };

    // The socket for this user on this display, in $XDG_RUNTIME_DIR; empty, with the reason,
    // when that folder is missing or others may enter it.
    static QString SocketPath(QString* error = nullptr);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    const QString& path() const { return m_path; }
    // Whether an instance listens at `socketPath` (it is not asked anything).
    static bool AnswersAt(const QString& socketPath);

    // Hands `handOver` to the instance that listens, waiting at most `answerMs` for each of its
    // answers; when none listens, listens itself (or reports it). Two starts at the same moment
    // take turns.
    Outcome start(const HandOver& handOver, int answerMs = 2000, IfNone ifNone = IfNone::Listen);
    // After a hand-over with `wait`: blocks until the instance tells that every document is
    // closed (true), or it is gone without telling (false).
    bool waitUntilClosed();
    // Stops taking requests and removes the socket. Starts still waiting are told that their
    // documents are closed: the instance only stops once its main window has closed them all.
    void close();

    // Whether a hand-over that has arrived is taken; by default every one.
    void setAccepting(std::function<bool()> accepting) { m_accepting = std::move(accepting); }

    // Tells a waiting start, through the connection `received` gave, that its documents are
    // closed, and ends that connection.
    static void TellClosed(QLocalSocket* waiter);

    // The bytes of one hand-over and back; nothing for bytes that are not a valid one.
    static QByteArray Encode(const HandOver& handOver);
    static std::optional<HandOver> Decode(const QByteArray& message, QString* why = nullptr);
    // The largest message taken: standard input as large as a file may be, and the paths.
    static qsizetype MaxMessage();

signals:
    // A later instance's hand-over, after it confirmed it. `waiter` is the connection to tell
    // with TellClosed when the hand-over asked to wait (and none otherwise); it is owned here
    // and goes when that start goes.
    void received(const HandOver& handOver, QLocalSocket* waiter);

private:
    enum class Handed { Yes, NoInstance, NoAnswer, Refused };
    class StartLock;
    struct Connection {
        QByteArray buffer;
        std::optional<HandOver> answered; // taken, waiting for the confirmation
    };
    Handed handTo(const HandOver& handOver, int answerMs, StartLock& lock);
    bool listen();
    void accept();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& why);

    QString m_path;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, Connection> m_incoming; // connections still handing over
    std::function<bool()> m_accepting;
    std::unique_ptr<QLocalSocket> m_waitingOn; // this start's connection while it waits
};

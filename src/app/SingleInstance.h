#pragma once

#include "app/FileRequest.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class InstanceListener;
class QLocalSocket;
class QThread;

// What a later start hands to the running instance.
struct HandOver {
    FileRequests requests;
    // The start waits until every document it asked for is closed.
    bool wait = false;
    // The launcher's startup notification of that start, for the instance to complete: the
    // X11 startup id and the Wayland activation token, empty when it had none.
    QByteArray startupId;
    QByteArray activationToken;
    // The request (a Text one) whose bytes the start streams after the hand-over, as standard
    // input brings them; -1 when none.
    qint32 streamed = -1;

    friend bool operator==(const HandOver&, const HandOver&) = default;
};
Q_DECLARE_METATYPE(HandOver)

// One running Quillet per user and display listens: a later start hands its files to it
// through a local socket in the user's private runtime folder, and ends. An instance that
// started on its own while another listened (during that one's Exit, or when it did not
// answer) stands by, and listens once the other has gone.
//
// A hand-over: the instance greets; the start sends its message; the instance answers that it
// takes it (or that it is ending and takes nothing); the start confirms, and only then does
// the instance open the files. A start that gave up waiting never confirms, so the files are
// opened by one of the two, never by both.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        HandedOver,  // a running instance took the requests: this process can end
        Listening,   // none was running (or only its stale socket was left): this one is it now
        NoneRunning, // none was running, and this start was not to listen (IfNone::Report)
        Refused,     // the running instance is ending: open the files here
        Alone,       // one runs but did not answer, or there is no private folder: start anyway
    };
    enum class IfNone { Listen, Report };

    // The socket for this user on this display, in $XDG_RUNTIME_DIR; empty, with the reason,
    // when that folder is missing or others may enter it.
    static QString SocketPath(QString* error = nullptr);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    const QString& path() const { return m_path; }
    // Whether an instance listens at `socketPath` (it is not asked anything).
    static bool AnswersAt(const QString& socketPath, int waitMs = 1000);

    // Hands `handOver` to the instance that listens, waiting at most `answerMs` for its
    // greeting and for each answer after it; when none listens, listens itself (or reports it).
    // Starts at the same moment take turns.
    Outcome start(const HandOver& handOver, int answerMs = 1000, IfNone ifNone = IfNone::Listen);
    // After a hand-over whose `streamed` request is standard input: sends what `fd` gives as it
    // comes, to its end, keeping a copy in `sent` for when the instance ends on the way.
    enum class Streamed {
        Whole,        // sent to its end
        Unreadable,   // it could not be read (or is too large); the instance is told
        InstanceGone, // the instance ended: `sent` holds what was read, the rest is still to read
    };
    Streamed streamText(int fd, qsizetype maxBytes, QByteArray* sent, QString* error);
    // After a hand-over with `wait`: blocks until the instance tells that every document is
    // closed (true), or it is gone without telling (false).
    bool waitUntilClosed();
    // For an instance that did not start listening: listens as soon as no other does.
    void standBy();
    bool isListening() const { return m_listening; }
    // Stops taking requests and removes the socket. Starts still waiting are told that their
    // documents are closed: the instance only stops once its main window has closed them all.
    void close();

    // Whether a hand-over that arrives is taken; true at first.
    void setAccepting(bool accepting);

    // Tells a waiting start, through the connection `received` gave, that its documents are
    // closed, and ends that connection.
    void tellClosed(quint64 connection);

    // The bytes of one hand-over and back; nothing for bytes that are not a valid one.
    static QByteArray Encode(const HandOver& handOver);
    static std::optional<HandOver> Decode(const QByteArray& message, QString* why = nullptr);
    // The largest message taken: standard input as large as a file may be, and the paths.
    static qsizetype MaxMessage();

signals:
    // Once this instance listens (at its start or, standing by, when the other has gone).
    void listening();
    // A later instance's hand-over, after it confirmed it. `connection` is 0, or, when the
    // start waits or streams its standard input, names it for tellClosed and the signals below.
    void received(const HandOver& handOver, quint64 connection);
    // The streamed standard input: its pieces, then its end (with the reason when it did not
    // come whole).
    void textArrived(quint64 connection, const QByteArray& bytes);
    void textEnded(quint64 connection, const QString& error);
    // The start behind `connection` has gone (it waited or streamed).
    void gone(quint64 connection);

private:
    enum class Handed { Yes, NoInstance, NoAnswer, Refused, OtherVersion, Dropped };
    Handed handTo(const HandOver& handOver, int answerMs, char* otherVersion);
    InstanceListener* listener();
    bool takeOver();

    QString m_path;
    QThread* m_thread = nullptr;
    InstanceListener* m_listener = nullptr; // on m_thread
    bool m_listening = false;
    std::unique_ptr<QLocalSocket> m_talking; // this start's connection while it streams or waits
};

#pragma once

#include "app/FileRequest.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One running Quillet per user and display: a later start hands its files to it through a
// local socket in the user's private runtime folder, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        HandedOver, // a running instance took the requests: this process can end
        Listening,  // none was running (or only its stale socket was left): this one is it now
        Alone,      // one runs but did not answer, or there is no private folder: start anyway
    };

    // The socket for this user on this display, in $XDG_RUNTIME_DIR; empty, with the reason,
    // when that folder is missing or others may enter it.
    static QString SocketPath(QString* error = nullptr);

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `requests` to the instance that listens, waiting at most `answerMs` for it to
    // answer; when none listens, listens itself. Two starts at the same moment take turns.
    Outcome start(const FileRequests& requests, int answerMs = 2000);
    // Stops taking requests and removes the socket.
    void close();

    // The bytes of one hand-over and back; nothing for bytes that are not a valid one.
    static QByteArray Encode(const FileRequests& requests);
    static std::optional<FileRequests> Decode(const QByteArray& message, QString* why = nullptr);
    // The largest message taken: standard input as large as a file may be, and the paths.
    static qsizetype MaxMessage();

signals:
    // A later instance's requests, after it was told that they were taken.
    void received(const FileRequests& requests);

private:
    enum class Handed { Yes, NoInstance, NoAnswer };
    Handed handTo(const FileRequests& requests, int answerMs);
    bool listen();
    void accept();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& why);

    QString m_path;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, QByteArray> m_incoming; // what each connection sent so far
};

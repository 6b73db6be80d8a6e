#include "app/InstanceListener.h"

#include "app/HandOverProtocol.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace HandOverProtocol;

Q_DECLARE_LOGGING_CATEGORY(lcInstance)

namespace {

// A connection that sends nothing for this long before it has confirmed is given up.
constexpr int IdleMs = 10000;
// How often an instance that stands by looks whether the listening one has gone.
constexpr int StandByMs = 50;
// The same while one of a build that takes no lock listens: each look is a connection to it.
constexpr int OlderBuildMs = 2000;

// Only this user's programs may hand files over, whatever the socket file's mode.
bool sameUser(const QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
}

} // namespace

InstanceListener::InstanceListener(QString socketPath, QString lockPath)
    : m_path(std::move(socketPath)), m_lock(std::move(lockPath)) {}

InstanceListener::~InstanceListener() {
    stop();
}

bool InstanceListener::takeOver() {
    if (m_server)
        return true;
    if (!m_lock.tryTake())
        return false;
    // An instance of a build that takes no lock may listen there: it is left alone, and
    // asked less often.
    if (SingleInstance::AnswersAt(m_path, 100)) {
        m_lock.release(true);
        if (m_standBy)
            m_standBy->setInterval(OlderBuildMs);
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody holds the lock, so a socket still there is a stale one left by a crash.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        qCWarning(lcInstance, "Cannot listen at %ls: %ls", qUtf16Printable(m_path),
                  qUtf16Printable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        m_lock.release();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::accept);
    if (m_standBy)
        m_standBy->stop();
    emit listening();
    return true;
}

void InstanceListener::standBy() {
    if (m_server || takeOver())
        return;
    if (!m_standBy) {
        m_standBy = new QTimer(this);
        m_standBy->setInterval(StandByMs);
        connect(m_standBy, &QTimer::timeout, this, &InstanceListener::takeOver);
    }
    m_standBy->start();
}

void InstanceListener::stop() {
    if (m_standBy)
        m_standBy->stop();
    if (!m_server)
        return;
    // A start that was told its files are taken and is about to confirm: its files are
    // handed on, since it will not open them itself.
    for (QLocalSocket* s : m_connections.keys())
        if (m_connections.value(s).answered &&
            (s->bytesAvailable() > 0 || s->waitForReadyRead(200)))
            readFrom(s);
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        QLocalSocket* s = it.key();
        s->disconnect(this);
        s->readAll(); // unread bytes would make the start's side see its connection reset
        if (it->waiting)
            s->write(Closed); // the main window has closed every document before this
        else if (!it->confirmed && !it->answered)
            s->write(NotTaken);    // a start in the middle of its hand-over opens its files itself
        s->disconnectFromServer(); // once what was written has gone
        if (s->state() != QLocalSocket::UnconnectedState)
            s->waitForDisconnected(200);
    }
    m_connections.clear();
    // The socket file goes before the lock, so that whoever takes the lock next finds no
    // socket of this instance's.
    m_server->close();
    delete m_server; // and with it every connection
    m_server = nullptr;
    m_lock.release();
}

void InstanceListener::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!sameUser(socket)) {
            qCWarning(lcInstance, "Refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.insert(socket, Connection{m_nextId++});
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(IdleMs);
        idle->setObjectName(u"idle"_s);
        connect(idle, &QTimer::timeout, this,
                [this, socket] { drop(socket, u"it stopped before its end"_s); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { ended(socket); });
        idle->start();
        // Sent from the event loop, not flushed here: a start that has written and gone
        // already would make the write fail before what it wrote was read.
        socket->write(Greeting);
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void InstanceListener::readFrom(QLocalSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();
    if (!it->confirmed)
        if (auto* idle = socket->findChild<QTimer*>(u"idle"_s))
            idle->start();
    if (!it->answered && !it->confirmed)
        readMessage(socket, *it);
    else if (!it->confirmed)
        readConfirmation(socket, *it);
    else if (it->streaming)
        readStream(socket, *it);
    else if (!it->buffer.isEmpty())
        drop(socket, u"it goes on after its end"_s);
}

void InstanceListener::readMessage(QLocalSocket* socket, Connection& c) {
    QByteArray& buffer = c.buffer;
    if (buffer.size() < HeaderSize)
        return;
    if (!buffer.startsWith(MagicStem)) {
        drop(socket, u"it does not start as a hand-over"_s);
        return;
    }
    const char version = buffer.at(MagicStem.size());
    if (version < OldestVersion || version > '9') {
        drop(socket, u"it does not start as a hand-over"_s);
        return;
    }
    if (version > Version) {
        // A later build's start: it is told which version this one reads, and opens its files.
        qCWarning(lcInstance,
                  "Ignored a message from another instance: it is of version %c, "
                  "this one reads up to %c",
                  version, Version);
        const char answer[2] = {OtherVersion, Version};
        socket->write(answer, 2);
        finish(socket);
        return;
    }
    const quint64 length = qFromBigEndian<quint64>(buffer.constData() + MagicStem.size() + 1);
    if (length > quint64(SingleInstance::MaxMessage() - HeaderSize)) {
        drop(socket, u"it is too large (%1 bytes)"_s.arg(length));
        return;
    }
    if (quint64(buffer.size() - HeaderSize) < length)
        return;
    QString why;
    std::optional<HandOver> h = quint64(buffer.size() - HeaderSize) == length
                                    ? SingleInstance::Decode(buffer, &why)
                                    : std::nullopt;
    if (!h) {
        drop(socket, why.isEmpty() ? u"it goes on after its end"_s : why);
        return;
    }
    buffer.clear();
    if (!m_accepting) {
        // Ending (Exit is asking about unsaved documents): the start opens its files itself.
        socket->write(NotTaken);
        finish(socket);
        return;
    }
    c.answered = std::move(h);
    socket->write(Taken);
    socket->flush();
}

void InstanceListener::readConfirmation(QLocalSocket* socket, Connection& c) {
    if (c.buffer.size() < Confirmed.size())
        return;
    if (!c.buffer.startsWith(Confirmed)) {
        drop(socket, u"it did not confirm"_s);
        return;
    }
    c.buffer.remove(0, Confirmed.size());
    HandOver h = std::move(*c.answered);
    c.answered.reset();
    c.confirmed = true;
    c.waiting = h.wait;
    c.streaming = h.streamed >= 0;
    if (auto* idle = socket->findChild<QTimer*>(u"idle"_s))
        idle->stop(); // standard input may take its time, and a waiting start waits long
    const bool stays = c.waiting || c.streaming;
    emit received(h, stays ? c.id : 0);
    if (!stays) {
        finish(socket);
        return;
    }
    if (c.streaming)
        readStream(socket, c);
}

void InstanceListener::readStream(QLocalSocket* socket, Connection& c) {
    QByteArray& buffer = c.buffer;
    qsizetype at = 0;
    while (c.streaming && buffer.size() - at >= 1) {
        const char kind = buffer.at(at);
        if (kind == End) {
            at += 1;
            c.streaming = false;
            emit textEnded(c.id, QString());
            break;
        }
        if (kind != Piece && kind != Failed) {
            emit textEnded(c.id, u"The text was cut short"_s);
            drop(socket, u"its standard input is garbled"_s);
            return;
        }
        if (buffer.size() - at < FrameHeader)
            break; // the rest of the frame's header is still to come
        const quint32 length = qFromBigEndian<quint32>(buffer.constData() + at + 1);
        if (length > quint32(MaxPiece)) {
            emit textEnded(c.id, u"The text was cut short"_s);
            drop(socket, u"a piece of its standard input is too large"_s);
            return;
        }
        if (buffer.size() - at - FrameHeader < qsizetype(length))
            break;
        const QByteArray bytes = buffer.mid(at + FrameHeader, length);
        at += FrameHeader + length;
        if (kind == Piece) {
            emit textArrived(c.id, bytes);
        } else {
            c.streaming = false;
            emit textEnded(c.id, QString::fromUtf8(bytes));
        }
    }
    buffer.remove(0, at);
    if (!c.streaming) {
        if (!buffer.isEmpty()) {
            drop(socket, u"it goes on after its end"_s);
            return;
        }
        if (!c.waiting)
            finish(socket);
    }
}

void InstanceListener::ended(QLocalSocket* socket) {
    readFrom(socket); // what came just before the end
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.cend())
        return;
    if (it->confirmed) {
        const quint64 id = it->id;
        const bool streaming = it->streaming;
        m_connections.remove(socket);
        socket->deleteLater();
        if (streaming)
            emit textEnded(id, u"The text was cut short: the command that sent it ended"_s);
        emit gone(id);
        return;
    }
    if (it->answered)
        drop(socket, u"its sender had left before it confirmed"_s);
    else if (!it->buffer.isEmpty())
        drop(socket, u"it was cut short"_s);
    else
        drop(socket, QString());
}

void InstanceListener::tellClosed(quint64 connection) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->id != connection || !it->waiting)
            continue;
        it->waiting = false;
        QLocalSocket* socket = it.key();
        socket->write(Closed);
        if (!it->streaming)
            finish(socket);
        return;
    }
}

void InstanceListener::drop(QLocalSocket* socket, const QString& why) {
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.cend())
        return;
    const bool stayed = it->confirmed && (it->waiting || it->streaming);
    const quint64 id = it->id;
    m_connections.erase(it);
    if (stayed)
        emit gone(id);
    if (!why.isEmpty())
        qCWarning(lcInstance, "Ignored a message from another instance: %ls", qUtf16Printable(why));
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Ends a connection with nothing more to say, once what was written has gone.
void InstanceListener::finish(QLocalSocket* socket) {
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->flush();
    socket->disconnectFromServer(); // waits for what was written, then closes
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

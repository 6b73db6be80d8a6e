#include "app/SingleInstance.h"

#include "textbox/TextBox.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "quillet.instance")

namespace {

const QByteArray Magic("QLTOPEN1");
constexpr qsizetype HeaderSize = 8 + 8; // the magic, then the payload's length
// Said by the instance as it takes a connection: only then is the message sent, so that an
// instance too busy to answer never opens, later, files that the new start has opened itself.
const QByteArray Greeting("READY");
const QByteArray Answer("OK");
constexpr quint32 MaxRequests = 100000;
// A connection that sends nothing for this long is given up.
constexpr int IdleMs = 10000;

// The display this process shows its windows on, as a part of a file name.
QString displayName() {
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == u"xcb") {
        display = qEnvironmentVariable("DISPLAY");
        // ":0" and ":0.0" are one display.
        display.remove(QRegularExpression(u"\\.\\d+$"_s));
    } else if (platform.startsWith(u"wayland")) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    }
    if (display.isEmpty())
        display = platform;
    display.replace(QRegularExpression(u"[^A-Za-z0-9._-]"_s), u"_"_s);
    return display;
}

} // namespace

QString SingleInstance::SocketPath(QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return fail(u"There is no runtime folder"_s);
    struct stat st {};
    if (::lstat(FileName::fromPath(folder).native(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(u"The runtime folder %1 is not a folder"_s.arg(folder));
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(u"The runtime folder %1 is open to other users"_s.arg(folder));
    return QDir(folder).filePath(
        u"quillet-%1-%2.socket"_s.arg(QString::number(::geteuid()), displayName()));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    close();
}

qsizetype SingleInstance::MaxMessage() {
    return TextControl::TextBox::MaxLength + (qsizetype(64) << 20);
}

QByteArray SingleInstance::Encode(const FileRequests& requests) {
    // Written behind its header in one buffer: the text of standard input is not copied again.
    QByteArray message = Magic;
    message.resize(HeaderSize);
    {
        QDataStream out(&message, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(requests.size());
        for (const FileRequest& r : requests)
            out << quint8(r.kind) << r.name << r.bytes << r.error;
    }
    qToBigEndian(quint64(message.size() - HeaderSize), message.data() + Magic.size());
    return message;
}

std::optional<FileRequests> SingleInstance::Decode(const QByteArray& message, QString* why) {
    auto bad = [&](const QString& reason) -> std::optional<FileRequests> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (message.size() < HeaderSize || !message.startsWith(Magic))
        return bad(u"it does not start as a hand-over"_s);
    const quint64 length = qFromBigEndian<quint64>(message.constData() + Magic.size());
    if (length != quint64(message.size() - HeaderSize))
        return bad(u"its length is wrong"_s);
    // Read where it lies: sliced() would copy the whole message.
    QDataStream in(QByteArray::fromRawData(message.constData() + HeaderSize,
                                           message.size() - HeaderSize));
    in.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    in >> count;
    if (count > MaxRequests)
        return bad(u"it holds too many requests"_s);
    FileRequests requests;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint8 kind = 0;
        FileRequest r;
        in >> kind >> r.name >> r.bytes >> r.error;
        if (in.status() != QDataStream::Ok)
            break;
        if (kind > quint8(FileRequest::Kind::Text))
            return bad(u"a request is of no known kind"_s);
        r.kind = FileRequest::Kind(kind);
        if (r.kind == FileRequest::Kind::File && r.error.isEmpty() && !r.name.isAbsolute())
            return bad(u"a file is not named by an absolute path"_s);
        requests.append(std::move(r));
    }
    if (in.status() != QDataStream::Ok)
        return bad(u"it is cut short or garbled"_s);
    if (!in.atEnd())
        return bad(u"it goes on after its last request"_s);
    return requests;
}

SingleInstance::Outcome SingleInstance::start(const FileRequests& requests, int answerMs) {
    if (m_path.isEmpty())
        return Outcome::Alone;
    // Held while looking for an instance and starting to listen, so that of two programs
    // started together one listens and the other hands over to it.
    QLockFile lock(m_path + u".lock"_s);
    if (!lock.tryLock(answerMs + 1000))
        qCWarning(lcInstance, "Could not lock %ls; going on without it",
                  qUtf16Printable(lock.fileName()));
    switch (handTo(requests, answerMs)) {
    case Handed::Yes:
        return Outcome::HandedOver;
    case Handed::NoAnswer:
        qCWarning(lcInstance, "The running instance at %ls did not answer; starting another",
                  qUtf16Printable(m_path));
        return Outcome::Alone;
    case Handed::NoInstance:
        break;
    }
    return listen() ? Outcome::Listening : Outcome::Alone;
}

SingleInstance::Handed SingleInstance::handTo(const FileRequests& requests, int answerMs) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(answerMs)) {
        const auto e = socket.error();
        if (e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError)
            return Handed::NoInstance;
        return Handed::NoAnswer;
    }
    auto receive = [&socket](const QByteArray& expected, int ms) {
        const QDeadlineTimer deadline(ms);
        while (socket.bytesAvailable() < expected.size() && !deadline.hasExpired())
            if (!socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
        return socket.read(expected.size()) == expected;
    };
    if (!receive(Greeting, answerMs))
        return Handed::NoAnswer;
    socket.write(Encode(requests));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(answerMs))
            return Handed::NoAnswer;
    return receive(Answer, answerMs) ? Handed::Yes : Handed::NoAnswer;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket still there is a stale one left by a crash.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        qCWarning(lcInstance, "Cannot listen at %ls: %ls", qUtf16Printable(m_path),
                  qUtf16Printable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::close() {
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;   // and with it every connection still open
    m_server = nullptr;
    m_incoming.clear();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_incoming.insert(socket, QByteArray());
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(IdleMs);
        connect(idle, &QTimer::timeout, this,
                [this, socket] { drop(socket, u"it stopped before its end"_s); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            idle->start();
            readFrom(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (m_incoming.contains(socket) && !m_incoming.value(socket).isEmpty())
                drop(socket, u"it was cut short"_s);
            else
                drop(socket, QString());
        });
        idle->start();
        socket->write(Greeting);
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    auto it = m_incoming.find(socket);
    if (it == m_incoming.end())
        return;
    QByteArray& buffer = it.value();
    buffer += socket->readAll();
    if (buffer.size() < HeaderSize)
        return;
    if (!buffer.startsWith(Magic)) {
        drop(socket, u"it does not start as a hand-over"_s);
        return;
    }
    const quint64 length = qFromBigEndian<quint64>(buffer.constData() + Magic.size());
    if (length > quint64(MaxMessage() - HeaderSize)) {
        drop(socket, u"it is too large (%1 bytes)"_s.arg(length));
        return;
    }
    if (quint64(buffer.size() - HeaderSize) < length)
        return;
    QString why;
    std::optional<FileRequests> requests =
        quint64(buffer.size() - HeaderSize) == length ? Decode(buffer, &why) : std::nullopt;
    if (!requests) {
        drop(socket, why.isEmpty() ? u"it goes on after its end"_s : why);
        return;
    }
    m_incoming.remove(socket);
    socket->write(Answer);
    socket->flush();
    socket->disconnectFromServer();
    socket->deleteLater();
    // Opened from the event loop, not inside this socket's signal: opening may show messages.
    QTimer::singleShot(0, this, [this, r = std::move(*requests)] { emit received(r); });
}

void SingleInstance::drop(QLocalSocket* socket, const QString& why) {
    if (!m_incoming.remove(socket))
        return;
    if (!why.isEmpty())
        qCWarning(lcInstance, "Ignored a message from another instance: %ls", qUtf16Printable(why));
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

#include "app/SingleInstance.h"

#include "textbox/TextBox.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "quillet.instance")

namespace {

const QByteArray Magic("QLTOPEN2");
constexpr qsizetype HeaderSize = 8 + 8; // the magic, then the payload's length
// Said by the instance as it takes a connection: only then is the message sent.
const QByteArray Greeting("READY");
// The instance's answer to a message: taken, or not taken because the instance is ending.
const QByteArray Taken("OK");
const QByteArray NotTaken("NO");
// The start's confirmation that it has not given up: only then are the files opened.
const QByteArray Confirmed("GO");
// To a start that waits: every document it asked for is closed.
const QByteArray Closed("DONE");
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

// Held while a start looks for an instance and begins to listen, so that of two programs
// started together one listens and the other hands over. flock() and not QLockFile: a start
// waiting for the lock takes it the moment it is free, where QLockFile's retries double to
// 1.6 s; and the kernel drops it with a process that dies. It is the lock of the socket's
// folder, so that nothing is left behind there.
class SingleInstance::StartLock {
public:
    StartLock(const QString& folder, int waitMs) {
        m_fd = ::open(FileName::fromPath(folder).native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        // The holder only connects or starts listening: a short wait, polled.
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return;
            QThread::msleep(2);
        }
    }
    ~StartLock() { release(); }
    bool locked() const { return m_locked; }
    void release() {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the lock
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_locked = false;
};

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

bool SingleInstance::AnswersAt(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const bool connected = socket.waitForConnected(1000);
    socket.abort(); // a connection that sends nothing is let go without a word
    return connected;
}

qsizetype SingleInstance::MaxMessage() {
    return TextControl::TextBox::MaxLength + (qsizetype(64) << 20);
}

QByteArray SingleInstance::Encode(const HandOver& h) {
    // Written behind its header in one buffer: the text of standard input is not copied again.
    QByteArray message = Magic;
    message.resize(HeaderSize);
    {
        QDataStream out(&message, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        out << h.wait << h.startupId << h.activationToken << quint32(h.requests.size());
        for (const FileRequest& r : h.requests)
            out << quint8(r.kind) << r.name << r.bytes << r.error << r.line << r.column;
    }
    qToBigEndian(quint64(message.size() - HeaderSize), message.data() + Magic.size());
    return message;
}

std::optional<HandOver> SingleInstance::Decode(const QByteArray& message, QString* why) {
    auto bad = [&](const QString& reason) -> std::optional<HandOver> {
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
    HandOver h;
    quint32 count = 0;
    in >> h.wait >> h.startupId >> h.activationToken >> count;
    if (in.status() != QDataStream::Ok)
        return bad(u"it is cut short or garbled"_s);
    if (count > MaxRequests)
        return bad(u"it holds too many requests"_s);
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint8 kind = 0;
        FileRequest r;
        in >> kind >> r.name >> r.bytes >> r.error >> r.line >> r.column;
        if (in.status() != QDataStream::Ok)
            break;
        if (kind > quint8(FileRequest::Kind::Text))
            return bad(u"a request is of no known kind"_s);
        r.kind = FileRequest::Kind(kind);
        if (r.kind == FileRequest::Kind::File && r.error.isEmpty() && !r.name.isAbsolute())
            return bad(u"a file is not named by an absolute path"_s);
        if (r.line < 0 || r.column < 0)
            return bad(u"a line or column is negative"_s);
        h.requests.append(std::move(r));
    }
    if (in.status() != QDataStream::Ok)
        return bad(u"it is cut short or garbled"_s);
    if (!in.atEnd())
        return bad(u"it goes on after its last request"_s);
    return h;
}

SingleInstance::Outcome SingleInstance::start(const HandOver& handOver, int answerMs,
                                              IfNone ifNone) {
    if (m_path.isEmpty())
        return Outcome::Alone;
    StartLock lock(QFileInfo(m_path).path(), answerMs + 1000);
    if (!lock.locked())
        qCWarning(lcInstance, "Could not lock %ls; going on without it",
                  qUtf16Printable(QFileInfo(m_path).path()));
    switch (handTo(handOver, answerMs, lock)) {
    case Handed::Yes:
        return Outcome::HandedOver;
    case Handed::Refused:
        return Outcome::Refused;
    case Handed::NoAnswer:
        qCWarning(lcInstance, "The running instance at %ls did not answer; starting another",
                  qUtf16Printable(m_path));
        return Outcome::Alone;
    case Handed::NoInstance:
        break;
    }
    if (ifNone == IfNone::Report)
        return Outcome::NoneRunning;
    return listen() ? Outcome::Listening : Outcome::Alone;
}


SingleInstance::Handed SingleInstance::handTo(const HandOver& handOver, int answerMs,
                                              StartLock& lock) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(m_path);
    if (!socket->waitForConnected(answerMs)) {
        const auto e = socket->error();
        if (e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError)
            return Handed::NoInstance;
        return Handed::NoAnswer;
    }
    // An instance listens: the rest is between the two of us, and other starts may go on.
    lock.release();
    auto receive = [&socket](int ms) {
        const QDeadlineTimer deadline(ms);
        while (socket->bytesAvailable() < 2 && !deadline.hasExpired())
            if (!socket->waitForReadyRead(int(deadline.remainingTime())))
                break;
    };
    auto receiveExactly = [&](const QByteArray& expected, int ms) {
        const QDeadlineTimer deadline(ms);
        while (socket->bytesAvailable() < expected.size() && !deadline.hasExpired())
            if (!socket->waitForReadyRead(int(deadline.remainingTime())))
                break;
        return socket->read(expected.size()) == expected;
    };
    if (!receiveExactly(Greeting, answerMs))
        return Handed::NoAnswer;
    socket->write(Encode(handOver));
    while (socket->bytesToWrite() > 0)
        if (!socket->waitForBytesWritten(answerMs))
            return Handed::NoAnswer;
    receive(answerMs);
    const QByteArray answer = socket->read(2);
    if (answer == NotTaken)
        return Handed::Refused;
    if (answer != Taken)
        return Handed::NoAnswer; // given up: without the confirmation the instance opens nothing
    socket->write(Confirmed);
    if (!socket->waitForBytesWritten(answerMs) && socket->bytesToWrite() > 0)
        return Handed::NoAnswer;
    if (handOver.wait)
        m_waitingOn = std::move(socket);
    else
        socket->disconnectFromServer();
    return Handed::Yes;
}

bool SingleInstance::waitUntilClosed() {
    if (!m_waitingOn)
        return false;
    QLocalSocket& socket = *m_waitingOn;
    while (socket.bytesAvailable() < Closed.size() &&
           socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(-1);
    const bool told = socket.read(Closed.size()) == Closed;
    m_waitingOn.reset();
    return told;
}

void SingleInstance::TellClosed(QLocalSocket* waiter) {
    if (!waiter || waiter->state() != QLocalSocket::ConnectedState)
        return;
    waiter->write(Closed);
    waiter->flush();
    waiter->disconnectFromServer();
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
    // The starts that wait: the main window has closed every document before this.
    for (QLocalSocket* s : m_server->findChildren<QLocalSocket*>())
        if (s->property("waiting").toBool()) {
            TellClosed(s);
            s->waitForBytesWritten(200);
        }
    m_server->close(); // removes the socket file
    delete m_server;   // and with it every connection still open
    m_server = nullptr;
    m_incoming.clear();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_incoming.insert(socket, Connection());
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(IdleMs);
        connect(idle, &QTimer::timeout, this,
                [this, socket] { drop(socket, u"it stopped before its end"_s); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            if (m_incoming.contains(socket))
                idle->start();
            readFrom(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket); // what came just before the end
            const auto it = m_incoming.constFind(socket);
            if (it == m_incoming.cend()) {
                if (socket->property("waiting").toBool())
                    socket->deleteLater(); // a start that no longer waits
                return;
            }
            if (it->answered)
                drop(socket, u"its sender had left before it confirmed"_s);
            else if (!it->buffer.isEmpty())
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
    QByteArray& buffer = it->buffer;
    buffer += socket->readAll();
    if (it->answered) {
        if (buffer.size() < Confirmed.size())
            return;
        if (buffer != Confirmed) {
            drop(socket, u"it did not confirm"_s);
            return;
        }
        HandOver h = std::move(*it->answered);
        m_incoming.erase(it);
        QLocalSocket* waiter = nullptr;
        if (h.wait) {
            socket->findChild<QTimer*>()->stop();
            socket->setProperty("waiting", true);
            waiter = socket;
        } else {
            socket->disconnectFromServer();
            socket->deleteLater();
        }
        // Opened from the event loop, not inside this socket's signal: opening may show messages.
        // A start that stops waiting in between still gets its files: it confirmed them.
        QTimer::singleShot(0, this, [this, h = std::move(h), waiter = QPointer(waiter)] {
            emit received(h, waiter);
        });
        return;
    }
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
    std::optional<HandOver> h =
        quint64(buffer.size() - HeaderSize) == length ? Decode(buffer, &why) : std::nullopt;
    if (!h) {
        drop(socket, why.isEmpty() ? u"it goes on after its end"_s : why);
        return;
    }
    buffer.clear();
    if (m_accepting && !m_accepting()) {
        // Ending (Exit is asking about unsaved documents): the start opens its files itself.
        m_incoming.erase(it);
        socket->write(NotTaken);
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
        return;
    }
    it->answered = std::move(h);
    socket->write(Taken);
    socket->flush();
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

/*
 * A start calls start(), which loops over handTo(): connect, read the greeting, send the encoded
 * message, read the answer, confirm. When nobody answers at the socket, takeOver() makes this
 * process the listener. The listener object lives on its own thread, so calls to it are mostly
 * posted to that thread's event loop and its signals come back through this object. After a
 * hand-over that waits or streams, the connection stays in m_talking, which streamText() and then
 * waitUntilClosed() use in that order.
 */
#include "app/SingleInstance.h"

#include "app/HandOverProtocol.h"
#include "app/InstanceListener.h"
#include "textbox/TextBox.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "quillet.instance")

using namespace HandOverProtocol;

namespace {

// Decode() compares the count in the message with this before it reads the first request.
constexpr quint32 MaxRequests = 100000;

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
    // Neither variable set, or another platform such as "offscreen": the platform's own name keeps
    // the file name from ending in nothing.
    if (display.isEmpty())
        display = platform;
    // A Wayland display may be an absolute path, and a slash would lead out of the runtime folder.
    // For user 1000 on display ":0" the socket becomes "quillet-1000-_0.socket".
    display.replace(QRegularExpression(u"[^A-Za-z0-9._-]"_s), u"_"_s);
    return display;
}

} // namespace

// Returns an empty path on failure, which start() answers with Alone and standBy() with doing
// nothing. `error` is written on failure only.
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
    // lstat() does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR
    // test even when it points to a folder.
    if (::lstat(FileName::fromPath(folder).native(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(u"The runtime folder %1 is not a folder"_s.arg(folder));
    // The mask 077 covers every permission bit of group and others: mode 0700 passes, while 0750
    // leaves 050 and is turned down.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(u"The runtime folder %1 is open to other users"_s.arg(folder));
    return QDir(folder).filePath(
        u"quillet-%1-%2.socket"_s.arg(QString::number(::geteuid()), displayName()));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // Must come before quit(): close() blocks until the listener's thread has run stop(), which
    // needs that thread's event loop still running. The wait() then keeps the QThread from being
    // destroyed while it runs.
    close();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

bool SingleInstance::AnswersAt(const QString& socketPath, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const bool connected = socket.waitForConnected(waitMs);
    socket.abort(); // a connection that sends nothing is let go without a word
    return connected;
}

qsizetype SingleInstance::MaxMessage() {
    // The allowance on top of the text is 64 << 20, that is 67,108,864 bytes.
    return TextControl::TextBox::MaxLength + (qsizetype(64) << 20);
}

QByteArray SingleInstance::Encode(const HandOver& h) {
    // Written behind its header in one buffer: the text of standard input is not copied again.
    QByteArray message = MagicStem + Version;
    // Leaves room for the length, which is known only once the body is written. The stream below
    // appends, so the body starts right behind the header.
    message.resize(HeaderSize);
    {
        QDataStream out(&message, QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_4);
        // Decode() reads these fields in this very order and with the same stream version; a
        // change to either needs a new version character and a branch there.
        out << h.wait << h.startupId << h.activationToken << h.streamed
            << quint32(h.requests.size());
        for (const FileRequest& r : h.requests)
            out << quint8(r.kind) << r.name << r.bytes << r.error << r.line << r.column;
    }
    // Counts the body alone, without the header, in big-endian order right after the version
    // character.
    qToBigEndian(quint64(message.size() - HeaderSize), message.data() + MagicStem.size() + 1);
    return message;
}

std::optional<HandOver> SingleInstance::Decode(const QByteArray& message, QString* why) {
    auto bad = [&](const QString& reason) -> std::optional<HandOver> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Comes first because the version and the length are read at fixed places below, which a
    // shorter message would not have.
    if (message.size() < HeaderSize || !message.startsWith(MagicStem))
        return bad(u"it does not start as a hand-over"_s);
    const char version = message.at(MagicStem.size());
    if (version < OldestVersion || version > Version)
        return bad(u"it is of version %1, not of %2 to %3"_s.arg(QChar::fromLatin1(version),
                                                                 QChar::fromLatin1(OldestVersion),
                                                                 QChar::fromLatin1(Version)));
    // The length must match exactly: a body of 100 bytes announced as 99 or 101 is turned down
    // before any of it is read.
    const quint64 length = qFromBigEndian<quint64>(message.constData() + MagicStem.size() + 1);
    if (length != quint64(message.size() - HeaderSize))
        return bad(u"its length is wrong"_s);
    // Read where it lies: sliced() would copy the whole message.
    QDataStream in(
        QByteArray::fromRawData(message.constData() + HeaderSize, message.size() - HeaderSize));
    in.setVersion(QDataStream::Qt_6_4);
    HandOver h;
    quint32 count = 0;
    in >> h.wait >> h.startupId >> h.activationToken;
    // Messages before version 3 have no such field. Skipping it keeps the count in step, and
    // h.streamed stays at its default of -1.
    if (version >= '3')
        in >> h.streamed;
    in >> count;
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
        // Checked while it is still a plain number, so the cast below yields no value beyond Text.
        if (kind > quint8(FileRequest::Kind::Text))
            return bad(u"a request is of no known kind"_s);
        r.kind = FileRequest::Kind(kind);
        // A relative name would be looked up from this process's working folder, not from that of
        // the start which sent it. A request that carries an error is let through with whatever
        // name it has.
        if (r.kind == FileRequest::Kind::File && r.error.isEmpty() && !r.name.isAbsolute())
            return bad(u"a file is not named by an absolute path"_s);
        if (r.line < 0 || r.column < 0)
            return bad(u"a line or column is negative"_s);
        h.requests.append(std::move(r));
    }
    if (in.status() != QDataStream::Ok)
        return bad(u"it is cut short or garbled"_s);
    // The count must account for the whole body; bytes left over make the message invalid, even
    // when every request read well.
    if (!in.atEnd())
        return bad(u"it goes on after its last request"_s);
    if (h.streamed != -1) {
        // Only a text whose bytes are still to come is streamed.
        if (h.streamed < 0 || h.streamed >= h.requests.size())
            return bad(u"its streamed text is no request of it"_s);
        // The index is in range here: with two requests, 0 and 1 get this far, while 2 and -2 were
        // turned down above.
        const FileRequest& r = h.requests[h.streamed];
        if (r.kind != FileRequest::Kind::Text || !r.bytes.isEmpty() || !r.error.isEmpty())
            return bad(u"its streamed text is no text to come"_s);
    }
    return h;
}

// Each round first tries to hand over and, only if no instance is there, tries to take over or to
// probe the lock. `answerMs` limits the retries and also each single wait inside handTo(), so the
// call as a whole can last longer than that.
SingleInstance::Outcome SingleInstance::start(const HandOver& handOver, int answerMs,
                                              IfNone ifNone) {
    if (m_path.isEmpty())
        return Outcome::Alone;
    // An instance that is ending, or one that is just taking over from it, may hold the lock
    // with no socket for a moment: tried again until then.
    const QDeadlineTimer deadline(answerMs);
    int dropped = 0;
    for (;;) {
        char other = 0;
        switch (handTo(handOver, answerMs, &other)) {
        case Handed::Yes:
            return Outcome::HandedOver;
        case Handed::Refused:
            return Outcome::Refused;
        case Handed::NoAnswer:
            qCWarning(lcInstance,
                      "The running Quillet (at %ls) did not answer within %d ms; starting on its "
                      "own",
                      qUtf16Printable(m_path), answerMs);
            return Outcome::Alone;
        case Handed::OtherVersion:
            qCWarning(lcInstance,
                      "The running Quillet reads hand-overs of version %c only, and this one is "
                      "of version %c; starting on its own",
                      other, Version);
            return Outcome::Alone;
        case Handed::Dropped:
            // Most likely it was ending as the message came: it is tried again, a few times.
            if (++dropped < 3 && !deadline.hasExpired()) {
                QThread::msleep(5);
                continue;
            }
            qCWarning(lcInstance,
                      "The running Quillet did not take the files (it may be an older version "
                      "that reads no hand-over of version %c); starting on its own",
                      Version);
            return Outcome::Alone;
        case Handed::NoInstance:
            // Leaves the switch only; this is the one result that goes on to the lock below.
            break;
        }
        if (ifNone == IfNone::Report) {
            // Being able to take the lock shows that no other instance holds it. If it is held, an
            // instance may be about to listen, so the loop goes round again until the deadline.
            ListenerLock probe(m_path + u".lock"_s);
            if (probe.tryTake())
                return Outcome::NoneRunning;
        } else if (takeOver()) {
            return Outcome::Listening;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcInstance,
                      "No Quillet answered at %ls, and another holds its lock; starting on its "
                      "own",
                      qUtf16Printable(m_path));
            return Outcome::Alone;
        }
        QThread::msleep(5);
    }
}

SingleInstance::Handed SingleInstance::handTo(const HandOver& handOver, int answerMs,
                                              char* otherVersion) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(m_path);
    if (!socket->waitForConnected(answerMs)) {
        const auto e = socket->error();
        // No socket file, or one that nobody listens on. Any other failure, a timeout included,
        // counts as an instance that is there but silent, so start() does not try to take its
        // place.
        if (e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError)
            return Handed::NoInstance;
        return Handed::NoAnswer;
    }
    // Until `count` bytes are there; false when the time is out or the instance has hung up.
    auto receive = [&socket](qsizetype count, int ms) {
        // One deadline spans all the reads, so bytes that trickle in do not start the time anew.
        // The final test looks at the bytes and not at the connection: an answer sent just before
        // hanging up still counts.
        const QDeadlineTimer deadline(ms);
        while (socket->bytesAvailable() < count && !deadline.hasExpired() &&
               socket->state() == QLocalSocket::ConnectedState)
            socket->waitForReadyRead(int(deadline.remainingTime()));
        return socket->bytesAvailable() >= count;
    };
    if (!receive(Greeting.size(), answerMs))
        // Hung up at once: it was stopping as this connected. Otherwise it is taken as gone.
        return socket->state() == QLocalSocket::ConnectedState ? Handed::NoAnswer
                                                               : Handed::NoInstance;
    if (socket->read(Greeting.size()) != Greeting)
        return Handed::Dropped;
    socket->write(Encode(handOver));
    // Each wait gets the full `answerMs`, so a large message may take longer in all as long as
    // some of it keeps moving.
    while (socket->bytesToWrite() > 0)
        if (!socket->waitForBytesWritten(answerMs))
            return socket->state() == QLocalSocket::ConnectedState ? Handed::NoAnswer
                                                                   : Handed::Dropped;
    if (!receive(2, answerMs))
        return socket->state() == QLocalSocket::ConnectedState ? Handed::NoAnswer : Handed::Dropped;
    const QByteArray answer = socket->read(2);
    if (answer == NotTaken)
        return Handed::Refused;
    if (answer.at(0) == OtherVersion) {
        *otherVersion = answer.at(1);
        return Handed::OtherVersion;
    }
    if (answer != Taken)
        return Handed::Dropped; // without the confirmation the instance opens nothing
    socket->write(Confirmed);
    // waitForBytesWritten() also returns false when nothing is left to write, so only bytes still
    // pending mean that the confirmation did not go out.
    if (!socket->waitForBytesWritten(answerMs) && socket->bytesToWrite() > 0)
        return Handed::NoAnswer;
    // Moving the socket into m_talking keeps the connection open past this call; otherwise it
    // would end with the local pointer.
    if (handOver.wait || handOver.streamed >= 0)
        m_talking = std::move(socket);
    else
        socket->disconnectFromServer();
    return Handed::Yes;
}

// Reads `fd` with blocking calls and sends each block on at once. Everything read is appended to
// `sent` before it is sent, so a caller told InstanceGone can go on reading `fd` where this
// stopped and lose nothing.
SingleInstance::Streamed SingleInstance::streamText(int fd, qsizetype maxBytes, QByteArray* sent,
                                                    QString* error) {
    const QString gone = u"Quillet ended before the text was read"_s;
    if (!m_talking) {
        *error = gone;
        return Streamed::InstanceGone;
    }
    QLocalSocket& socket = *m_talking;
    auto connected = [&] { return socket.state() == QLocalSocket::ConnectedState; };
    auto frame = [&](char kind, QByteArrayView bytes) {
        // A frame is its kind, then the byte count as a big-endian 32-bit number, then the bytes:
        // for 300 bytes the count is 00 00 01 2C.
        char header[FrameHeader] = {kind};
        qToBigEndian(quint32(bytes.size()), header + 1);
        socket.write(header, FrameHeader);
        socket.write(bytes.data(), bytes.size());
        socket.flush(); // now: the next read may wait long for more
        // Not more than a few pieces wait in this process: the rest waits in the pipe.
        while (socket.bytesToWrite() > 4 * MaxPiece && connected())
            socket.waitForBytesWritten(1000);
    };
    auto unreadable = [&](const QString& reason) {
        frame(Failed, reason.toUtf8());
        socket.flush();
        *error = reason;
        return Streamed::Unreadable;
    };
    constexpr qsizetype Block = MaxPiece / 4;
    for (;;) {
        const qsizetype have = sent->size();
        sent->resize(have + Block);
        ssize_t n;
        do
            n = ::read(fd, sent->data() + have, size_t(Block));
        while (n < 0 && errno == EINTR);
        // Cuts the buffer back to what arrived. A failed read gives -1, which counts as 0 here, so
        // `sent` keeps just the earlier bytes.
        sent->resize(have + std::max<ssize_t>(n, 0));
        if (n < 0)
            return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
        // Tested before the block is framed, so the block that passes the limit is not sent; the
        // instance gets the reason in its place.
        if (sent->size() > maxBytes)
            return unreadable(u"It is too large to open (more than %1 bytes)"_s.arg(maxBytes));
        if (n == 0)
            break;
        frame(Piece, QByteArrayView(*sent).sliced(have));
        if (!connected()) {
            *error = gone;
            return Streamed::InstanceGone;
        }
    }
    // The end mark is a single byte, with no count behind it. An empty input sends only this.
    socket.write(&End, 1);
    while (socket.bytesToWrite() > 0 && connected())
        socket.waitForBytesWritten(1000);
    if (socket.bytesToWrite() > 0) {
        *error = gone;
        return Streamed::InstanceGone;
    }
    return Streamed::Whole;
}

bool SingleInstance::waitUntilClosed() {
    if (!m_talking)
        return false;
    QLocalSocket& socket = *m_talking;
    // Waits without a time limit, since documents may stay open for hours; only the message or a
    // lost connection ends the loop.
    while (socket.bytesAvailable() < Closed.size() &&
           socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(-1);
    // Looks at the bytes first, because the message may have arrived together with the hang-up.
    const bool told =
        socket.bytesAvailable() >= Closed.size() && socket.read(Closed.size()) == Closed;
    m_talking.reset();
    return told;
}

// Makes the listener and its thread on first use, so a start that only hands over creates neither.
InstanceListener* SingleInstance::listener() {
    if (m_listener)
        return m_listener;
    m_thread = new QThread(this);
    m_thread->setObjectName(u"hand-over"_s);
    // Has no parent, as moveToThread() refuses an object with one; the thread's finished signal
    // deletes it instead.
    m_listener = new InstanceListener(m_path, m_path + u".lock"_s);
    m_listener->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    connect(m_listener, &InstanceListener::listening, this, [this] {
        // The exchange lets the signal through once until close() resets the flag. When takeOver()
        // has set the flag already, nothing is passed on.
        if (!std::exchange(m_listening, true))
            emit listening();
    });
    connect(m_listener, &InstanceListener::received, this, &SingleInstance::received);
    connect(m_listener, &InstanceListener::textArrived, this, &SingleInstance::textArrived);
    connect(m_listener, &InstanceListener::textEnded, this, &SingleInstance::textEnded);
    connect(m_listener, &InstanceListener::gone, this, &SingleInstance::gone);
    m_thread->start();
    return m_listener;
}

bool SingleInstance::takeOver() {
    bool listens = false;
    // Blocks until the listener's thread has the result, so this must not be called from that
    // thread, where it would wait for itself. A call posted before the event loop runs is handled
    // once it does.
    QMetaObject::invokeMethod(listener(), &InstanceListener::takeOver, Qt::BlockingQueuedConnection,
                              &listens);
    if (listens)
        m_listening = true;
    return listens;
}

void SingleInstance::standBy() {
    if (m_path.isEmpty())
        return;
    // Returns at once, unlike takeOver(); success shows later through the listening signal.
    QMetaObject::invokeMethod(listener(), &InstanceListener::standBy, Qt::QueuedConnection);
}

void SingleInstance::close() {
    if (!m_listener)
        return;
    // Blocking, so stop() has run by the time this returns. The listener itself remains, and a
    // further close() merely posts stop() again.
    QMetaObject::invokeMethod(m_listener, &InstanceListener::stop, Qt::BlockingQueuedConnection);
    m_listening = false;
}

void SingleInstance::setAccepting(bool accepting) {
    // Creates the listener and starts its thread if there is none yet, so it can be called before
    // start().
    listener()->setAccepting(accepting);
}

void SingleInstance::tellClosed(quint64 connection) {
    // 0 stands for a hand-over whose start neither waits nor streams, so there is nobody to tell.
    if (!m_listener || connection == 0)
        return;
    QMetaObject::invokeMethod(
        m_listener, [l = m_listener, connection] { l->tellClosed(connection); },
        Qt::QueuedConnection);
}

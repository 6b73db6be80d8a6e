#include "app/SingleInstance.h"
#include "app/StartupNotification.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <future>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Outcome = SingleInstance::Outcome;

namespace {

// A socket file bound at `path`: listening but never answering, or left behind by a crash.
struct RawSocket {
    int fd = -1;
    RawSocket(const QString& path, bool listening) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            qFatal("bind failed");
        // With listen() the system completes connections by itself, so a start connects but never
        // hears anything. Without it a connection is refused at once, though the file is there. In
        // that case fd becomes -1 so that the destructor does not close the number a second time.
        if (listening) {
            ::listen(fd, 4);
        } else {
            ::close(fd); // the file stays, with nobody behind it
            fd = -1;
        }
    }
    ~RawSocket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A start's hand-over of `requests`, with no startup notification.
HandOver handOverWith(FileRequests requests) {
    HandOver h;
    h.requests = std::move(requests);
    return h;
}

// Another process's start, on a thread of its own so that this one can answer it.
std::future<Outcome> startElsewhere(const QString& path, FileRequests requests,
                                    int answerMs = 2000) {
    // Path and requests are captured by value, since the thread may run after the caller's
    // arguments are gone. The SingleInstance is made inside the lambda so that its sockets belong
    // to the thread that uses them.
    return std::async(std::launch::async, [=] {
        SingleInstance other(path);
        return other.start(handOverWith(requests), answerMs);
    });
}

// The same start with --wait: whether it was handed over and then told that all was closed.
std::future<std::pair<Outcome, bool>> waitElsewhere(const QString& path, FileRequests requests) {
    return std::async(std::launch::async, [=] {
        SingleInstance other(path);
        HandOver h = handOverWith(requests);
        h.wait = true;
        const Outcome o = other.start(h);
        // && keeps waitUntilClosed() from being called unless the hand-over succeeded; any other
        // outcome gives false.
        return std::pair(o, o == Outcome::HandedOver && other.waitUntilClosed());
    });
}

// Argument 0 of `received` is the hand-over; argument 1 is the socket of a waiting sender, or null
// if nobody waits.
HandOver handOverOf(const QSignalSpy& spy, int i) {
    return spy.at(i).at(0).value<HandOver>();
}

// A message starts with 16 bytes: the 8-byte mark and a big-endian 64-bit length. The length
// counts only what follows these 16 bytes, so header(16) announces a message of 32 bytes in all.
QByteArray header(quint64 length) {
    QByteArray h("QLTOPEN2");
    h.resize(16);
    qToBigEndian(length, h.data() + 8);
    return h;
}

// The message of an older start, of version 2: version 3 without the streamed text.
QByteArray versionTwo(const FileRequests& requests) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << false << QByteArray() << QByteArray() << quint32(requests.size());
    for (const FileRequest& r : requests)
        out << quint8(r.kind) << r.name << r.bytes << r.error << r.line << r.column;
    return header(quint64(payload.size())) + payload;
}

// A listening instance of another build, on this thread: it greets as every build does; once
// the start's message has come it says `answer`, or hangs up when that is empty (as a build
// that cannot read the message does); after a confirmation it hangs up (as a crash ends it).
class ScriptedInstance : public QObject {
public:
    ScriptedInstance(const QString& path, QByteArray answer) : m_answer(std::move(answer)) {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* s = m_server.nextPendingConnection();
            s->write("READY");
            connect(s, &QLocalSocket::readyRead, s, [this, s, buffer = QByteArray()]() mutable {
                buffer += s->readAll();
                if (buffer.size() < 16)
                    return;
                const qsizetype length = qsizetype(qFromBigEndian<quint64>(buffer.constData() + 8));
                if (buffer.size() == 16 + length && m_answer.isEmpty())
                    s->abort();
                else if (buffer.size() == 16 + length)
                    s->write(m_answer);
                else if (buffer.size() == 16 + length + 2) // "GO"
                    s->abort();
            });
        });
    }

private:
    QLocalServer m_server;
    QByteArray m_answer;
};

// A start that streams standard input from `fd` after handing over `requests` (whose
// `streamed` one is the text): its outcome, how the stream ended, and what it read.
struct Streaming {
    Outcome outcome;
    SingleInstance::Streamed streamed;
    QByteArray sent;
};
std::future<Streaming> streamElsewhere(const QString& path, FileRequests requests, qint32 streamed,
                                       int fd, qsizetype maxBytes) {
    return std::async(std::launch::async, [=] {
        SingleInstance other(path);
        HandOver h = handOverWith(requests);
        h.streamed = streamed;
        Streaming s{other.start(h), SingleInstance::Streamed::InstanceGone, {}};
        QString error;
        if (s.outcome == Outcome::HandedOver)
            s.streamed = other.streamText(fd, maxBytes, &s.sent, &error);
        ::close(fd);
        return s;
    });
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QString socketPath() const { return QDir::homePath() + u"/quillet-test.socket"_s; }

private slots:
    void init() { QFile::remove(socketPath()); }

    void socketIsInThePrivateRuntimeFolder() {
        const QString path = SingleInstance::SocketPath();
        QCOMPARE(QFileInfo(path).path(), QDir::homePath());
        QVERIFY(QFileInfo(path).fileName().contains(QString::number(::geteuid())));
        // A runtime folder that others may enter is not used.
        QVERIFY(::chmod(QFile::encodeName(QDir::homePath()).constData(), 0755) == 0);
        // The path is only stored here and checked after the mode is 0700 again. A failing check
        // returns from the function at once and would leave the folder open to others for the
        // later tests.
        const QString elsewhere = SingleInstance::SocketPath();
        ::chmod(QFile::encodeName(QDir::homePath()).constData(), 0700);
        QVERIFY(!elsewhere.startsWith(QDir::homePath()));
        if (!elsewhere.isEmpty()) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(QFileInfo(elsewhere).path()).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 077, 0u);
        }
    }

    void aSecondStartHandsItsFilesOver() {
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(socketPath()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 077, 0u); // only this user connects

        FileRequest in = FileRequest::text(u"-"_s);
        in.bytes = QByteArray("any bytes \0\xff\r\n", 15);
        const FileRequests handed{FileRequest::file(u"/tmp/\u00e9t\u00e9 1.txt"_s).at(12, 5), in,
                                  FileRequest::refused(u"-"_s, u"It is too large"_s),
                                  FileRequest::file(FileName::fromBytes("/tmp/caf\xe9"))};
        auto second = startElsewhere(socketPath(), handed);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(second.get(), Outcome::HandedOver);
        QCOMPARE(handOverOf(received, 0).requests, handed);
        QCOMPARE(received.at(0).at(1).value<quint64>(), 0u); // nobody waits

        // Once the first has stopped, the next start is the instance itself.
        first.close();
        QVERIFY(!QFile::exists(socketPath()));
        SingleInstance third(socketPath());
        QCOMPARE(third.start({}), Outcome::Listening);
    }

    void aStaleSocketIsTakenOver() {
        RawSocket stale(socketPath(), false);
        QVERIFY(QFile::exists(socketPath()));
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        auto second = startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(second.get(), Outcome::HandedOver);
    }

    // Twenty starts at once with none running: one listens, the others hand their files to
    // it, and each file is taken once.
    void twentyStartsAtOnceMakeOneInstance() {
        constexpr int Starts = 20;
        struct Result {
            Outcome outcome;
            QStringList taken; // by the one that listens
        };
        auto start = [this](int i) {
            return std::async(std::launch::async, [path = socketPath(), i] {
                SingleInstance one(path);
                QEventLoop loop;
                Result r;
                QObject::connect(&one, &SingleInstance::received, &loop,
                                 [&](const HandOver& h) {
                                     r.taken << h.requests.at(0).shownName();
                                     if (r.taken.size() == Starts - 1)
                                         loop.quit();
                                 });
                // Time to answer as on a loaded machine: the order is tested here, not the wait.
                r.outcome =
                    one.start(handOverWith({FileRequest::file(u"/f%1"_s.arg(i))}), 5000);
                if (r.outcome == Outcome::Listening) {
                    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                return r;
            });
        };
        for (int round = 0; round < 3; ++round) {
            std::vector<std::future<Result>> starts;
            for (int i = 0; i < Starts; ++i)
                starts.push_back(start(i));
            std::multiset<Outcome> outcomes;
            QStringList taken;
            for (auto& f : starts) {
                const Result r = f.get();
                outcomes.insert(r.outcome);
                taken += r.taken;
            }
            QCOMPARE(outcomes.count(Outcome::Listening), size_t(1));
            QCOMPARE(outcomes.count(Outcome::HandedOver), size_t(Starts - 1));
            QCOMPARE(taken.size(), Starts - 1);
            QCOMPARE(QSet<QString>(taken.begin(), taken.end()).size(), Starts - 1);
        }
    }

    // A process that holds the socket but never greets (stopped, or hung in the kernel): the
    // start gives it a second, says so, and goes on alone.
    void anInstanceThatDoesNotAnswerIsTakenAsGone() {
        RawSocket hung(socketPath(), true);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(u"did not answer within 1000 ms; starting on its own$"_s));
        QElapsedTimer clock;
        clock.start();
        SingleInstance second(socketPath());
        QCOMPARE(second.start(handOverWith({FileRequest::file(u"/a"_s)})), Outcome::Alone);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(QFile::exists(socketPath())); // the running one's socket is not taken
    }

    // The hand-over is answered on a thread of its own: an event thread that is busy (a long
    // open, a message box's own loop) does not make the start give up.
    void aBusyEventThreadStillTakesTheFiles() {
        QTest::failOnWarning(QRegularExpression(u"."_s));
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        auto second = startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        // This thread runs no events until the start has ended.
        while (second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QThread::msleep(5);
        QCOMPARE(second.get(), Outcome::HandedOver);
        QCOMPARE(received.size(), 0);
        QTRY_COMPARE(received.size(), 1); // opened once the event thread is back
        QCOMPARE(handOverOf(received, 0).requests, FileRequests{FileRequest::file(u"/a"_s)});
    }

    // The new start gave up (the instance was slow after its greeting) and opens the files
    // itself: the instance must not open them too when it gets round to the message.
    void aMessageWhoseSenderLeftIsDropped_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("sender left before confirming") << false;
        QTest::newRow("sender confirmed") << true;
    }
    // Plays the sender by hand to stop at a chosen step. After the OK the instance holds the files
    // but must not open them until the GO says that the sender is still there; otherwise both
    // would open them. Sender and instance share this thread, so the answers are awaited with
    // QTRY_COMPARE, which lets the instance run.
    void aMessageWhoseSenderLeftIsDropped() {
        QFETCH(bool, confirm);
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        if (!confirm)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"sender had left"_s));
        QLocalSocket sender;
        sender.connectToServer(socketPath());
        QVERIFY(sender.waitForConnected(1000));
        QTRY_COMPARE(sender.bytesAvailable(), 5); // the greeting
        // Empties the buffer of the greeting, so that the 2 bytes awaited next are the OK alone.
        sender.readAll();
        sender.write(SingleInstance::Encode(handOverWith({FileRequest::file(u"/late"_s)})));
        QTRY_COMPARE(sender.bytesAvailable(), 2);
        QCOMPARE(sender.readAll(), QByteArray("OK"));
        if (confirm)
            sender.write("GO");
        // disconnectFromServer() sends what is still to be written before it closes, so a GO
        // written just before it is not lost.
        sender.disconnectFromServer();
        if (confirm) {
            QTRY_COMPARE(received.size(), 1);
        } else {
            // The instance has seen the end of the connection: nothing comes of it.
            QTRY_VERIFY(first.findChildren<QLocalSocket*>().isEmpty());
            QCoreApplication::processEvents();
            QCOMPARE(received.size(), 0);
        }
    }

    void anEndingInstanceRefusesSoTheStartOpensItself() {
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        first.setAccepting(false);
        auto refused = startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(refused.get(), Outcome::Refused);
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 0);
        first.setAccepting(true); // Exit was cancelled
        auto later = startElsewhere(socketPath(), {FileRequest::file(u"/b"_s)});
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(later.get(), Outcome::HandedOver);
    }

    void aWaitingStartReturnsWhenToldOrWhenTheInstanceStops_data() {
        QTest::addColumn<bool>("instanceStops");
        QTest::newRow("its documents closed") << false;
        QTest::newRow("the instance stopped after closing all") << true;
    }
    void aWaitingStartReturnsWhenToldOrWhenTheInstanceStops() {
        QFETCH(bool, instanceStops);
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        auto waiting = waitElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(handOverOf(received, 0).wait);
        const quint64 waiter = received.at(0).at(1).value<quint64>();
        QVERIFY(waiter != 0);
        // Still waiting while the document is open.
        QTest::qWait(100);
        QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        if (instanceStops)
            first.close();
        else
            first.tellClosed(waiter);
        QTRY_COMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(waiting.get(), std::pair(Outcome::HandedOver, true));
    }

    void aWaitingStartWhoseInstanceDiesIsToldSo() {
        ScriptedInstance crashing(socketPath(), "OK");
        auto waiting = waitElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(waiting.get(), std::pair(Outcome::HandedOver, false));
    }

    // Whatever the order of starts and ends, one instance listens: one that started on its own
    // while another listened takes over once that one has gone.
    void anInstanceThatStartedDuringExitListensOnceTheOtherHasGone_data() {
        QTest::addColumn<bool>("exitGoesOn");
        QTest::newRow("Exit goes on: the first ends") << true;
        QTest::newRow("Exit cancelled: the first goes on") << false;
    }
    void anInstanceThatStartedDuringExitListensOnceTheOtherHasGone() {
        QFETCH(bool, exitGoesOn);
        SingleInstance first(socketPath());
        QSignalSpy toFirst(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        first.setAccepting(false); // Exit asks about the unsaved documents
        SingleInstance second(socketPath());
        QSignalSpy toSecond(&second, &SingleInstance::received);
        QSignalSpy secondListens(&second, &SingleInstance::listening);
        std::future<Outcome> duringExit = std::async(std::launch::async, [&] {
            return second.start(handOverWith({FileRequest::file(u"/s2"_s)}));
        });
        QTRY_COMPARE(duringExit.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(duringExit.get(), Outcome::Refused);
        second.standBy();
        if (exitGoesOn) {
            first.close();
            QTRY_COMPARE(secondListens.size(), 1);
        } else {
            first.setAccepting(true);
        }
        auto later = startElsewhere(socketPath(), {FileRequest::file(u"/s3"_s)});
        QSignalSpy& taker = exitGoesOn ? toSecond : toFirst;
        QTRY_COMPARE(taker.size(), 1);
        QCOMPARE(later.get(), Outcome::HandedOver);
        QCOMPARE(handOverOf(taker, 0).requests, FileRequests{FileRequest::file(u"/s3"_s)});
        QCOMPARE(toFirst.size() + toSecond.size(), 1);
        QCOMPARE(second.isListening(), exitGoesOn);
    }

    // The listening instance ends just as a start comes: the start's files are taken by one
    // of the two, and afterwards one listens.
    void theFirstEndingWhileASecondStartsLeavesOneListener() {
        for (int round = 0; round < 20; ++round) {
            QFile::remove(socketPath());
            SingleInstance first(socketPath());
            QSignalSpy toFirst(&first, &SingleInstance::received);
            QCOMPARE(first.start({}), Outcome::Listening);
            SingleInstance second(socketPath());
            QSignalSpy toSecond(&second, &SingleInstance::received);
            auto ending = std::async(std::launch::async, [&] { first.close(); });
            const Outcome o = second.start(handOverWith({FileRequest::file(u"/b"_s)}));
            ending.get();
            // Taken by the first, or opened here (Alone too, when the first was too slow to
            // answer on a loaded machine).
            if (o == Outcome::HandedOver)
                QTRY_COMPARE(toFirst.size(), 1);
            else
                QVERIFY2(o != Outcome::NoneRunning,
                         qPrintable(u"round %1: outcome %2"_s.arg(round).arg(int(o))));
            if (o != Outcome::Listening)
                second.standBy();
            QTRY_VERIFY(second.isListening());
            auto third = startElsewhere(socketPath(), {FileRequest::file(u"/c"_s)});
            QTRY_COMPARE(toSecond.size(), 1);
            QCOMPARE(third.get(), Outcome::HandedOver);
            QCOMPARE(toFirst.size(), o == Outcome::HandedOver ? 1 : 0);
        }
    }

    // An older start's message (version 2) is still taken; a later start's is answered with
    // the version this one reads, and nothing is opened.
    void handOversOfOtherVersions() {
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        auto send = [this](const QByteArray& message) {
            QLocalSocket s;
            s.connectToServer(socketPath());
            if (!s.waitForConnected(1000))
                return QByteArray("not connected");
            s.write(message);
            QByteArray answer;
            while (answer.size() < 7 && s.waitForReadyRead(2000))
                answer += s.readAll();
            if (answer == "READYOK")
                s.write("GO");
            s.waitForBytesWritten(1000);
            return answer;
        };
        const FileRequests old{FileRequest::file(u"/old"_s).at(3)};
        QCOMPARE(send(versionTwo(old)), QByteArray("READYOK"));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(handOverOf(received, 0).requests, old);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"of version 9, this one reads up to 3"_s));
        QByteArray later = SingleInstance::Encode(handOverWith({FileRequest::file(u"/new"_s)}));
        later[7] = '9';
        QCOMPARE(send(later), QByteArray("READYV3"));
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 1);
    }

    // The start says on standard error why it opens its files itself.
    void aStartRefusesClearlyWhereTheInstanceIsOfAnotherBuild_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("told");
        QTest::newRow("a later build") << QByteArray("V4")
                                       << u"reads hand-overs of version 4 only, and this one is "
                                          u"of version 3; starting on its own$"_s;
        QTest::newRow("an older build that hangs up")
            << QByteArray() << u"may be an older version .*; starting on its own$"_s;
    }
    void aStartRefusesClearlyWhereTheInstanceIsOfAnotherBuild() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, told);
        ScriptedInstance other(socketPath(), answer);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(told));
        auto start = startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(start.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(start.get(), Outcome::Alone);
    }

    // `quillet -` with an instance running: the hand-over goes at once, standard input after
    // it as it comes.
    void standardInputIsStreamedAfterTheHandOver_data() {
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<bool>("instanceEnds"); // after the first piece
        QTest::addColumn<int>("streamed");
        QTest::addColumn<QString>("error");
        QTest::newRow("to its end") << qsizetype(1000) << false
                                    << int(SingleInstance::Streamed::Whole) << QString();
        QTest::newRow("too large") << qsizetype(6) << false
                                   << int(SingleInstance::Streamed::Unreadable)
                                   << u"It is too large to open (more than 6 bytes)"_s;
        QTest::newRow("the instance ends on the way")
            << qsizetype(1000) << true << int(SingleInstance::Streamed::InstanceGone) << QString();
    }
    void standardInputIsStreamedAfterTheHandOver() {
        QFETCH(qsizetype, maxBytes);
        QFETCH(bool, instanceEnds);
        QFETCH(int, streamed);
        QFETCH(QString, error);
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QSignalSpy arrived(&first, &SingleInstance::textArrived);
        QSignalSpy ended(&first, &SingleInstance::textEnded);
        QCOMPARE(first.start({}), Outcome::Listening);
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        // Closed whatever happens, so that the start's read ends.
        const std::unique_ptr<int, void (*)(int*)> writeEnd(&pipeFds[1], [](int* fd) {
            if (*fd >= 0)
                ::close(*fd);
        });
        const FileRequests requests{FileRequest::file(u"/a"_s), FileRequest::text(u"-"_s)};
        auto start = streamElsewhere(socketPath(), requests, 1, pipeFds[0], maxBytes);
        // Handed over before any of the text has come.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(handOverOf(received, 0).requests, requests);
        QCOMPARE(handOverOf(received, 0).streamed, 1);
        const quint64 connection = received.at(0).at(1).value<quint64>();
        QVERIFY(connection != 0);
        QVERIFY(::write(pipeFds[1], "one\n", 4) == 4);
        QTRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived.at(0).at(1).toByteArray(), QByteArray("one\n"));
        if (instanceEnds)
            first.close();
        QVERIFY(::write(pipeFds[1], "two\n", 4) == 4);
        ::close(std::exchange(pipeFds[1], -1));
        QTRY_COMPARE(start.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        const Streaming s = start.get();
        QCOMPARE(s.outcome, Outcome::HandedOver);
        QCOMPARE(int(s.streamed), streamed);
        if (instanceEnds) {
            QCOMPARE(s.sent, QByteArray("one\ntwo\n")); // for the start to open it itself
            return;
        }
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<quint64>(), connection);
        QCOMPARE(ended.at(0).at(1).toString(), error);
        QByteArray all;
        for (const QList<QVariant>& piece : arrived)
            all += piece.at(1).toByteArray();
        QCOMPARE(all, error.isEmpty() ? QByteArray("one\ntwo\n") : QByteArray("one\n"));
    }

    // Twenty launches at once (a file manager opening twenty files): every one is handed over,
    // none gives up or warns.
    void manyStartsAtOnceAreAllTaken() {
        QTest::failOnWarning(QRegularExpression(u"."_s));
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        std::vector<std::future<Outcome>> starts;
        for (int i = 0; i < 20; ++i)
            starts.push_back(startElsewhere(socketPath(), {FileRequest::file(u"/f%1"_s.arg(i))}));
        QTRY_COMPARE(received.size(), 20);
        // The hand-overs may arrive in another order than they were started. Twenty different
        // names among twenty arrivals show that none is missing or doubled.
        std::set<QString> names;
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(starts[size_t(i)].get(), Outcome::HandedOver);
            names.insert(handOverOf(received, i).requests.at(0).shownName());
        }
        QCOMPARE(names.size(), size_t(20));
    }

    // The start that handed over shows no window: the instance ends its startup notification
    // with the X11 "remove" message, cut into client messages of 20 bytes.
    void theStartupIdIsHandedAndItsRemoveMessageQuoted_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("plain") << QByteArray("launcher-12_TIME34")
                               << QByteArray("remove: ID=\"launcher-12_TIME34\"");
        QTest::newRow("quotes and backslashes")
            << QByteArray("a\"b\\c d") << QByteArray("remove: ID=\"a\\\"b\\\\c d\"");
    }
    void theStartupIdIsHandedAndItsRemoveMessageQuoted() {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, message);
        const QList<QByteArray> pieces = StartupRemoveMessages(id);
        // Rounds up to whole pieces. The plain message has 31 bytes, 32 with its NUL, and (31 + 1
        // + 19) / 20 gives 2 pieces of 20. The bytes after the NUL in the last piece are not
        // compared.
        QCOMPARE(pieces.size(), (message.size() + 1 + 19) / 20); // with its NUL
        for (const QByteArray& p : pieces)
            QCOMPARE(p.size(), 20);
        QCOMPARE(pieces.join().left(message.size() + 1), message + '\0');

        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        auto second = std::async(std::launch::async, [path = socketPath(), id] {
            SingleInstance other(path);
            HandOver h;
            h.startupId = id;
            h.activationToken = "token";
            return other.start(h);
        });
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(second.get(), Outcome::HandedOver);
        QCOMPARE(handOverOf(received, 0).startupId, id);
        QCOMPARE(handOverOf(received, 0).activationToken, QByteArray("token"));
    }

    void malformedMessagesAreIgnored_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("hangUp"); // the sender leaves before the end
        QTest::addColumn<QString>("logged");
        QByteArray valid = SingleInstance::Encode(handOverWith({FileRequest::file(u"/x"_s)}));
        // An empty hand-over encodes everything that comes before the first request, so its size
        // is the offset of that request's first byte, which holds its kind.
        const qsizetype firstRequest = SingleInstance::Encode(HandOver{}).size();
        QTest::newRow("not a hand-over")
            << QByteArray("GET / HTTP/1.0\r\n\r\n") << false << u"does not start as a hand-over"_s;
        QTest::newRow("oversized")
            << header(quint64(SingleInstance::MaxMessage())) << false << u"too large"_s;
        // Adding the 16 header bytes to this length would wrap round to 15, so the row shows that
        // the limit holds for the largest number too.
        QTest::newRow("length beyond any") << header(~quint64(0)) << false << u"too large"_s;
        QTest::newRow("cut short") << valid.left(valid.size() - 2) << true << u"cut short"_s;
        // The length is right, so the message is read in full, but a count of requests made of FF
        // bytes is far too high.
        QByteArray garbage = header(16) + QByteArray(16, '\xff');
        QTest::newRow("garbled") << garbage << false << u"too many requests"_s;
        QByteArray truncatedString = SingleInstance::Encode(HandOver{});
        truncatedString[truncatedString.size() - 1] = 1; // one request, no fields
        QTest::newRow("fields missing") << truncatedString << false << u"cut short or garbled"_s;
        // A relative path would be looked up from the receiving process's current folder, which
        // need not be the sender's, so it is not accepted.
        QTest::newRow("relative path")
            << SingleInstance::Encode(handOverWith({FileRequest::file(u"etc/passwd"_s)})) << false
            << u"absolute path"_s;
        QByteArray kind = valid;
        kind[firstRequest] = 7;
        QTest::newRow("unknown kind") << kind << false << u"no known kind"_s;
        QByteArray trailing = valid + "junk";
        // The length is raised by the 4 bytes of "junk" so that they belong to the message; with
        // the old length the message would end before them.
        qToBigEndian(quint64(trailing.size() - 16), trailing.data() + 8);
        QTest::newRow("trailing bytes") << trailing << false << u"after its last request"_s;
    }

    void malformedMessagesAreIgnored() {
        QFETCH(QByteArray, message);
        QFETCH(bool, hangUp);
        QFETCH(QString, logged);
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        // Has to be set before the message is sent. It also makes the test fail if this warning
        // never comes, so each row proves its own reason for the refusal.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Ignored a message .*"_s + logged));
        QLocalSocket bad;
        bad.connectToServer(socketPath());
        QVERIFY(bad.waitForConnected(1000));
        bad.write(message);
        bad.flush();
        // A message cut short looks like one still on its way until the sender leaves, so that row
        // hangs up itself. In the other rows the instance has to end the connection.
        if (hangUp)
            bad.disconnectFromServer();
        else // the instance hangs up on it
            QTRY_COMPARE(bad.state(), QLocalSocket::UnconnectedState);
        // It still takes the next good one, and took nothing from the bad one.
        auto second = startElsewhere(socketPath(), {FileRequest::file(u"/good"_s)});
        // A count of exactly 1 covers both halves: the good message arrived and the bad one added
        // nothing.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(second.get(), Outcome::HandedOver);
        QCOMPARE(handOverOf(received, 0).requests, FileRequests{FileRequest::file(u"/good"_s)});
    }
};

QUILLET_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

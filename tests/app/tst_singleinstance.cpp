/*
 * Runs SingleInstance against itself, against bare sockets and against hand-made messages, and
 * checks who listens, who hands over and what is refused. A hand-over goes in four steps:
 * greeting, encoded message, OK, GO; `received` is emitted only after the GO. The other side
 * usually runs on a std::async thread, so the test thread normally has to run events, through the
 * QTRY macros, before it calls get() on the future. The tests share one socket path, which init()
 * clears before each of them.
 */
#include "app/SingleInstance.h"
#include "app/StartupNotification.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QLocalSocket>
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

// Lets a QVariant hold a HandOver, which QSignalSpy needs to record the signal's argument and
// handOverOf() to read it back.
Q_DECLARE_METATYPE(HandOver)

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

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QString socketPath() const { return QDir::homePath() + u"/quillet-test.socket"_s; }

private slots:
    void initTestCase() { qRegisterMetaType<QLocalSocket*>(); }
    // Runs before each test and each data row, so that a socket file left by the one before cannot
    // be taken for a running instance.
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
        // The length is given because the text holds a NUL, where a plain C string would end. It
        // counts 10 for "any bytes ", 4 for the escapes and 1 for the literal's own closing NUL,
        // which is sent too.
        in.bytes = QByteArray("any bytes \0\xff\r\n", 15);
        // One request of each sort: a file with line and column, text, a refusal, and a name whose
        // byte E9 is not valid UTF-8 and must arrive unchanged.
        const FileRequests handed{FileRequest::file(u"/tmp/\u00e9t\u00e9 1.txt"_s).at(12, 5), in,
                                  FileRequest::refused(u"-"_s, u"It is too large"_s),
                                  FileRequest::file(FileName::fromBytes("/tmp/caf\xe9"))};
        auto second = startElsewhere(socketPath(), handed);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(second.get(), Outcome::HandedOver);
        QCOMPARE(handOverOf(received, 0).requests, handed);
        QVERIFY(!received.at(0).at(1).value<QLocalSocket*>()); // nobody waits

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

    void twoStartsAtOnceMakeOneInstance() {
        // Each start that ends up listening answers the other one for a while.
        auto start = [this] {
            return std::async(std::launch::async, [path = socketPath()] {
                SingleInstance one(path);
                QEventLoop loop;
                // A hand-over ends the loop early; the 3-second timer below ends it if none comes,
                // so the test cannot hang.
                QObject::connect(&one, &SingleInstance::received, &loop, &QEventLoop::quit);
                const Outcome o = one.start(handOverWith({FileRequest::file(u"/a"_s)}));
                if (o == Outcome::Listening) {
                    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
                    loop.exec();
                }
                return o;
            });
        };
        for (int round = 0; round < 5; ++round) {
            auto a = start(), b = start();
            // A set drops duplicates, so two starts that both listen, or both hand over, leave one
            // element and fail the comparison. Blocking in get() is fine here because each start
            // runs its own loop on its own thread.
            const std::set<Outcome> outcomes{a.get(), b.get()};
            QCOMPARE(outcomes, (std::set<Outcome>{Outcome::HandedOver, Outcome::Listening}));
        }
    }

    void anInstanceThatDoesNotAnswerIsLeftAlone() {
        RawSocket hung(socketPath(), true);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"did not answer; starting another$"_s));
        QElapsedTimer clock;
        clock.start();
        SingleInstance second(socketPath());
        // The start gives up after its 300 ms and goes on alone. The check on the clock below
        // shows that this limit is used and not a wait of 2 seconds or more.
        QCOMPARE(second.start(handOverWith({FileRequest::file(u"/a"_s)}), 300), Outcome::Alone);
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(QFile::exists(socketPath())); // the running one's socket is not taken
    }

    void aBusyInstanceDoesNotOpenTheFilesLater() {
        SingleInstance first(socketPath());
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.start({}), Outcome::Listening);
        // This thread is busy (it runs no events) while the second start waits for an answer.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"did not answer"_s));
        // get() is called straight away on purpose: it blocks this thread, so `first` cannot
        // answer. The connection still succeeds, because the system queues it for the listening
        // socket.
        QCOMPARE(startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)}, 300).get(),
                 Outcome::Alone);
        // Back to its events, the first one finds the connection but no files in it.
        QTest::qWait(300);
        QCOMPARE(received.size(), 0);
        auto next = startElsewhere(socketPath(), {FileRequest::file(u"/b"_s)});
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(next.get(), Outcome::HandedOver);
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
        bool ending = true;
        // The lambda holds `ending` by reference, so changing the variable later changes the
        // answer without another call to setAccepting().
        first.setAccepting([&] { return !ending; });
        QCOMPARE(first.start({}), Outcome::Listening);
        auto refused = startElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(refused.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        // Refused differs from Alone: the instance did answer, only with a no, so the start does
        // not wait for its time to run out.
        QCOMPARE(refused.get(), Outcome::Refused);
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 0);
        ending = false; // Exit was cancelled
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
        auto* waiter = received.at(0).at(1).value<QLocalSocket*>();
        QVERIFY(waiter);
        // Still waiting while the document is open.
        QTest::qWait(100);
        QCOMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        // Both ways have to look the same to the waiting start: an orderly close() counts as "all
        // closed" just as TellClosed() does.
        if (instanceStops)
            first.close();
        else
            SingleInstance::TellClosed(waiter);
        QTRY_COMPARE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        QCOMPARE(waiting.get(), std::pair(Outcome::HandedOver, true));
    }

    void aWaitingStartWhoseInstanceDiesIsToldSo() {
        auto first = std::make_unique<SingleInstance>(socketPath());
        QSignalSpy received(first.get(), &SingleInstance::received);
        QCOMPARE(first->start({}), Outcome::Listening);
        auto waiting = waitElsewhere(socketPath(), {FileRequest::file(u"/a"_s)});
        QTRY_COMPARE(received.size(), 1);
        // abort() cuts the connection without a closing word, so waitUntilClosed() gives false,
        // while the hand-over before it still counts as HandedOver.
        received.at(0).at(1).value<QLocalSocket*>()->abort(); // as a crash ends it
        QCOMPARE(waiting.get(), std::pair(Outcome::HandedOver, false));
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

// How often the recovery journal is flushed to the disk while the user types: at most one
// fdatasync a second per document, and none of the typing left unflushed for longer than that.
// The typing runs in a child process that strace watches; where strace cannot trace, SKIP.
#include "files/DocumentJournal.h"
#include "support/AppFixture.h"
#include "support/IsolatedHome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using Recovery::DocumentJournal;

namespace {

const char* const ChildTypes = "QUILLET_SYNC_CHILD";
constexpr int TypingMs = 3500;
constexpr int KeyEveryMs = 25;

QString strace() {
    return QStandardPaths::findExecutable(u"strace"_s);
}

} // namespace

class TestJournalSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (strace().isEmpty())
            QSKIP("strace is not installed");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(strace(), {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s,
                               u"trace=fdatasync"_s, u"true"_s});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP(qPrintable(u"strace cannot trace here: "_s +
                             QString::fromLocal8Bit(probe.readAll()).trimmed()));
    }

    // Keys typed steadily for a few seconds: the journal's fdatasync calls come at least a
    // second apart, yet keep coming while the typing goes on, and one follows the last key.
    void atMostOneSyncASecond() {
        QTemporaryDir dir;
        const QString log = dir.filePath(u"syncs.log"_s);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildTypes), u"1"_s);
        // In a sanitizer build: LeakSanitizer cannot run in a traced process, and says so by
        // failing the child at its exit.
        env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // -y names each call's file, -ttt gives its time in seconds since the epoch.
        child.start(strace(), {u"-f"_s, u"-qq"_s, u"-y"_s, u"-ttt"_s, u"-e"_s,
                               u"trace=fdatasync"_s, u"-o"_s, log, u"--"_s,
                               QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out));
        static const QRegularExpression firstKey(u"first-key (\\d+)"_s), lastKey(u"last-key (\\d+)"_s);
        const QRegularExpressionMatch first = firstKey.match(out), last = lastKey.match(out);
        QVERIFY2(first.hasMatch() && last.hasMatch(), qPrintable(out));
        const double typingFrom = first.captured(1).toDouble() / 1000,
                     typingTo = last.captured(1).toDouble() / 1000;

        // "<pid> <seconds>.<micro> fdatasync(<fd></path/journal-....journal>) = 0"
        static const QRegularExpression call(
            u"^\\d+\\s+(\\d+\\.\\d+) fdatasync\\(\\d+<([^>]*)>\\) = 0"_s);
        QList<double> syncs;
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString calls = QString::fromLocal8Bit(file.readAll());
        for (const QString& line : calls.split(u'\n')) {
            const QRegularExpressionMatch m = call.match(line);
            if (m.hasMatch() && m.captured(2).contains(u"/journal-"_s))
                syncs << m.captured(1).toDouble();
        }
        const QString seen = calls + u"typing from "_s + QString::number(typingFrom, 'f', 6) +
                             u" to "_s + QString::number(typingTo, 'f', 6);
        const int seconds = TypingMs / DocumentJournal::SyncIntervalMs;
        QVERIFY2(syncs.size() >= seconds, qPrintable(seen));
        // Never closer than the interval: measured from the end of the sync before, so only the
        // clocks' grain is allowed for.
        for (qsizetype i = 1; i < syncs.size(); ++i)
            QVERIFY2(syncs[i] - syncs[i - 1] >= DocumentJournal::SyncIntervalMs / 1000.0 - 0.005,
                     qPrintable(seen));
        // While the typing goes on, no stretch of it stays unflushed much longer than that (the
        // slack is for a machine busy with other work).
        QVERIFY2(syncs.first() <= typingFrom + 1.0, qPrintable(seen));
        for (qsizetype i = 1; i < syncs.size(); ++i)
            if (syncs[i - 1] < typingTo)
                QVERIFY2(syncs[i] - syncs[i - 1] <= DocumentJournal::SyncIntervalMs / 1000.0 + 1.0,
                         qPrintable(seen));
        QVERIFY2(syncs.last() >= typingTo, qPrintable(seen));
        QVERIFY2(syncs.last() <= typingTo + DocumentJournal::SyncIntervalMs / 1000.0 + 1.0,
                 qPrintable(seen));
    }
};

// In the child: types a key every few milliseconds for a few seconds, then waits until the
// journal has written everything.
class TypingChild : public QObject {
    Q_OBJECT

private slots:
    void type() {
        AppFixture app;
        DocumentJournal* journal = app.doc(1)->findChild<DocumentJournal*>();
        QVERIFY(journal);
        QSignalSpy written(journal, &DocumentJournal::written);
        QElapsedTimer typing;
        QEventLoop loop;
        QTimer keys;
        qint64 firstKey = 0, lastKey = 0;
        connect(&keys, &QTimer::timeout, &loop, [&] {
            if (typing.elapsed() >= TypingMs) {
                loop.quit();
                return;
            }
            QTest::keyClick(app.text(1), Qt::Key_A);
            lastKey = QDateTime::currentMSecsSinceEpoch();
            if (firstKey == 0)
                firstKey = lastKey;
        });
        typing.start();
        keys.start(KeyEveryMs);
        loop.exec();
        keys.stop();
        // Done once no write has come for longer than the interval: the last one is then over.
        while (written.wait(DocumentJournal::SyncIntervalMs + 500)) {
        }
        QVERIFY(written.size() > 0);
        QVERIFY(journal->error().isEmpty());
        std::printf("first-key %lld\nlast-key %lld\n", static_cast<long long>(firstKey),
                    static_cast<long long>(lastKey));
        std::fflush(stdout);
    }
};

int main(int argc, char** argv) {
    const bool child = qEnvironmentVariableIsSet(ChildTypes);
    std::optional<IsolatedHome> home; // the child shares its parent's
    if (!child)
        home.emplace();
    QApplication app(argc, argv);
    if (child) {
        TypingChild c;
        return QTest::qExec(&c, argc, argv);
    }
    TestJournalSync t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_journalsync.moc"

#include "cipher/CipherCommands.h"
#include "cipher/KeyCipher.h"
#include "editing/FindCommands.h"
#include "editing/UnWebPagify.h"
#include "files/FileCommands.h"
#include "platform/AnsiCodePage.h"
#include "platform/Progress.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

using namespace Qt::StringLiterals;
using namespace Module1;

// Long work off the event thread: the progress dialog, its Cancel, and what a cancel leaves.
class TestLongWork : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // A job that would run forever stops when Cancel comes, and gives nothing. The dialog is
    // asked for only after half a second; the event thread kept running timers meanwhile.
    void cancelStopsTheJob() {
        ScriptedDialogs dialogs;
        int ticks = 0;
        QTimer other;
        connect(&other, &QTimer::timeout, this, [&] { ++ticks; });
        other.start(5);
        QTimer::singleShot(120, this, [&] { dialogs.cancelProgress(); });
        QElapsedTimer clock;
        clock.start();
        const std::optional<int> r = Platform::RunWithProgress<int>(
            dialogs, nullptr, u"Working"_s, [](Platform::ProgressSink& sink) {
                for (qint64 i = 0; sink.report(i, 1000); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return 1;
            });
        QVERIFY(!r);
        QVERIFY(clock.elapsed() >= 500);
        QCOMPARE(dialogs.progressLabels(), QStringList{u"Working"_s});
        QCOMPARE(dialogs.progressUpdates(), 1);
        QVERIFY(ticks > 5);
    }

    void quickJobShowsNoDialog() {
        ScriptedDialogs dialogs;
        const std::optional<QString> r = Platform::RunWithProgress<QString>(
            dialogs, nullptr, u"Quick"_s, [](Platform::ProgressSink&) { return u"done"_s; });
        QCOMPARE(r, u"done"_s);
        QVERIFY(dialogs.progressLabels().isEmpty());
    }

    // A job that runs out of memory changes nothing and says so, rather than ending the program.
    void jobOutOfMemoryIsTold() {
        ScriptedDialogs dialogs;
        dialogs.expectMessage();
        const std::optional<int> r = Platform::RunWithProgress<int>(
            dialogs, nullptr, u"Big"_s,
            [](Platform::ProgressSink&) -> int { throw std::bad_alloc(); });
        QVERIFY(!r);
        QCOMPARE(dialogs.messages(), QStringList{u"There is not enough memory for this."_s});
    }

    // The cipher commands work in steps of whole key cycles: a text of several steps gives
    // what the cipher gives for the whole text, and comes back.
    void cipherInStepsIsTheWholeCipher_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        QTest::newRow("hex, six digits") << true << u"A1b"_s << 3'000'001;
        QTest::newRow("hex, seven digits") << true << u"xyz\u00e9"_s << 2'500'000;
        QTest::newRow("binary") << false << u"k"_s << 1'200'003;
    }
    void cipherInStepsIsTheWholeCipher() {
        QFETCH(bool, hex);
        QFETCH(QString, key);
        QFETCH(int, length);
        QString plain(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            plain[i] = QChar(u"ab\u00e9\r\n \u20ac"[i % 7]);
        const std::string codes = *Platform::TextToCodes(plain);
        const std::string keyCodes = *Platform::TextToCodes(key);
        const std::string whole = hex ? KeyCipher::EncryptHex(codes, keyCodes)
                                      : KeyCipher::EncryptBinary(codes, keyCodes);

        AppFixture app;
        app.text(1)->SetText(plain);
        app.dialogs.expectInput(key);
        app.run(hex ? "mnuEncryptHex" : "mnuEncryptBinary");
        QVERIFY(app.text(1)->Text() == QString::fromLatin1(whole.data(), qsizetype(whole.size())));
        app.dialogs.expectInput(key);
        app.run(hex ? "mnuDecryptHex" : "mnuDecryptBinary");
        QVERIFY(app.text(1)->Text() == plain);
    }

    // Cancel leaves the document as it was: text, selection, the undo snapshot, the search.
    void cancelLeavesTheDocument_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("Find Next") << u"mnuFindNext"_s;
        QTest::newRow("UnWebPagify") << u"mnuUnWebPagify"_s;
        QTest::newRow("Encrypt (Hex)") << u"mnuEncryptHex"_s;
        QTest::newRow("Decrypt (Binary)") << u"mnuDecryptBinary"_s;
    }
    void cancelLeavesTheDocument() {
        QFETCH(QString, command);
        AppFixture app;
        app.dialogs.setProgressDelayMs(0);
        // Long enough for several steps of every command; the needle is not in it.
        const QString text = u"  0110 1001 0011\r\n"_s.repeated(1'100'000);
        app.text(1)->SetText(text);
        app.text(1)->SetSelStart(5);
        app.text(1)->SetSelLength(3);
        UndoText[1] = u"older"_s;
        UndoGuard = false;
        // What an Undo of Open would give back, and what Redo would: kept as they were too.
        const FileTie opened{u"was.txt"_s, FileName::fromPath(dir.filePath(u"was.txt"_s)),
                             TextFile::Encoding::Windows1252, TextFile::LineEnds::Lf,
                             FileIdentity::Absent()};
        app.doc(1)->UndoTie = opened;
        app.doc(1)->Redo = RedoStep{u"redone"_s, 1, 2, opened};
        FindText = u"needle"_s;
        FindPos = 0;
        if (command.contains(u"crypt"_s))
            app.dialogs.expectInput(u"key"_s);
        app.dialogs.cancelProgress();
        app.run(command.toLatin1().constData());
        QCOMPARE(app.dialogs.progressLabels().size(), 1);
        QVERIFY(app.text(1)->Text() == text);
        QCOMPARE(app.text(1)->SelStart(), 5);
        QCOMPARE(app.text(1)->SelLength(), 3);
        QCOMPARE(UndoText[1], u"older"_s);
        QVERIFY(!UndoGuard);
        QVERIFY(app.doc(1)->UndoTie == opened);
        QVERIFY(app.doc(1)->Redo && app.doc(1)->Redo->text == u"redone"_s &&
                app.doc(1)->Redo->tie == opened);
        QCOMPARE(FindPos, 0);
        QVERIFY(app.dialogs.messages().isEmpty()); // no "Cannot Find" either
    }

    // A cancelled Save leaves the old file byte for byte, and the document marked as changed.
    void cancelledSaveKeepsTheFile() {
        const QString file = dir.filePath(u"kept.txt"_s);
        QVERIFY(TestFiles::write(file, "old bytes\r\n"));
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetText(u"new line\r\n"_s.repeated(2'000'000));
        QVERIFY(Modified[1]);
        app.dialogs.setProgressDelayMs(0);
        app.dialogs.cancelProgress();
        app.run("mnuSave");
        QCOMPARE(app.dialogs.progressLabels(), QStringList{u"Saving \"kept.txt\"\u2026"_s});
        QCOMPARE(TestFiles::read(file), QByteArray("old bytes\r\n"));
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*kept.txt"_s);
        QVERIFY(app.dialogs.messages().isEmpty());
    }

    // A cancelled Open leaves the document exactly as it was, whatever was read by then.
    void cancelledOpenChangesNothing() {
        const QString file = dir.filePath(u"big.txt"_s);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray line = QByteArray(80, 'x') + "\r\n";
            QByteArray chunk;
            for (int i = 0; i < 12800; ++i)
                chunk += line;
            for (int i = 0; i < 240; ++i) // about 250 MB: reading it takes far longer than a tick
                QVERIFY(f.write(chunk) == chunk.size());
        }
        AppFixture app;
        app.dialogs.setProgressDelayMs(0);
        QTest::keyClicks(app.text(1), u"before"_s);
        app.dialogs.expectMessage(Platform::MessageAnswer::No);
        app.dialogs.expectFile(file);
        // Cancel at the dialog's first look, while the read goes on: a Cancel left for a timer
        // came after the whole read on a fast machine, where 250 MB take less than a tick.
        app.dialogs.cancelProgress();
        QElapsedTimer clock;
        clock.start();
        app.run("mnuOpen");
        QVERIFY2(clock.elapsed() < 2000, "Cancel was not heard at once");
        QCOMPARE(app.dialogs.progressLabels(), QStringList{u"Opening \"big.txt\"\u2026"_s});
        QCOMPARE(app.text(1)->Text(), u"before"_s);
        QCOMPARE(app.doc(1)->windowTitle(), u"*Document 1"_s);
        QVERIFY(Modified[1]);
        QVERIFY(DocFilePath[1].isEmpty() && DocFileTitle[1].isEmpty());
        QCOMPARE(app.dialogs.messages().size(), 1); // the save question only
        QFile::remove(file);
    }
};

QUILLET_TEST_MAIN(TestLongWork)
#include "tst_longwork.moc"

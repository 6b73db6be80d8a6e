#include "platform/CheckValue.h"
#include "files/AsideFolder.h"
#include "files/DocumentJournal.h"
#include "files/InPlaceBackup.h"
#include "files/JournalWriter.h"
#include "files/Recovery.h"
#include "files/RecoveryFolder.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QLabel>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;
using Recovery::DocumentJournal;

namespace {

const QString Prompt = u"This Document has been changed.  Do you wish to save?"_s;

DocumentJournal* journalOf(Form1* form) {
    return form->findChild<DocumentJournal*>(QString(), Qt::FindDirectChildrenOnly);
}

std::optional<Journal::Entry> readJournal(const QString& path) {
    QString error;
    return Journal::Decode(TestFiles::read(path), &error);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList instanceFolders() {
    return QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs);
}

// What an instance that crashed leaves: its folder with a lock file that nobody holds.
QString makeDeadFolder(const QString& name) {
    const QString folder = Recovery::RootFolder() + u"/instance-"_s + name;
    QDir().mkpath(folder);
    TestFiles::write(folder + u"/lock"_s, {});
    return folder;
}

void writeJournal(const QString& path, const Journal::Entry& e) {
    std::atomic_bool cancel{false};
    QVERIFY(Journal::WriteFile(path, e, cancel).ok);
}

Journal::Entry entry(const QString& text, short slot, const QString& file = {},
                     TextFile::Encoding encoding = TextFile::Encoding::Utf8,
                     TextFile::LineEnds lineEnds = TextFile::LineEnds::CrLf) {
    Journal::Entry e;
    e.text = text;
    e.slot = slot;
    e.filePath = FileName::fromPath(file);
    e.fileTitle = file.isEmpty() ? QString() : QFileInfo(file).fileName();
    e.encoding = encoding;
    e.lineEnds = lineEnds;
    return e;
}

// The backup an in-place save of `target` makes of its old bytes.
QByteArray backupOf(const QString& target, const QByteArray& old, qint64 mtimeNs = 0) {
    return InPlaceBackup::Header(FileName::fromPath(target)) + old +
           InPlaceBackup::Trailer(old.size(), CheckValue::of(old), mtimeNs);
}

qint64 mtimeNsOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// What happens to a recovered document's file between the crash and the next start.
enum class After { Nothing, OtherProgram, OwnUnfinishedSave };

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir files;

public:

private slots:
    void cleanup() {
        // Whatever a test left behind must not be offered to the next one.
        for (const QString& name : instanceFolders())
            if (!Recovery::IsHeld(Recovery::RootFolder() + u'/' + name))
                QDir(Recovery::RootFolder() + u'/' + name).removeRecursively();
    }

    // Each keystroke reaches the journal as soon as the write before it has ended, private,
    // holding the exact text and the document's file: a kill loses only the typing of the moment.
    void keysReachTheJournalAtOnce() {
        AppFixture app;
        DocumentJournal* journal = journalOf(app.doc(1));
        QSignalSpy written(journal, &DocumentJournal::written);
        for (const QString& key : {u"a"_s, u"b"_s, u"\r\n"_s, u"c"_s}) {
            if (key == u"\r\n")
                QTest::keyClick(app.text(1), Qt::Key_Return);
            else
                QTest::keyClicks(app.text(1), key);
            QVERIFY(written.wait(2000));
            QCOMPARE(written.last().first().toBool(), true);
            const auto e = readJournal(journal->path());
            QVERIFY(e);
            QCOMPARE(e->text.toString(), app.text(1)->Text());
        }
        const auto e = readJournal(journal->path());
        QCOMPARE(e->slot, short(1));
        QVERIFY(e->filePath.isEmpty());
        QCOMPARE(e->view.selStart, app.text(1)->SelStart());
        QCOMPARE(modeOf(journal->path()), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(journal->path()).path()), mode_t(0700));
        QCOMPARE(modeOf(Recovery::RootFolder()), mode_t(0700));
        QVERIFY(journal->path().startsWith(Recovery::InstanceFolder() + u'/'));
    }

    // The text is written once; then each write appends what changed, not the text again, until
    // the appended records outgrow the text, when a new base replaces them.
    void editsAreAppendedThenCompacted() {
        AppFixture app;
        const QString big = QString(200 * 1024, u'x') + u"\r\n"_s;
        app.text(1)->SetText(big);
        DocumentJournal* journal = journalOf(app.doc(1));
        QVERIFY(journal->flush());
        const qint64 base = QFileInfo(journal->path()).size();
        QVERIFY(base > big.size());
        QSignalSpy written(journal, &DocumentJournal::written);
        for (int i = 0; i < 20; ++i) {
            const qint64 before = journal->bytesWritten();
            app.text(1)->SetSelStart(i * 1000);
            QTest::keyClicks(app.text(1), u"y"_s);
            QVERIFY(written.wait(2000));
            QVERIFY2(journal->bytesWritten() - before < 200,
                     qPrintable(QString::number(journal->bytesWritten() - before)));
        }
        QVERIFY(QFileInfo(journal->path()).size() < base + 20 * 200);
        QCOMPARE(readJournal(journal->path())->text.toString(), app.text(1)->Text());

        // Large edits: the records grow past the base, and the next write starts anew.
        const QString chunk(60 * 1024, u'z');
        for (int i = 0; i < 4; ++i) {
            app.text(1)->replaceRange(0, 0, chunk);
            QVERIFY(journal->flush());
            QCOMPARE(readJournal(journal->path())->text.toString(), app.text(1)->Text());
        }
        const qint64 compacted = QFileInfo(journal->path()).size();
        QVERIFY2(compacted < app.text(1)->length() + 1000 && compacted > app.text(1)->length(),
                 qPrintable(QString::number(compacted)));
    }

    // A journal that cannot be written says why, for the status bar, until a write succeeds.
    void unwritableJournalIsTold() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"kept"_s);
        DocumentJournal* journal = journalOf(app.doc(1));
        QVERIFY(journal->flush());
        QVERIFY(journal->error().isEmpty());
        // A folder where the journal was: every write to it fails, as root too.
        const QString path = journal->path();
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        QSignalSpy changed(journal, &DocumentJournal::errorChanged);
        QTest::keyClicks(app.text(1), u"!"_s);
        QVERIFY(changed.wait(2000));
        QVERIFY2(journal->error() == u"Is a directory"_s, qPrintable(journal->error()));
        const QLabel* field = app.main.findChild<QLabel*>(u"statusProtection"_s);
        QVERIFY(field);
        QTRY_COMPARE(field->text(), u"Not protected against a crash: Is a directory"_s);
        QVERIFY(field->isVisible());
        // The retry after the folder is gone starts a new base.
        QVERIFY(QDir().rmdir(path));
        QVERIFY(changed.wait(DocumentJournal::RetryMs + 3000));
        QVERIFY(journal->error().isEmpty());
        QCOMPARE(readJournal(path)->text.toString(), u"kept!"_s);
        QTRY_VERIFY(!field->isVisible());
    }

    // The state folder removed while the editor runs is made again at the next journal write,
    // which puts the whole text there. While it cannot be made (a file where it was), the status
    // field names the folder; once it can, the journal is written again without a keystroke.
    void removedStateFolderIsMadeAgain() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"kept"_s);
        DocumentJournal* journal = journalOf(app.doc(1));
        QVERIFY(journal->flush());
        const QString state = qEnvironmentVariable("XDG_STATE_HOME") + u"/quillet"_s;
        const QString before = journal->path();
        QVERIFY(before.startsWith(state + u"/recovery/instance-"_s));
        QVERIFY(QDir(state).removeRecursively());
        QSignalSpy written(journal, &DocumentJournal::written);
        QTest::keyClicks(app.text(1), u" safe"_s);
        QTRY_VERIFY(!written.isEmpty() && written.last().first().toBool());
        QVERIFY(journal->error().isEmpty());
        QVERIFY2(journal->path() != before, qPrintable(journal->path()));
        QCOMPARE(QFileInfo(journal->path()).path(), Recovery::InstanceFolder());
        QVERIFY(Recovery::InstanceFolder().startsWith(state + u"/recovery/instance-"_s));
        QCOMPARE(readJournal(journal->path())->text.toString(), u"kept safe"_s);
        QCOMPARE(modeOf(journal->path()), mode_t(0600));
        QCOMPARE(modeOf(Recovery::InstanceFolder()), mode_t(0700));
        QCOMPARE(modeOf(Recovery::RootFolder()), mode_t(0700));

        // A file where the state folder was: nothing can be made below it.
        QVERIFY(QDir(state).removeRecursively());
        QVERIFY(TestFiles::write(state, "not a folder"));
        QSignalSpy changed(journal, &DocumentJournal::errorChanged);
        QTest::keyClicks(app.text(1), u"!"_s);
        QVERIFY(changed.wait(3000));
        const QString told =
            u"Cannot make the folder \"%1/recovery\": Not a directory"_s.arg(state);
        QCOMPARE(journal->error(), told);
        const QLabel* field = app.main.findChild<QLabel*>(u"statusProtection"_s);
        QTRY_COMPARE(field->text(), u"Not protected against a crash: "_s + told);
        QVERIFY(field->isVisible());
        QVERIFY(QFile::remove(state));
        QVERIFY(changed.wait(DocumentJournal::RetryMs + 3000));
        QVERIFY(journal->error().isEmpty());
        QCOMPARE(readJournal(journal->path())->text.toString(), u"kept safe!"_s);
        QTRY_VERIFY(!field->isVisible());
    }

    // A document with unsaved changes that nobody types into has its journal written again,
    // whole, as soon as the state folder is removed: it does not wait for the next keystroke.
    void removedStateFolderIsMadeAgainForIdleDocuments() {
        AppFixture app;
        Recovery::OfferRecovery(app.main);
        QTest::keyClicks(app.text(1), u"idle"_s);
        app.run("mnuNew");
        QTest::keyClicks(app.text(2), u"also idle"_s);
        QVERIFY(journalOf(app.doc(1))->flush() && journalOf(app.doc(2))->flush());
        const QString before = Recovery::InstanceFolder();
        QVERIFY(QDir(qEnvironmentVariable("XDG_STATE_HOME") + u"/quillet"_s).removeRecursively());
        for (short s = 1; s <= 2; ++s) {
            DocumentJournal* journal = journalOf(app.doc(s));
            QTRY_VERIFY(QFileInfo(journal->path()).isFile() && !journal->path().startsWith(before));
            QCOMPARE(readJournal(journal->path())->text.toString(), app.text(s)->Text());
        }
        QVERIFY(Recovery::InstanceFolder() != before);
    }

    // A full disk: the status bar names it until a write succeeds again. A small tmpfs mounted
    // over this instance's folder is filled to its last block.
    void fullDiskIsToldUntilAWriteSucceeds() {
        if (::geteuid() != 0)
            QSKIP("needs root to mount a small tmpfs to fill");
        const QString folder = Recovery::InstanceFolder();
        QProcess mount;
        mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=256k,mode=0700"_s,
                                 u"tmpfs"_s, folder});
        if (!mount.waitForFinished() || mount.exitCode() != 0)
            QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s +
                             QString::fromLocal8Bit(mount.readAllStandardError())));
        const auto unmount = qScopeGuard(
            [&] { QProcess::execute(u"umount"_s, {u"-l"_s, folder}); });
        const QString filler = folder + u"/filler"_s;
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (f.write(block) == block.size() && f.flush()) {
            }
        }
        AppFixture app;
        DocumentJournal* journal = journalOf(app.doc(1));
        QSignalSpy changed(journal, &DocumentJournal::errorChanged);
        QTest::keyClicks(app.text(1), u"unsaved"_s);
        QVERIFY(changed.wait(3000));
        QCOMPARE(journal->error(), u"No space left on device"_s);
        const QLabel* field = app.main.findChild<QLabel*>(u"statusProtection"_s);
        QTRY_COMPARE(field->text(), u"Not protected against a crash: No space left on device"_s);
        QVERIFY(field->isVisible());
        QTest::keyClicks(app.text(1), u" text"_s); // still told, nothing lost from the document
        QVERIFY(QFile::remove(filler));
        QVERIFY(changed.wait(DocumentJournal::RetryMs + 3000));
        QVERIFY(journal->error().isEmpty());
        QCOMPARE(readJournal(journal->path())->text.toString(), u"unsaved text"_s);
        QTRY_VERIFY(!field->isVisible());
    }

    // Once the document has no unsaved changes, or its window is gone, so is its journal.
    void removedWhenNoLongerNeeded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved") << u"save"_s;
        QTest::newRow("closed, answered No") << u"close-no"_s;
        QTest::newRow("closed, answered Yes") << u"close-yes"_s;
        QTest::newRow("another file opened") << u"open"_s;
    }
    void removedWhenNoLongerNeeded() {
        QFETCH(QString, how);
        AppFixture app;
        const QString file = files.filePath(u"doc-%1.txt"_s.arg(how));
        QVERIFY(TestFiles::write(file, "old\r\n"));
        if (how != u"open") {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
        }
        QTest::keyClicks(app.text(1), u"new "_s);
        DocumentJournal* journal = journalOf(app.doc(1));
        QVERIFY(journal->flush());
        const QString path = journal->path();
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readJournal(path)->filePath.path(), how == u"open" ? QString() : file);
        if (how == u"save") {
            app.run("mnuSave");
            QCOMPARE(TestFiles::read(file), QByteArray("new old\r\n"));
        } else if (how == u"open") {
            app.dialogs.expectMessage(MessageAnswer::No);
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
        } else {
            app.dialogs.expectMessage(how == u"close-no" ? MessageAnswer::No : MessageAnswer::Yes);
            QVERIFY(AppFixture::closeWindow(app.doc(1)));
        }
        QVERIFY(!QFileInfo::exists(path));
        // Nothing comes back later either.
        QTest::qWait(DocumentJournal::RetryMs + 200);
        QVERIFY(!QFileInfo::exists(path));
    }

    // A normal Exit leaves nothing: no journal and no folder of this instance.
    void exitLeavesNothing() {
        auto app = std::make_unique<AppFixture>();
        Recovery::OfferRecovery(app->main);
        const QString folder = Recovery::InstanceFolder();
        QTest::keyClicks(app->text(1), u"one"_s);
        app->run("mnuNew");
        QTest::keyClicks(app->text(2), u"two"_s);
        QVERIFY(journalOf(app->doc(1))->flush() && journalOf(app->doc(2))->flush());
        QCOMPARE(QDir(folder).entryList({u"*.journal"_s}, QDir::Files).size(), 2);
        app->dialogs.expectMessage(MessageAnswer::No);
        app->dialogs.expectMessage(MessageAnswer::No);
        app->run("mnuExit");
        QVERIFY(!app->main.isVisible());
        app.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Journals of a dead instance come back as documents, exactly, tied to their files; a
    // running instance's journals are left alone.
    void recoversWhatADeadInstanceLeft() {
        const QString named = files.filePath(u"named.txt"_s);
        const QString dead = makeDeadFolder(u"1-dead"_s);
        const QString untitledText = u"typed\r\nwith NUL \0 and lone\rCR\nLF \u20AC\U0001F600"_s;
        writeJournal(dead + u"/journal-b.journal"_s, entry(untitledText, 3));
        writeJournal(dead + u"/journal-a.journal"_s,
                     entry(u"caf\u00e9\r\n"_s, 1, named, TextFile::Encoding::Windows1252,
                           TextFile::LineEnds::Lf));
        {
            QFile old(dead + u"/journal-a.journal"_s);
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600 - 60),
                                    QFileDevice::FileModificationTime));
        }
        // A write that never finished.
        QVERIFY(TestFiles::write(dead + u"/journal-c.journal.tmp"_s, "QUILLET-JOURNAL 1\npa"));
        // A running instance: its lock is held.
        const QString live = makeDeadFolder(u"2-live"_s);
        writeJournal(live + u"/journal-x.journal"_s, entry(u"not ours"_s, 1));
        const int liveLock = ::open(QFile::encodeName(live + u"/lock"_s).constData(), O_RDWR);
        QVERIFY(liveLock >= 0 && ::flock(liveLock, LOCK_EX) == 0);

        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        Recovery::OfferRecovery(app.main);
        const auto& q = app.dialogs.shown().back();
        QCOMPARE(q.title, u"Quillet"_s);
        QCOMPARE(q.text,
                 u"Quillet was not closed properly. Recover the unsaved text of 2 documents?\n\n"
                 u"named.txt (6 characters, changed 3 hours ago)\n"
                 u"Document 3 (36 characters, changed less than a minute ago)"_s);
        QCOMPARE(q.defaultAnswer, MessageAnswer::Yes);

        QCOMPARE(app.openCount(), 2);
        QCOMPARE(app.text(1)->Text(), u"caf\u00e9\r\n"_s); // Document 1 took the first
        QCOMPARE(app.doc(1)->windowTitle(), u"*named.txt"_s);
        QCOMPARE(DocFilePath[1].path(), named);
        QCOMPARE(DocFileTitle[1], u"named.txt"_s);
        QCOMPARE(app.doc(1)->Encoding, TextFile::Encoding::Windows1252);
        QCOMPARE(app.doc(1)->LineEnds, TextFile::LineEnds::Lf);
        QCOMPARE(app.text(2)->Text(), untitledText);
        QCOMPARE(app.doc(2)->windowTitle(), u"*Document 2"_s);
        QVERIFY(DocFilePath[2].isEmpty());
        QVERIFY(Modified[1] && Modified[2]);
        QCOMPARE(app.active(), app.doc(2)); // the last one

        QVERIFY(!QFileInfo::exists(dead));
        QCOMPARE(QDir(live).entryList(QDir::Files).size(), 2);
        ::close(liveLock);
        // This instance journals them now, before the dead ones were let go.
        for (short s = 1; s <= 2; ++s)
            QCOMPARE(readJournal(journalOf(app.doc(s))->path())->text.toString(),
                     app.text(s)->Text());

        // Save writes the recovered text to its own file, in its own encoding and, since that
        // file was read with LF line ends, with LF.
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(named), QByteArray("caf\xe9\n"));
    }

    // A recovered document still knows the file as it had read it: Save asks when another
    // program changed the file after the crash, and writes at once when nobody did. A change made
    // by our own in-place save that the crash cut short (its backup is there) is nobody else's.
    void recoveredDocumentNoticesOtherProgramsChanges_data() {
        QTest::addColumn<After>("after");
        QTest::newRow("file untouched since") << After::Nothing;
        QTest::newRow("file changed after the crash") << After::OtherProgram;
        QTest::newRow("own in-place save cut short") << After::OwnUnfinishedSave;
    }
    void recoveredDocumentNoticesOtherProgramsChanges() {
        QFETCH(After, after);
        const QString file = files.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(TestFiles::write(file, "original\r\n"));
        const QString dead = makeDeadFolder(u"4-dead"_s);
        {
            AppFixture crashed;
            crashed.dialogs.expectFile(file);
            crashed.run("mnuOpen");
            QTest::keyClicks(crashed.text(1), u"mine "_s);
            DocumentJournal* journal = journalOf(crashed.doc(1));
            QVERIFY(journal->flush());
            QVERIFY(QFile::copy(journal->path(), dead + u"/journal-a.journal"_s));
        }
        if (after == After::OtherProgram)
            QVERIFY(TestFiles::write(file, "theirs\n"));
        if (after == After::OwnUnfinishedSave) {
            QVERIFY(TestFiles::write(dead + u"/inplace-1.bak"_s,
                                     backupOf(file, "original\r\n", mtimeNsOf(file))));
            QVERIFY(TestFiles::write(file, "mine orig")); // cut short
        }
        const bool asks = after == After::OtherProgram;

        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        if (after == After::OwnUnfinishedSave)
            app.dialogs.expectMessage();
        Recovery::OfferRecovery(app.main);
        QCOMPARE(app.text(1)->Text(), u"mine original\r\n"_s);
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        if (asks)
            app.dialogs.expectQuestion(MessageAnswer::No);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), asks ? QByteArray("theirs\n") : QByteArray("mine original\r\n"));
        QCOMPARE(Modified[1], asks);
    }

    // A file torn by an in-place save that a crash cut off is whole again before anything is
    // asked: its old bytes come back from the backup, and the document's journal is its unsaved
    // text, in one window. A backup cut short was made before the file was touched: it goes,
    // named once. Where the old bytes cannot be put back, the question says so and the backup
    // stays, whatever the answer.
    void tornFileIsPutBackFirst_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("torn, with the journal") << u"torn"_s << true << MessageAnswer::Yes;
        QTest::newRow("torn, answered No") << u"torn"_s << true << MessageAnswer::No;
        QTest::newRow("torn, no journal yet") << u"torn"_s << false << MessageAnswer::Yes;
        QTest::newRow("not touched yet") << u"untouched"_s << true << MessageAnswer::Yes;
        QTest::newRow("backup cut short") << u"cut backup"_s << true << MessageAnswer::Yes;
        QTest::newRow("file gone, Yes") << u"gone"_s << true << MessageAnswer::Yes;
        QTest::newRow("file gone, No") << u"gone"_s << true << MessageAnswer::No;
        QTest::newRow("file gone, no journal") << u"gone"_s << false << MessageAnswer::Yes;
    }
    void tornFileIsPutBackFirst() {
        QFETCH(QString, state);
        QFETCH(bool, journal);
        QFETCH(MessageAnswer, answer);
        const QByteArray old = "old line one\r\nold line two\r\n";
        const QString file = files.filePath(u"torn-%1.txt"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, old));
        const qint64 oldTime = mtimeNsOf(file);
        const QString dead = makeDeadFolder(u"7-dead"_s);
        const QString backup = dead + u"/inplace-1.bak"_s;
        const QByteArray whole = backupOf(file, old, oldTime);
        QVERIFY(TestFiles::write(backup, state == u"cut backup" ? whole.left(whole.size() - 3)
                                                                : whole));
        if (state == u"torn")
            QVERIFY(TestFiles::write(file, "NEW HEAD, LONGER THAN IT WAS\r\nine two\r\n"));
        if (state == u"gone")
            QVERIFY(QFile::remove(file));
        const QString unsaved = u"unsaved text\r\n"_s;
        if (journal) {
            Journal::Entry e = entry(unsaved, 1, file);
            e.diskIdentity = FileIdentity{1, 2, old.size(), oldTime, false, CheckValue::of(old)};
            writeJournal(dead + u"/journal-a.journal"_s, e);
        }
        const bool putBack = state != u"gone";

        AppFixture app;
        if (journal)
            app.dialogs.expectQuestion(answer);
        const bool told = state != u"untouched" && !(state == u"gone" && journal);
        if (told)
            app.dialogs.expectMessage();
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.done());

        const QString failure = u"A save of \"%1\" was cut off, and its old text could not be put "
                                u"back (No such file or directory). Its old text is kept in "
                                u"\"%2\"."_s.arg(file, backup);
        if (journal) {
            const QString question = app.dialogs.shown().front().text;
            QCOMPARE(question,
                     (putBack ? QString() : failure + u"\n\n"_s) +
                         u"Quillet was not closed properly. Recover the unsaved text of 1 "
                         u"document?\n\n%1 (14 characters, changed less than a minute ago)"_s
                             .arg(QFileInfo(file).fileName()));
        }
        if (told) {
            const QString message = app.dialogs.messages().value(0);
            if (state == u"torn")
                QCOMPARE(message,
                         u"A save of \"%1\" was cut off; the file has its old text again."_s.arg(
                             file));
            else if (state == u"cut backup")
                QCOMPARE(message, u"A save of \"%1\" was cut off before it changed the file, "
                                  u"which is whole; its unfinished backup (It was cut short) has "
                                  u"been removed."_s.arg(file));
            else
                QCOMPARE(message, failure);
        }
        if (putBack) {
            QCOMPARE(TestFiles::read(file), old);
            QCOMPARE(mtimeNsOf(file), oldTime);
            QVERIFY(!QFileInfo::exists(dead));
        } else {
            QVERIFY(!QFileInfo::exists(file));
            QCOMPARE(TestFiles::read(backup), whole); // the only whole copy of the old text
        }
        const bool recovered = journal && answer == MessageAnswer::Yes;
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.text(1)->Text(), recovered ? unsaved : QString());
        if (!recovered)
            return;
        QCOMPARE(app.doc(1)->windowTitle(), u"*"_s + QFileInfo(file).fileName());
        // The file is the one the document knew: Save writes it without a question.
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), unsaved.toUtf8());
        QVERIFY(!Modified[1]);
    }

    // A torn file whose old bytes could not be put back gets them at a later start only while it
    // is still exactly the file that start left. Once it has been saved since (or merely touched:
    // it is no longer provably the torn file), the old bytes never go over it: the backup is
    // kept aside and named once.
    void keptBackupNeverGoesOverALaterSave_data() {
        QTest::addColumn<QString>("first");   // why the first start could not put it back
        QTest::addColumn<QString>("between"); // what happened to the file before the next start
        QTest::newRow("gone, then saved") << u"gone"_s << u"saved"_s;
        QTest::newRow("gone, still gone") << u"gone"_s << u"nothing"_s;
        QTest::newRow("read-only, then saved") << u"read-only"_s << u"saved"_s;
        QTest::newRow("read-only, then touched") << u"read-only"_s << u"touched"_s;
        QTest::newRow("read-only, then writable again") << u"read-only"_s << u"nothing"_s;
    }
    void keptBackupNeverGoesOverALaterSave() {
        QFETCH(QString, first);
        QFETCH(QString, between);
        const QByteArray old = "old line one\r\nold line two\r\n";
        const QByteArray torn = "NEW HEAD, LONGER THAN IT WAS\r\nine two\r\n";
        const QByteArray saved = "saved by the user since\r\n";
        const QString file = files.filePath(
            u"kept-%1.txt"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, old));
        // A folder of its own each time, as every instance has.
        static int run = 0;
        const QString instance = u"%1-dead"_s.arg(100 + ++run);
        const QString dead = makeDeadFolder(instance);
        const QString backup = dead + u"/inplace-1.bak"_s;
        const QByteArray whole = backupOf(file, old, mtimeNsOf(file));
        QVERIFY(TestFiles::write(backup, whole));
        QString reason = u"No such file or directory"_s;
        // Writes to the torn file refused: by its mode, or for root (whom modes do not stop) by
        // the immutable flag.
        auto setWritable = [&](bool writable) {
            if (::geteuid() != 0)
                return ::chmod(QFile::encodeName(file).constData(), writable ? 0644 : 0444) == 0;
            QProcess chattr;
            chattr.start(u"chattr"_s, {writable ? u"-i"_s : u"+i"_s, file});
            return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit &&
                   chattr.exitCode() == 0;
        };
        if (first == u"gone") {
            QVERIFY(QFile::remove(file));
        } else {
            QVERIFY(TestFiles::write(file, torn));
            if (!setWritable(false))
                QSKIP("cannot make a file read-only here (chattr +i refused or missing)");
            reason = ::geteuid() == 0 ? u"Operation not permitted"_s : u"Permission denied"_s;
        }
        auto writable = qScopeGuard([&] { setWritable(true); });
        const QString failure = u"A save of \"%1\" was cut off, and its old text could not be put "
                                u"back (%2). Its old text is kept in \"%3\"."_s.arg(file, reason,
                                                                                 backup);
        {
            AppFixture start;
            start.dialogs.expectMessage();
            Recovery::OfferRecovery(start.main);
            QVERIFY(start.dialogs.done());
            QCOMPARE(start.dialogs.messages(), QStringList{failure});
            QCOMPARE(TestFiles::read(backup), whole);
        }
        if (first == u"read-only")
            QVERIFY(setWritable(true));
        if (between == u"saved") {
            // As an editor saves: a new file renamed over the name.
            QVERIFY(TestFiles::write(file + u".new"_s, saved));
            QVERIFY(::rename(QFile::encodeName(file + u".new"_s).constData(),
                             QFile::encodeName(file).constData()) == 0);
        } else if (between == u"touched") {
            const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), later, 0) == 0);
        }

        QDir(Recovery::RootFolder() + u"/kept"_s).removeRecursively(); // one name to look for
        AppFixture next;
        next.dialogs.expectMessage();
        Recovery::OfferRecovery(next.main);
        QVERIFY(next.dialogs.done());
        const QString message = next.dialogs.messages().value(0);
        const QStringList keptNames =
            QDir(Recovery::RootFolder() + u"/kept"_s).entryList({u"*-inplace-1.bak"_s});
        const QString kept = keptNames.isEmpty()
                                 ? QString()
                                 : Recovery::RootFolder() + u"/kept/"_s + keptNames.last();
        if (between == u"nothing" && first == u"gone") {
            QCOMPARE(message, failure); // still nothing to put it into: tried again next time
            QCOMPARE(TestFiles::read(backup), whole);
            QVERIFY(!QFileInfo::exists(file));
        } else if (between == u"nothing") {
            QCOMPARE(message,
                     u"A save of \"%1\" was cut off; the file has its old text again."_s.arg(file));
            QCOMPARE(TestFiles::read(file), old);
            QVERIFY(!QFileInfo::exists(dead));
        } else {
            QCOMPARE(message, u"A save of \"%1\" was cut off, and its old text could not be put "
                              u"back. The file has changed since, so its old text was not put "
                              u"over it; it is kept in \"%2\"."_s.arg(file, kept));
            QCOMPARE(TestFiles::read(file), between == u"saved" ? saved : torn);
            QCOMPARE(TestFiles::read(kept), whole);
            QVERIFY(!QFileInfo::exists(dead));
            // Named once: the start after that has nothing to say.
            next.main.close();
            AppFixture third;
            Recovery::OfferRecovery(third.main);
            QVERIFY(third.dialogs.shown().empty());
            QCOMPARE(TestFiles::read(file), between == u"saved" ? saved : torn);
        }
    }

    // A replacing save that a crash cut off leaves its temporary file beside the user's file;
    // the next start removes it, and nothing else that merely looks alike.
    void strayTemporariesAreRemoved() {
        const QString dead = makeDeadFolder(u"8-dead"_s);
        const QString stray = files.filePath(u".report.txt.0123abcd.tmp"_s);
        const QString notOurs = files.filePath(u"report.txt"_s);
        QVERIFY(TestFiles::write(stray, "half a save"));
        QVERIFY(TestFiles::write(notOurs, "the user's file"));
        QVERIFY(TestFiles::write(dead + u"/temporary-1.path"_s, QFile::encodeName(stray)));
        QVERIFY(TestFiles::write(dead + u"/temporary-2.path"_s, QFile::encodeName(notOurs)));
        QVERIFY(TestFiles::write(dead + u"/temporary-3.path"_s,
                                 QFile::encodeName(files.filePath(u".gone.0123abcd.tmp"_s))));
        AppFixture app;
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.shown().empty());
        QVERIFY(!QFileInfo::exists(stray));
        QCOMPARE(TestFiles::read(notOurs), QByteArray("the user's file"));
        QVERIFY(!QFileInfo::exists(dead));
    }

    void noDeletesThem() {
        const QString dead = makeDeadFolder(u"3-dead"_s);
        writeJournal(dead + u"/journal-a.journal"_s, entry(u"gone"_s, 1));
        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::No);
        Recovery::OfferRecovery(app.main);
        QVERIFY(!QFileInfo::exists(dead));
        QCOMPARE(app.openCount(), 1);
        QVERIFY(!Modified[1] && app.text(1)->Text().isEmpty());
    }

    // No question when no dead instance left anything: an empty dead folder is only removed.
    // A state folder that cannot be made is told, never a crash: the editor then runs without a
    // journal. The proc file system answers every mkdir with ENOENT although the parent exists.
    void unmakeableFolderIsToldNotFatal_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("below a file") << files.filePath(u"plain/state"_s);
        QTest::newRow("where the file system refuses folders") << u"/proc/self/no/state"_s;
    }
    void unmakeableFolderIsToldNotFatal() {
        QFETCH(QString, state);
        QVERIFY(TestFiles::write(files.filePath(u"plain"_s), "a file"));
        if (state.startsWith(u"/proc/"_s) && !QFileInfo(u"/proc/self"_s).isDir())
            QSKIP("no proc file system here");
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        QString error;
        const QString root = Recovery::RootFolder(&error);
        qputenv("XDG_STATE_HOME", saved);
        QVERIFY(root.isEmpty());
        QVERIFY2(error.contains(u"/proc/self/no"_s) || error.contains(u"plain"_s),
                 qPrintable(error));
    }

    void nothingToOfferAsksNothing() {
        const QString empty = makeDeadFolder(u"4-empty"_s);
        AppFixture app;
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.shown().empty());
        QVERIFY(!QFileInfo::exists(empty));
        QCOMPARE(instanceFolders(), QStringList{QFileInfo(Recovery::InstanceFolder()).fileName()});
    }

    // A start killed between making its folder and giving it its visible name left it hidden,
    // with only its lock: a later start removes it, but never one that is being made right now.
    void hiddenFolderOfAKilledStartIsRemoved() {
        const QString root = Recovery::RootFolder();
        const QString left = root + u"/.instance-12-left"_s;
        const QString making = root + u"/.instance-13-making"_s;
        for (const QString& folder : {left, making}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(TestFiles::write(folder + u"/lock"_s, {}));
        }
        const QDateTime earlier = QDateTime::currentDateTime().addSecs(-120);
        struct timespec times[2] = {{earlier.toSecsSinceEpoch(), 0}, {earlier.toSecsSinceEpoch(), 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(left).constData(), times, 0) == 0);
        AppFixture app;
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.shown().empty());
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(QFileInfo::exists(making + u"/lock"_s));
        QVERIFY(QDir(making).removeRecursively());
    }

    // A journal that cannot be read is told about once and moved into the folder "damaged",
    // where it is kept and from where it is never offered again; the readable ones come back.
    // What was put there before stays as it is: this one takes a name of its own, which holds
    // the time of the move and its own name.
    void damagedJournalIsToldOnceAndMovedAside() {
        const QString folder = Recovery::RootFolder() + u"/damaged/"_s;
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QStringList there{
            QDateTime::currentDateTimeUtc().addDays(-1).toString(u"yyyyMMdd'T'HHmmss'Z'"_s) +
            u"-journal-b.journal"_s};
        for (const QString& name : there)
            QVERIFY(TestFiles::write(folder + name, "put aside before: " + name.toUtf8()));
        const QString dead = makeDeadFolder(u"6-dead"_s);
        writeJournal(dead + u"/journal-a.journal"_s, entry(u"fine"_s, 1));
        const QByteArray damaged = "QUILLET-JOURNAL 2\npath \n";
        QVERIFY(TestFiles::write(dead + u"/journal-b.journal"_s, damaged));
        QString kept;
        {
            AppFixture app;
            app.dialogs.expectQuestion(MessageAnswer::Yes);
            app.dialogs.expectMessage();
            const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
            Recovery::OfferRecovery(app.main);
            QStringList moved = QDir(folder).entryList({u"*-journal-b.journal"_s}, QDir::Files);
            moved.removeAll(there[0]);
            QCOMPARE(moved.size(), 1);
            kept = folder + moved[0];
            QVERIFY(moved[0].endsWith(u"Z-journal-b.journal"_s));
            const QDateTime at = Recovery::AsideTime(moved[0]);
            QVERIFY2(at >= before && at <= QDateTime::currentDateTimeUtc(), qPrintable(moved[0]));
            QCOMPARE(app.dialogs.shown().front().text,
                     u"Quillet was not closed properly. Recover the unsaved text of 1 document?"
                     u"\n\nDocument 1 (4 characters, changed less than a minute ago)"_s);
            QCOMPARE(app.dialogs.messages(),
                     QStringList{u"Cannot read the recovery file \"%1/journal-b.journal\": "
                                 u"Its header is damaged. It was moved to \"%2\"."_s.arg(dead, kept)});
            QCOMPARE(app.text(1)->Text(), u"fine"_s);
            QVERIFY(!QFileInfo::exists(dead));
            QCOMPARE(TestFiles::read(kept), damaged);
            QCOMPARE(modeOf(QFileInfo(kept).path()), mode_t(0700));
        }
        for (const QString& name : there)
            QCOMPARE(TestFiles::read(folder + name), "put aside before: " + name.toUtf8());
        // The next start asks nothing and tells nothing.
        AppFixture again;
        Recovery::OfferRecovery(again.main);
        QVERIFY(again.dialogs.shown().empty());
        QVERIFY(QFileInfo::exists(kept));
    }

    // A journal readable only up to a damaged record, wherever it is: what comes before it comes
    // back, the question says that document's last changes could not be read, and the journal's
    // bytes as they were are kept in "damaged" (Yes or No), once, however often the start is cut
    // off before the journal is written anew. A whole journal says nothing of the kind.
    void damagedRecordRecoversUpToIt_data() {
        QTest::addColumn<int>("damaged"); // 0: none; 1, 2, 3: the first, middle, last record
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("recovered");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("whole journal") << 0 << QString() << u"three two one base"_s
                                       << MessageAnswer::Yes;
        for (const QString how : {u"check value wrong"_s, u"length cut"_s}) {
            const QByteArray h = how.toLatin1();
            QTest::addRow("first record, %s", h.constData()) << 1 << how << u"base"_s
                                                              << MessageAnswer::Yes;
            QTest::addRow("middle record, %s", h.constData()) << 2 << how << u"one base"_s
                                                               << MessageAnswer::Yes;
            QTest::addRow("last record, %s", h.constData()) << 3 << how << u"two one base"_s
                                                             << MessageAnswer::Yes;
        }
        QTest::newRow("middle record, answered No")
            << 2 << u"check value wrong"_s << u"one base"_s << MessageAnswer::No;
    }
    void damagedRecordRecoversUpToIt() {
        QFETCH(int, damaged);
        QFETCH(QString, how);
        QFETCH(QString, recovered);
        QFETCH(MessageAnswer, answer);
        const QString damagedFolder = Recovery::RootFolder() + u"/damaged"_s;
        QDir(damagedFolder).removeRecursively();
        const QString dead = makeDeadFolder(u"11-dead"_s);
        const QString journal = dead + u"/journal-d.journal"_s;
        QByteArray bytes;
        const auto base = Journal::EncodeBase(entry(u"base"_s, 1), [&](QByteArrayView b) {
            bytes += b;
            return true;
        });
        QVERIFY(base);
        for (int n = 1; n <= 3; ++n) {
            QByteArray record = Journal::EncodeEdit(
                {0, 0, QStringList{u"one "_s, u"two "_s, u"three "_s}[n - 1]}, base->check);
            if (n == damaged && how == u"check value wrong")
                record[record.indexOf('\n') - 1] ^= 1; // the check value's last hex digit
            else if (n == damaged)
                record.chop(2); // the payload two bytes shorter than its length says
            bytes += record;
        }
        QVERIFY(TestFiles::write(journal, bytes));

        const QString lost = damaged ? u". Its last changes could not be read."_s : QString();
        const QString asked =
            u"Quillet was not closed properly. Recover the unsaved text of 1 document?\n\n"
            u"Document 1 (%1 characters, changed less than a minute ago)%2"_s
                .arg(recovered.size())
                .arg(lost);
        AppFixture app;
        app.dialogs.expectQuestion(answer);
        if (damaged)
            app.dialogs.expectMessage();
        Recovery::OfferRecovery(app.main);
        QCOMPARE(app.dialogs.shown().front().text, asked);
        const QStringList aside = QDir(damagedFolder).entryList(QDir::Files);
        if (!damaged) {
            QVERIFY(app.dialogs.messages().isEmpty());
            QCOMPARE(aside, QStringList());
        } else {
            QCOMPARE(aside.size(), 1);
            const QString kept = damagedFolder + u'/' + aside.front();
            QCOMPARE(TestFiles::read(kept), bytes);
            QCOMPARE(app.dialogs.messages(),
                     QStringList{u"The recovery file \"%1\" could not be read to its end; it is "
                                 u"kept in \"%2\"."_s.arg(journal, kept)});
        }
        QVERIFY(!QFileInfo::exists(dead));
        if (answer == MessageAnswer::Yes) {
            QCOMPARE(app.text(1)->Text(), recovered);
            // This instance's journal of it is whole again.
            const QByteArray own = TestFiles::read(journalOf(app.doc(1))->path());
            qsizetype readTo = 0;
            QCOMPARE(Journal::Decode(own, nullptr, &readTo)->text.toString(), recovered);
            QCOMPARE(readTo, own.size());
        } else {
            QVERIFY(app.text(1)->Text().isEmpty());
        }
    }

    // The Line Ends choice reaches the journal on its own, without a keystroke after it, and the
    // recovered document is saved with it.
    void lineEndsChoiceComesBack_data() {
        QTest::addColumn<bool>("typedFirst");
        QTest::newRow("chosen after typing") << true;
        QTest::newRow("chosen on an unchanged file") << false;
    }
    void lineEndsChoiceComesBack() {
        QFETCH(bool, typedFirst);
        const QString file = files.filePath(u"ends-%1.txt"_s.arg(typedFirst));
        QVERIFY(TestFiles::write(file, "one\r\ntwo\r\n"));
        const QString dead = makeDeadFolder(u"9-dead"_s);
        {
            AppFixture crashed;
            crashed.dialogs.expectFile(file);
            crashed.run("mnuOpen");
            DocumentJournal* journal = journalOf(crashed.doc(1));
            QSignalSpy written(journal, &DocumentJournal::written);
            if (typedFirst) {
                QTest::keyClicks(crashed.text(1), u"x"_s);
                QVERIFY(written.wait(2000));
                QCOMPARE(readJournal(journal->path())->lineEndsChoice,
                         TextFile::LineEndsChoice::AsRead);
                written.clear();
            }
            crashed.run("mnuLineEndsLf");
            QVERIFY(written.wait(2000));
            QCOMPARE(readJournal(journal->path())->lineEndsChoice, TextFile::LineEndsChoice::Lf);
            QVERIFY(QFile::copy(journal->path(), dead + u"/journal-a.journal"_s));
        }
        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        Recovery::OfferRecovery(app.main);
        QCOMPARE(app.doc(1)->LineEndsChoice, TextFile::LineEndsChoice::Lf);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), typedFirst ? QByteArray("xone\ntwo\n")
                                                   : QByteArray("one\ntwo\n"));
    }

    // A recovered document saves as it would have without the crash: the line ends its file
    // was read with come back beside the choice, also after a save with another kind.
    void recoveredLineEndsSaveAsBefore_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("chosenAndSaved"); // a choice saved before As Read again
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("LF file, a line typed")
            << QByteArray("one\ntwo\n") << QString() << QByteArray("x\none\ntwo\n");
        QTest::newRow("mixed file saved as CRLF, then As Read")
            << QByteArray("one\r\ntwo\n") << u"mnuLineEndsCrLf"_s
            << QByteArray("x\r\none\r\ntwo\n");
        QTest::newRow("LF file saved as CRLF, then As Read")
            << QByteArray("one\ntwo\n") << u"mnuLineEndsCrLf"_s << QByteArray("x\none\ntwo\n");
    }
    void recoveredLineEndsSaveAsBefore() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chosenAndSaved);
        QFETCH(QByteArray, written);
        const QString file = files.filePath(u"recovered-ends-%1.txt"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, bytes));
        const QString dead = makeDeadFolder(u"10-dead"_s);
        {
            AppFixture crashed;
            crashed.dialogs.expectFile(file);
            crashed.run("mnuOpen");
            if (!chosenAndSaved.isEmpty()) {
                crashed.run(chosenAndSaved.toLatin1().constData());
                crashed.run("mnuSave");
                crashed.run("mnuLineEndsAsRead");
            }
            DocumentJournal* journal = journalOf(crashed.doc(1));
            QSignalSpy written(journal, &DocumentJournal::written);
            crashed.text(1)->SetSelStart(0);
            QTest::keyClicks(crashed.text(1), u"x"_s);
            QTest::keyClick(crashed.text(1), Qt::Key_Return);
            QVERIFY(written.wait(2000));
            QVERIFY(QFile::copy(journal->path(), dead + u"/journal-a.journal"_s));
        }
        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        Recovery::OfferRecovery(app.main);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(file), written);
    }

    // Each recovered window has its caret, selection and scroll position back.
    void caretAndScrollComeBack() {
        const QString dead = makeDeadFolder(u"7-dead"_s);
        QString text;
        int scrolled = 0;
        for (int i = 0; i < 400; ++i)
            text += u"line %1 with some width to it, and more, and more, and more\r\n"_s.arg(i);
        {
            AppFixture crashed;
            crashed.text(1)->SetText(text);
            crashed.text(1)->SetSelStart(text.indexOf(u"line 300"_s));
            crashed.text(1)->SetSelLength(8);
            crashed.text(1)->verticalScrollBar()->setValue(
                crashed.text(1)->verticalScrollBar()->value() - 5);
            DocumentJournal* journal = journalOf(crashed.doc(1));
            QVERIFY(journal->flush());
            QVERIFY(QFile::copy(journal->path(), dead + u"/journal-a.journal"_s));
            const auto e = readJournal(journal->path());
            QCOMPARE(e->view.selStart, crashed.text(1)->SelStart());
            QCOMPARE(e->view.scrollY, crashed.text(1)->verticalScrollBar()->value());
            scrolled = e->view.scrollY;
            QVERIFY(scrolled > 0);
        }
        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        Recovery::OfferRecovery(app.main);
        QCOMPARE(app.text(1)->SelStart(), text.indexOf(u"line 300"_s));
        QCOMPARE(app.text(1)->SelLength(), 8);
        QCOMPARE(app.text(1)->verticalScrollBar()->value(), scrolled);
    }
};

QUILLET_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"

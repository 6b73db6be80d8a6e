#include "platform/CheckValue.h"
#include "files/AsideFolder.h"
#include "files/DocumentJournal.h"
#include "files/InPlaceBackup.h"
#include "files/JournalWriter.h"
#include "files/Recovery.h"
#include "files/RecoveryFolder.h"
#include "support/AppFixture.h"
#include "support/Backups.h"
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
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
        const int narrowest = app.main.minimumSizeHint().width();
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
        // The long reason does not make the window as wide as itself: the field takes what room
        // it is given and is cut short where it lacks it.
        const int bound = narrowest + 2 * field->minimumSizeHint().width();
        QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) > bound - narrowest);
        QVERIFY2(app.main.minimumSizeHint().width() <= bound,
                 qPrintable(u"%1 > %2"_s.arg(app.main.minimumSizeHint().width()).arg(bound)));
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
                                     TestBackups::Of(file, "original\r\n", "mine original\r\n",
                                                     mtimeNsOf(file))));
            QVERIFY(TestFiles::write(file, "mine orig\n")); // cut short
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

    // What the start makes of an in-place save that a crash cut off, before it asks anything:
    // only a file that the save provably tore gets its old bytes back, and only after what it
    // holds was copied to "kept"; a finished save stays; anyone else's bytes are left alone and
    // the backup (the old and the new text) is kept. The question then offers the journal as
    // usual, and Save asks first only where the file holds someone else's bytes.
    void cutOffSaveAtStart_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("version");
        QTest::newRow("torn") << u"torn"_s << 3;
        QTest::newRow("torn past the old end") << u"torn long"_s << 3;
        QTest::newRow("completed") << u"completed"_s << 3;
        QTest::newRow("untouched") << u"untouched"_s << 3;
        QTest::newRow("rewritten by another program") << u"theirs"_s << 3;
        QTest::newRow("torn bytes renamed over it") << u"renamed"_s << 3;
        QTest::newRow("gone") << u"gone"_s << 3;
        QTest::newRow("backup cut short") << u"cut backup"_s << 3;
        QTest::newRow("earlier backup, file torn") << u"torn"_s << 2;
        QTest::newRow("earlier backup, untouched") << u"untouched"_s << 2;
    }
    void cutOffSaveAtStart() {
        QFETCH(QString, state);
        QFETCH(int, version);
        const QByteArray old = "old line one\r\nold line two\r\n";
        const QByteArray fresh = "NEW HEAD, LONGER THAN IT WAS\r\nold line two\r\n";
        const QByteArray torn = state == u"torn long" ? fresh.left(old.size() + 3)
                                                      : fresh.left(10) + old.mid(10);
        const QByteArray theirs = "their later work\n";
        const QString file =
            files.filePath(u"cut-%1.txt"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, old));
        const qint64 oldTime = mtimeNsOf(file);
        const QString dead = makeDeadFolder(u"7-dead"_s);
        const QString backup = dead + u"/inplace-1.bak"_s;
        const QByteArray whole = version == 2 ? TestBackups::Version2Of(file, old, oldTime)
                                              : TestBackups::Of(file, old, fresh, oldTime);
        QVERIFY(TestFiles::write(backup, state == u"cut backup" ? whole.chopped(3) : whole));
        // In place, as the save writes: the same inode.
        if (state.startsWith(u"torn"_s))
            QVERIFY(TestFiles::write(file, torn));
        if (state == u"completed")
            QVERIFY(TestFiles::write(file, fresh));
        if (state == u"theirs")
            QVERIFY(TestFiles::write(file, theirs));
        if (state == u"renamed") {
            QVERIFY(TestFiles::write(file + u".new"_s, torn));
            QVERIFY(::rename(QFile::encodeName(file + u".new"_s).constData(),
                             QFile::encodeName(file).constData()) == 0);
        }
        if (state == u"gone")
            QVERIFY(QFile::remove(file));
        const QString unsaved = QString::fromUtf8(fresh);
        Journal::Entry e = entry(unsaved, 1, file);
        e.diskIdentity = FileIdentity{1, 2, old.size(), oldTime, false, CheckValue::of(old)};
        writeJournal(dead + u"/journal-a.journal"_s, e);
        const QString keptFolder = Recovery::RootFolder() + u"/kept/"_s;
        QDir(keptFolder).removeRecursively();

        const bool putBack = version == 3 && state.startsWith(u"torn"_s);
        const bool leftAlone = (version == 3 && (state == u"theirs" || state == u"renamed" ||
                                                 state == u"gone")) ||
                               (version == 2 && state == u"torn");
        AppFixture app;
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        const bool told = state != u"untouched";
        if (told)
            app.dialogs.expectMessage();
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.shown().front().text,
                 u"Quillet was not closed properly. Recover the unsaved text of 1 document?\n\n"
                 u"%1 (%2 characters, changed less than a minute ago)"_s.arg(
                     QFileInfo(file).fileName()).arg(unsaved.size()));
        QCOMPARE(app.text(1)->Text(), unsaved);
        QVERIFY(!QFileInfo::exists(dead));

        // What "kept" holds, by the part of the name after the time.
        std::map<QString, QByteArray> kept;
        for (const QString& name : QDir(keptFolder).entryList(QDir::Files)) {
            QVERIFY2(Recovery::AsideTime(name).isValid(), qPrintable(name));
            kept[name.mid(17)] = TestFiles::read(keptFolder + name);
        }
        auto keptPath = [&](const QString& original) {
            const QStringList names = QDir(keptFolder).entryList({u"*-"_s + original});
            return names.isEmpty() ? QString() : keptFolder + names.first();
        };
        const QString message = told ? app.dialogs.messages().value(0) : QString();
        if (putBack) {
            QCOMPARE(TestFiles::read(file), old);
            QCOMPARE(mtimeNsOf(file), oldTime);
            QCOMPARE(kept.size(), size_t(2));
            QCOMPARE(kept[QFileInfo(file).fileName()], torn);
            QCOMPARE(kept[u"inplace-1.bak"_s], whole);
            QCOMPARE(message, u"A save of \"%1\" was cut off in the middle; the file has its old "
                              u"text again. What it held is kept in \"%2\", the old and the new "
                              u"text in \"%3\"."_s.arg(file, keptPath(QFileInfo(file).fileName()),
                                                       keptPath(u"inplace-1.bak"_s)));
        } else if (leftAlone) {
            const QByteArray now = state == u"theirs" ? theirs : state == u"gone" ? "<unreadable>"
                                                                                 : torn;
            QCOMPARE(TestFiles::read(file), now);
            QCOMPARE(kept.size(), size_t(1));
            QCOMPARE(kept[u"inplace-1.bak"_s], whole);
            const QString where = keptPath(u"inplace-1.bak"_s);
            if (state == u"gone")
                QCOMPARE(message, u"A save of \"%1\" was cut off, and the file is gone; nothing "
                                  u"was written. The old and the new text are kept in \"%2\"."_s
                                      .arg(file, where));
            else if (version == 2)
                QCOMPARE(message, u"A save of \"%1\" was cut off by an earlier version, whose "
                                  u"backup cannot tell a torn file from a later change, so the "
                                  u"file was left as it is. Its old text is kept in \"%2\"."_s
                                      .arg(file, where));
            else
                QCOMPARE(message, u"A save of \"%1\" was cut off, and the file has been changed "
                                  u"since (by another program, or saved again), so it was left "
                                  u"as it is. The old and the new text of the cut-off save are "
                                  u"kept in \"%2\"."_s.arg(file, where));
        } else {
            QCOMPARE(TestFiles::read(file), state == u"completed" ? fresh : old);
            QVERIFY(kept.empty());
            if (state == u"completed")
                QCOMPARE(message, u"A save of \"%1\" was cut off after it had written the whole "
                                  u"new text; the file keeps it."_s.arg(file));
            if (state == u"cut backup")
                QCOMPARE(message, u"A save of \"%1\" was cut off before it changed the file, "
                                  u"which is whole; its unfinished backup (It was cut short) has "
                                  u"been removed."_s.arg(file));
        }

        // Save writes the recovered text without a question over what the journal knew or over
        // our own save, and asks first over anyone else's bytes (No keeps them).
        const bool asks = state == u"theirs" || state == u"renamed" ||
                          (version == 2 && state == u"torn");
        app.main.mdiArea()->setActiveSubWindow(app.doc(1));
        if (asks)
            app.dialogs.expectQuestion(MessageAnswer::No);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(Modified[1], asks);
        if (!asks)
            QCOMPARE(TestFiles::read(file), fresh);
    }

    // A file whose name is no text (a byte that is no UTF-8) is judged and put back by its
    // name's bytes, as it was saved.
    void tornFileOfANameThatIsNoText() {
        const QByteArray old = "old line one\r\nold line two\r\n";
        const QByteArray fresh = "NEW HEAD, LONGER THAN IT WAS\r\nold line two\r\n";
        const QByteArray torn = fresh.left(10) + old.mid(10);
        const FileName file = FileName::fromPath(files.path()).child("torn-\xff.txt");
        auto write = [&](const QByteArray& bytes) {
            const int fd = ::open(file.native(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) ==
                                           ssize_t(bytes.size());
            return ::close(fd) == 0 && ok;
        };
        auto read = [&] {
            QByteArray bytes(4096, '\0');
            const int fd = ::open(file.native(), O_RDONLY);
            const ssize_t n = fd < 0 ? -1 : ::read(fd, bytes.data(), size_t(bytes.size()));
            ::close(fd);
            return n < 0 ? QByteArray("<unreadable>") : bytes.left(n);
        };
        QVERIFY(write(old));
        const QString dead = makeDeadFolder(u"9-dead"_s);
        QVERIFY(TestFiles::write(dead + u"/inplace-1.bak"_s, TestBackups::Of(file, old, fresh)));
        QVERIFY(write(torn));
        QDir(Recovery::RootFolder() + u"/kept"_s).removeRecursively();
        AppFixture app;
        app.dialogs.expectMessage();
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.done());
        QCOMPARE(read(), old);
        QVERIFY2(app.dialogs.messages().value(0).contains(u"the file has its old text again"_s),
                 qPrintable(app.dialogs.messages().value(0)));
        // Qt's listing leaves out a name that is no text: the folder is read by its bytes.
        const FileName keptFolder = FileName::fromPath(Recovery::RootFolder() + u"/kept"_s);
        QList<QByteArray> kept;
        if (DIR* d = ::opendir(keptFolder.native())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    kept << QByteArray(e->d_name);
            ::closedir(d);
        }
        auto removed = qScopeGuard([&] {
            for (const QByteArray& name : kept)
                ::unlink(keptFolder.child(name).native());
            ::unlink(file.native());
        });
        QList<QByteArray> originals;
        for (const QByteArray& name : kept)
            originals << name.mid(17);
        std::sort(originals.begin(), originals.end());
        QCOMPARE(originals, QList<QByteArray>({"inplace-1.bak", "torn-\xff.txt"}));
    }

    // A torn file whose old bytes cannot be written now (read-only) is copied to "kept" and
    // left as it is, and the question says so; the backup stays for a later start, which puts
    // the old bytes back only while the file is still torn the same way: once the user has saved
    // it since, the old bytes never go over it.
    void putBackThatFailsIsTriedAgain_data() {
        QTest::addColumn<QString>("between"); // what happened to the file before the next start
        QTest::newRow("writable again") << u"nothing"_s;
        QTest::newRow("saved by the user since") << u"saved"_s;
    }
    void putBackThatFailsIsTriedAgain() {
        QFETCH(QString, between);
        const QByteArray old = "old line one\r\nold line two\r\n";
        const QByteArray fresh = "NEW HEAD, LONGER THAN IT WAS\r\nold line two\r\n";
        const QByteArray torn = fresh.left(10) + old.mid(10);
        const QByteArray saved = "saved by the user since\r\n";
        const QString file = files.filePath(
            u"again-%1.txt"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, old));
        static int run = 0;
        const QString dead = makeDeadFolder(u"%1-dead"_s.arg(100 + ++run));
        const QString backup = dead + u"/inplace-1.bak"_s;
        const QByteArray whole = TestBackups::Of(file, old, fresh, mtimeNsOf(file));
        QVERIFY(TestFiles::write(backup, whole));
        QVERIFY(TestFiles::write(file, torn));
        // Writes refused: by its mode, or for root (whom modes do not stop) by the immutable flag.
        auto setWritable = [&](bool writable) {
            if (::geteuid() != 0)
                return ::chmod(QFile::encodeName(file).constData(), writable ? 0644 : 0444) == 0;
            QProcess chattr;
            chattr.start(u"chattr"_s, {writable ? u"-i"_s : u"+i"_s, file});
            return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit &&
                   chattr.exitCode() == 0;
        };
        if (!setWritable(false))
            QSKIP("cannot make a file read-only here (chattr +i refused or missing)");
        auto writable = qScopeGuard([&] { setWritable(true); });
        const QString reason =
            ::geteuid() == 0 ? u"Operation not permitted"_s : u"Permission denied"_s;
        const QString keptFolder = Recovery::RootFolder() + u"/kept/"_s;
        QDir(keptFolder).removeRecursively();
        {
            AppFixture start;
            start.dialogs.expectMessage();
            Recovery::OfferRecovery(start.main);
            QVERIFY(start.dialogs.done());
            const QStringList copies = QDir(keptFolder).entryList(QDir::Files);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(TestFiles::read(keptFolder + copies[0]), torn);
            QCOMPARE(start.dialogs.messages(),
                     QStringList{u"A save of \"%1\" was cut off in the middle, and its old text "
                                 u"could not be put back (%2). What the file holds is kept in "
                                 u"\"%3\", the old and the new text in \"%4\"; the next start "
                                 u"tries again."_s.arg(file, reason, keptFolder + copies[0],
                                                       backup)});
            QCOMPARE(TestFiles::read(backup), whole);
            QCOMPARE(TestFiles::read(file), torn);
        }
        QVERIFY(setWritable(true));
        if (between == u"saved") {
            QVERIFY(TestFiles::write(file + u".new"_s, saved));
            QVERIFY(::rename(QFile::encodeName(file + u".new"_s).constData(),
                             QFile::encodeName(file).constData()) == 0);
        }
        AppFixture next;
        next.dialogs.expectMessage();
        Recovery::OfferRecovery(next.main);
        QVERIFY(next.dialogs.done());
        QCOMPARE(TestFiles::read(file), between == u"saved" ? saved : old);
        QVERIFY(!QFileInfo::exists(dead));
        const QStringList keptBackups = QDir(keptFolder).entryList({u"*-inplace-1.bak"_s});
        QCOMPARE(keptBackups.size(), 1);
        QCOMPARE(TestFiles::read(keptFolder + keptBackups[0]), whole);
        QVERIFY2(next.dialogs.messages().value(0).startsWith(
                     between == u"saved" ? u"A save of \"%1\" was cut off, and the file has been "
                                           u"changed since"_s.arg(file)
                                         : u"A save of \"%1\" was cut off in the middle; the file "
                                           u"has its old text again."_s.arg(file)),
                 qPrintable(next.dialogs.messages().value(0)));
        // Named once: the start after that has nothing to say.
        next.main.close();
        AppFixture third;
        Recovery::OfferRecovery(third.main);
        QVERIFY(third.dialogs.shown().empty());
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

    // No deletes nothing: the journals it declines go to "declined", under the time of the move
    // and their own names, and are never offered again.
    void noKeepsThemAside() {
        const QString declined = Recovery::RootFolder() + u"/declined"_s;
        QDir(declined).removeRecursively();
        const QString dead = makeDeadFolder(u"3-dead"_s);
        writeJournal(dead + u"/journal-a.journal"_s, entry(u"declined text"_s, 1));
        writeJournal(dead + u"/journal-b.journal"_s, entry(u"more"_s, 2));
        const QByteArray a = TestFiles::read(dead + u"/journal-a.journal"_s);
        // Declined eight days ago: the start lets it go.
        QVERIFY(QDir().mkpath(declined));
        const QString expired =
            declined + u'/' +
            QDateTime::currentDateTimeUtc().addDays(-8).toString(u"yyyyMMdd'T'HHmmss'Z'"_s) +
            u"-journal-z.journal"_s;
        QVERIFY(TestFiles::write(expired, "old"));
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        {
            AppFixture app;
            app.dialogs.expectQuestion(MessageAnswer::No);
            Recovery::OfferRecovery(app.main);
            QVERIFY(!QFileInfo::exists(dead));
            QCOMPARE(app.openCount(), 1);
            QVERIFY(!Modified[1] && app.text(1)->Text().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(expired));
        const QStringList moved = QDir(declined).entryList(QDir::Files);
        QCOMPARE(moved.size(), 2);
        QVERIFY2(moved[0].endsWith(u"Z-journal-a.journal"_s), qPrintable(moved[0]));
        QVERIFY2(moved[1].endsWith(u"Z-journal-b.journal"_s), qPrintable(moved[1]));
        const QDateTime at = Recovery::AsideTime(moved[0]);
        QVERIFY(at >= before && at <= QDateTime::currentDateTimeUtc());
        QCOMPARE(TestFiles::read(declined + u'/' + moved[0]), a);
        AppFixture again;
        Recovery::OfferRecovery(again.main);
        QVERIFY(again.dialogs.shown().empty());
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
        for (const QString& how : {u"check value wrong"_s, u"length cut"_s}) {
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

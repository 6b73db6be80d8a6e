// A save killed at each of its file-system calls in turn, as crash-consistency studies do it: the
// program runs in a child process that strace kills at its Nth call of one kind, the next start
// recovers, and every time the file must hold its old bytes or its new bytes whole, with the
// unsaved text back whole. Recovery itself is swept the same way: killed at each of its calls,
// the start after it offers each document once, its text whole. The same mechanism fails the
// last step of a save that is otherwise done. The start after a cut-off in-place save is swept too, at each call of its put-back, with
// the file torn, finished, untouched, or since written by someone else: nothing whole is ever
// lost. Where strace cannot trace (no ptrace here), the cases say SKIP.
#include "files/AsideFolder.h"
#include "platform/CheckValue.h"
#include "files/DocumentJournal.h"
#include "files/FileVersions.h"
#include "files/VersionKeeping.h"
#include "files/InPlaceBackup.h"
#include "files/JournalWriter.h"
#include "files/Recovery.h"
#include "files/RecoveryFolder.h"
#include "support/AppFixture.h"
#include "support/Backups.h"
#include "support/Files.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

const QByteArray OldBytes = "line one\r\nline two\r\n";
const QString Typed = u"new "_s;
const QString NewText = u"new line one\r\nline two\r\n"_s;
const QByteArray NewBytes = NewText.toUtf8();
// Typed after the first journal was written, for the journal's own sweep.
const QString MoreTyped = u"more "_s;
const QString MoreText = MoreTyped + NewText;

// For the start's sweep: a few pages each, so that the put-back takes several writes.
QByteArray numberedLines(const QString& format, int count) {
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += format.arg(i, 3, 10, QLatin1Char('0')).toUtf8();
    return lines;
}
const QByteArray StartOld = numberedLines(u"old line %1\r\n"_s, 700);
const QByteArray StartNew = numberedLines(u"NEW LINE %1\r\n"_s, 800);
const QByteArray Theirs = QByteArray("their later work\n").repeated(50);

// The calls a kill is tried at: every one that reads or changes a file or a folder.
const QString FileCalls =
    u"openat,read,pread64,write,pwrite64,close,fstat,newfstatat,statx,faccessat,faccessat2,"
    "fsync,fdatasync,ftruncate,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,"
    "link,linkat,copy_file_range,fchmod,fchown,fsetxattr,listxattr,getxattr,utimensat,flock,lseek,"
    "fadvise64"_s;

// What a dead instance left for the recovery sweep: a journal of the file, one of an untitled
// document, and one whose middle record is damaged, which gives back what comes before it.
const QString TiedText = u"recovered into the file\r\n"_s;
const QString UntitledText = u"untitled \u20AC\U0001F600\r\n"_s;
const QString DamagedBase = u"base\r\n"_s;
const QString DamagedText = u"kept base\r\n"_s;

// What the child does once strace is on: save the file in either way (in place, a longer text or
// a shorter one), write its journal again after more typing, recover what a dead instance left,
// or start after a cut-off in-place save.
enum class Kind { Replace, InPlace, InPlaceShorter, Journal, Recovery, Start };

// The shorter text: the first word deleted rather than one typed.
const qsizetype Deleted = 5;
const QString ShorterText = u"one\r\nline two\r\n"_s;

QString newTextOf(Kind kind) {
    return kind == Kind::InPlaceShorter ? ShorterText : NewText;
}

bool inPlace(Kind kind) {
    return kind == Kind::InPlace || kind == Kind::InPlaceShorter;
}

// The saving child: what the sweep kills, or what the injected fault fails.
const char* const ChildFile = "QUILLET_SWEEP_FILE";
const char* const ChildWaits = "QUILLET_SWEEP_WAIT";         // for SIGUSR1, once strace is on
const char* const ChildUnconfirmed = "QUILLET_SWEEP_UNCONFIRMED"; // the reason expected
const char* const ChildFails = "QUILLET_SWEEP_FAILS";         // the save fails for this reason
const char* const ChildJournals = "QUILLET_SWEEP_JOURNAL";    // writes the journal, not the file
const char* const ChildRecovers = "QUILLET_SWEEP_RECOVER";    // recovers, answering Yes
const char* const ChildDeletes = "QUILLET_SWEEP_SHORTER";     // deletes a word, not types one
const char* const ChildStarts = "QUILLET_SWEEP_START";        // starts after a crash, no save
// Opened (and not found) by the starting child when the question comes: the put-back is over.
const char* const QuestionMarker = "/quillet-sweep-question-marker";

Recovery::DocumentJournal* journalOf(Form1* form) {
    return form->findChild<Recovery::DocumentJournal*>(QString(), Qt::FindDirectChildrenOnly);
}

// Answers Yes to the recovery question and OK to every message, and keeps their texts: what the
// start after a crash asks depends on where the crash came.
struct StartAnswers : Platform::Dialogs {
    QStringList shown;
    int unexpected = 0;
    Platform::MessageAnswer messageBox(QWidget*, const QString& text,
                                       Platform::MessageButtons) override {
        shown << text;
        return Platform::MessageAnswer::Ok;
    }
    Platform::MessageAnswer question(QWidget*, const QString&, const QString& text,
                                     Platform::MessageAnswer) override {
        if (qEnvironmentVariableIsSet(ChildStarts))
            ::close(::open(QuestionMarker, O_RDONLY | O_CLOEXEC));
        shown << text;
        return Platform::MessageAnswer::Yes;
    }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&, bool) override {
        return ++unexpected, std::nullopt;
    }
    std::optional<int> numberBox(QWidget*, const QString&, const QString&, int, int,
                                 int) override {
        return ++unexpected, std::nullopt;
    }
    std::optional<QString> fileDialog(QWidget*, Platform::FileDialogKind, const QStringList&, bool,
                                      bool) override {
        return ++unexpected, std::nullopt;
    }
    bool printerDialog(QWidget*, QPrinter&) override { return ++unexpected, false; }
    std::optional<QColor> colorDialog(QWidget*, const QColor&) override {
        return ++unexpected, std::nullopt;
    }
    void showModal(QDialog&) override { ++unexpected; }
};

QString strace() {
    return QStandardPaths::findExecutable(u"strace"_s);
}

QProcessEnvironment childEnvironment(const QString& file) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildFile), file);
    return env;
}

// Waits until every thread of `pid` is traced.
bool traced(qint64 pid) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        const QStringList tasks =
            QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        bool all = !tasks.isEmpty();
        for (const QString& task : tasks) {
            const QByteArray status =
                TestFiles::read(u"/proc/%1/task/%2/status"_s.arg(pid).arg(task));
            const qsizetype at = status.indexOf("TracerPid:");
            all = all && at >= 0 && status.mid(at + 10).trimmed().split('\n').value(0) != "0";
        }
        if (all)
            return true;
        QThread::msleep(5); // another process's progress: nothing to wait on but time
    }
    return false;
}

struct ChildRun {
    bool started = false; // strace attached and the save was let go
    bool killed = false;
    QString output;       // the child's and strace's, for a failure message
};

// Starts the saving child, lets strace attach with `straceArgs`, and lets the save go.
ChildRun runTraced(Kind kind, const QString& file, const QStringList& straceArgs) {
    ChildRun run;
    QProcess child;
    QProcessEnvironment env = childEnvironment(file);
    env.insert(QString::fromLatin1(ChildWaits), u"1"_s);
    if (kind == Kind::Journal)
        env.insert(QString::fromLatin1(ChildJournals), u"1"_s);
    if (kind == Kind::InPlaceShorter)
        env.insert(QString::fromLatin1(ChildDeletes), u"1"_s);
    if (kind == Kind::Recovery || kind == Kind::Start)
        env.insert(QString::fromLatin1(ChildRecovers), u"1"_s);
    if (kind == Kind::Start)
        env.insert(QString::fromLatin1(ChildStarts), u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath());
    QByteArray out;
    while (!out.contains("ready\n") && child.waitForReadyRead(30000))
        out += child.readAll();
    if (!out.contains("ready\n")) {
        child.kill();
        child.waitForFinished();
        run.output = QString::fromLocal8Bit(out + child.readAll());
        return run;
    }
    QProcess tracer;
    tracer.setProcessChannelMode(QProcess::MergedChannels);
    tracer.start(strace(), QStringList{u"-f"_s, u"-p"_s, QString::number(child.processId())} +
                               straceArgs);
    if (!traced(child.processId())) {
        child.kill();
        tracer.waitForFinished();
        child.waitForFinished();
        run.output = QString::fromLocal8Bit(tracer.readAll());
        return run;
    }
    run.started = true;
    ::kill(pid_t(child.processId()), SIGUSR1);
    child.waitForFinished(60000);
    tracer.waitForFinished(60000);
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.output = QString::fromLocal8Bit(out + child.readAll() + tracer.readAll());
    return run;
}

// The calls of a whole save, each as its kind and its number among the calls of that kind in
// its thread, which is how strace counts them for `when`, with strace's line of it. A start's
// calls end where its question comes.
struct Call {
    QString name;
    int n = 0;
    QString line;
};
QList<Call> callsOf(const QString& log) {
    static const QRegularExpression call(u"^(\\d+)\\s+([a-z0-9_]+)\\("_s);
    std::map<std::pair<QString, QString>, int> seen;
    std::set<std::pair<QString, int>> points;
    QList<Call> calls;
    for (const QString& line : QString::fromLocal8Bit(TestFiles::read(log)).split(u'\n')) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        if (line.contains(QLatin1StringView(QuestionMarker)))
            break;
        const int n = ++seen[{m.captured(1), m.captured(2)}];
        // Another thread's call of a kind and number already listed is no other kill point:
        // strace stops whichever thread gets there first, and that is the one listed.
        if (!points.insert({m.captured(2), n}).second)
            continue;
        calls.append({m.captured(2), n, line});
    }
    return calls;
}

// The versions listed of `file` that do not hold its bytes before the save: none may, for a
// version is listed only once whole.
QStringList halfVersions(const QString& file) {
    QStringList half;
    for (const FileVersions::Version& v :
         FileVersions::List(FileVersions::CanonicalOf(FileName::fromPath(file))))
        if (TestFiles::read(v.path.path()) != OldBytes)
            half << v.path.path();
    return half;
}

QStringList strayTemporaries(const QString& folder) {
    return QDir(folder).entryList({u".*.tmp"_s}, QDir::Files | QDir::Hidden);
}

// Removes what instances that are gone left, and what recovery put aside.
void clearDeadInstances() {
    const QString root = Recovery::RootFolder();
    for (const QString& name : QDir(root).entryList({u"instance-*"_s}, QDir::Dirs))
        if (!Recovery::IsHeld(root + u'/' + name))
            QDir(root + u'/' + name).removeRecursively();
    QDir(root + u"/damaged"_s).removeRecursively();
}

Journal::Entry journalEntry(const QString& text, short slot, const QString& file = {}) {
    Journal::Entry e;
    e.text = text;
    e.slot = slot;
    e.filePath = FileName::fromPath(file);
    e.fileTitle = file.isEmpty() ? QString() : QFileInfo(file).fileName();
    return e;
}

// Leaves what a dead instance left for the recovery sweep; gives the damaged journal's bytes.
QByteArray leaveJournals(const QString& file) {
    clearDeadInstances();
    const QString dead = Recovery::RootFolder() + u"/instance-1-swept"_s;
    QDir().mkpath(dead);
    TestFiles::write(dead + u"/lock"_s, {});
    std::atomic_bool cancel{false};
    Journal::WriteFile(dead + u"/journal-a.journal"_s, journalEntry(TiedText, 1, file), cancel);
    Journal::WriteFile(dead + u"/journal-b.journal"_s, journalEntry(UntitledText, 2), cancel);
    QByteArray damaged;
    const auto base = Journal::EncodeBase(journalEntry(DamagedBase, 3), [&](QByteArrayView b) {
        damaged += b;
        return true;
    });
    damaged += Journal::EncodeEdit({0, 0, u"kept "_s}, base->check);
    QByteArray wrong = Journal::EncodeEdit({0, 0, u"lost "_s}, base->check);
    wrong[wrong.indexOf('\n') - 1] ^= 1; // its check value
    damaged += wrong + Journal::EncodeEdit({0, 0, u"after "_s}, base->check);
    TestFiles::write(dead + u"/journal-c.journal"_s, damaged);
    return damaged;
}

} // namespace

class TestCrashSweep : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A fresh file to save, with a second name for an in-place save.
    QString prepare(Kind kind, const char* name) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile::remove(file);
        QFile::remove(file + u".link"_s);
        TestFiles::write(file, OldBytes);
        QDir(FileVersions::RootFolder()).removeRecursively(); // each run keeps its own
        if (inPlace(kind))
            ::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(file + u".link"_s).constData());
        return file;
    }

    // What a crash in an in-place save of `file` from StartOld to StartNew leaves: a dead
    // instance's folder with the backup and the document's journal, and the file as `state`
    // says. Nothing else is in the recovery folder.
    void prepareStart(const QString& state, const QString& file) {
        const QString root = Recovery::RootFolder();
        for (const QString& name :
             QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!name.startsWith(u"instance-"_s) || !Recovery::IsHeld(root + u'/' + name))
                QDir(root + u'/' + name).removeRecursively();
        QFile::remove(file);
        QVERIFY(TestFiles::write(file, StartOld));
        const std::optional<FileIdentity> old = FileIdentity::Of(FileName::fromPath(file));
        QVERIFY(old);
        const QString dead = root + u"/instance-1-sweep"_s;
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(TestFiles::write(dead + u"/lock"_s, {}));
        QVERIFY(TestFiles::write(dead + u"/inplace-1.bak"_s,
                                 TestBackups::Of(file, StartOld, StartNew, old->mtimeNs)));
        Journal::Entry e;
        e.filePath = FileName::fromPath(file);
        e.fileTitle = QFileInfo(file).fileName();
        e.slot = 1;
        e.text = QString::fromUtf8(StartNew);
        e.diskIdentity = *old;
        e.diskIdentity->check = CheckValue::of(StartOld);
        std::atomic_bool cancel{false};
        QVERIFY(Journal::WriteFile(dead + u"/journal-1.journal"_s, e, cancel).ok);
        // In place, as a save writes: the same inode.
        if (state == u"torn")
            QVERIFY(TestFiles::write(file, StartNew.left(5000) + StartOld.mid(5000)));
        if (state == u"torn long")
            QVERIFY(TestFiles::write(file, StartNew.left(StartOld.size() + 700)));
        if (state == u"completed")
            QVERIFY(TestFiles::write(file, StartNew));
        if (state == u"theirs")
            QVERIFY(TestFiles::write(file, Theirs));
        if (state == u"renamed") {
            QVERIFY(TestFiles::write(file + u".theirs"_s, Theirs));
            QVERIFY(::rename(QFile::encodeName(file + u".theirs"_s).constData(),
                             QFile::encodeName(file).constData()) == 0);
        }
    }

    // A start that runs to its end after the one that was killed, and what it must leave.
    void checkStartOutcome(const QString& state, const QString& file, const QString& at) {
        StartAnswers answers;
        MDIForm1 main(answers);
        main.show();
        Recovery::OfferRecovery(main);
        const QString told = u"; told: "_s + answers.shown.join(u" | "_s);
        const QByteArray bytes = TestFiles::read(file);
        const QByteArray expected = state.startsWith(u"torn"_s) || state == u"untouched"
                                        ? StartOld
                                        : state == u"completed" ? StartNew : Theirs;
        QVERIFY2(bytes == expected, qPrintable(at + u": the file holds "_s +
                                               QString::fromLatin1(bytes.left(40)) + told));
        // Every whole copy there is: the file, what "kept" holds, and the old and the new bytes
        // of each backup kept there.
        QList<QByteArray> copies{bytes};
        const QString kept = Recovery::RootFolder() + u"/kept/"_s;
        for (const QString& name : QDir(kept).entryList(QDir::Files)) {
            QVERIFY2(Recovery::AsideTime(name).isValid(), qPrintable(at + u": kept "_s + name));
            copies << TestFiles::read(kept + name);
            const InPlaceBackup::ReadResult r = InPlaceBackup::Read(kept + name);
            if (r.state != InPlaceBackup::State::Whole)
                continue;
            QByteArray side;
            if (InPlaceBackup::OldBytes(r.backup)(0, r.backup.sides.oldLength, side))
                copies << side;
            if (InPlaceBackup::NewBytes(r.backup)(0, r.backup.sides.newLength, side))
                copies << side;
        }
        QList<short> tied;
        for (short s = 1; s <= MaxDocuments; ++s)
            if (SlotInUse[s] && DocFilePath[s] == FileName::fromPath(file))
                tied << s;
        QVERIFY2(tied.size() == 1, qPrintable(at + u": %1 windows for the file"_s.arg(tied.size()) +
                                              told));
        const QString recovered = Documents[tied[0]]->Text1->Text();
        QVERIFY2(recovered == QString::fromUtf8(StartNew), qPrintable(at + u": recovered "_s +
                                                                       recovered.left(40)));
        // A finished save let its old text go, as any save does; nothing else is ever lost.
        if (state != u"completed")
            QVERIFY2(copies.contains(StartOld),
                     qPrintable(at + u": the old text is gone"_s + told));
        QVERIFY2(copies.contains(StartNew) || recovered == QString::fromUtf8(StartNew),
                 qPrintable(at + u": the new text is gone"_s + told));
        if (state == u"theirs" || state == u"renamed")
            QVERIFY2(copies.contains(Theirs), qPrintable(at + u": their bytes are gone"_s + told));
        QCOMPARE(answers.unexpected, 0);
        for (const QString& name :
             QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
            QVERIFY2(Recovery::IsHeld(Recovery::RootFolder() + u'/' + name),
                     qPrintable(at + u": left "_s + name));
    }

private slots:
    void initTestCase() {
        if (strace().isEmpty())
            QSKIP("strace is not installed");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(strace(), {u"-qq"_s, u"-o"_s, u"/dev/null"_s,
                               u"-e"_s, u"inject=getpid:retval=42"_s, u"true"_s});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP(qPrintable(u"strace cannot trace or inject here: "_s +
                             QString::fromLocal8Bit(probe.readAll()).trimmed()));
    }


    // The new bytes are in place when the folder's sync (after the rename) or the in-place
    // close fails: the save is done, the document takes the new file as its own (a second Save
    // asks nothing), no backup is left to put old bytes back over the new, and the user is told
    // that the system could not confirm it reached the disk.
    void lastStepFailedIsStillDone_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("call");
        QTest::newRow("replacing save, the folder's fsync") << Kind::Replace << u"fsync"_s;
        QTest::newRow("in-place save, the close") << Kind::InPlace << u"close"_s;
    }
    void lastStepFailedIsStillDone() {
        QFETCH(Kind, kind);
        QFETCH(QString, call);
        const QString file = prepare(kind, "unconfirmed.txt");
        const QString faulty = kind == Kind::Replace ? dir.path() : file;
        const QString out = saveWithFault(file, ChildUnconfirmed, faulty,
                                          u"inject=%1:error=EIO"_s.arg(call), call);
        QVERIFY2(out.contains(u"PASS   : SavingChild::save()"_s) && out.contains(u" 0 failed"_s),
                 qPrintable(out));
        QCOMPARE(TestFiles::read(file), NewBytes);
        const QStringList left = QDir(Recovery::RootFolder())
                                     .entryList({u"instance-*"_s}, QDir::Dirs);
        for (const QString& instance : left)
            QCOMPARE(QDir(Recovery::RootFolder() + u'/' + instance)
                         .entryList({u"inplace-*"_s}, QDir::Files),
                     QStringList());
        QCOMPARE(strayTemporaries(dir.path()), QStringList());
    }

    // An in-place rewrite that fails once it has begun (its first write to the file, or the cut
    // to length) puts the old bytes back from the backup, at once: the file is as it was, the
    // backup gone, the document still changed, and the message names the system's reason.
    void failedRewritePutsTheOldBytesBack_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("the first write") << u"pwrite64"_s;
        QTest::newRow("the cut to length") << u"ftruncate"_s;
    }
    void failedRewritePutsTheOldBytesBack() {
        QFETCH(QString, call);
        const QString file = prepare(Kind::InPlace, "failed.txt");
        const QString out = saveWithFault(file, ChildFails, file,
                                          u"inject=%1:error=EIO:when=1"_s.arg(call), call);
        QVERIFY2(out.contains(u"PASS   : SavingChild::save()"_s) && out.contains(u" 0 failed"_s),
                 qPrintable(out));
        QCOMPARE(TestFiles::read(file), OldBytes);
        QCOMPARE(TestFiles::read(file + u".link"_s), OldBytes);
        for (const QString& instance :
             QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
            QCOMPARE(QDir(Recovery::RootFolder() + u'/' + instance)
                         .entryList({u"inplace-*"_s}, QDir::Files),
                     QStringList());
    }

    // Killed at every file-system call of the save in turn, keeping its earlier version
    // included; each time the next start must find the file old or new and whole, no temporary
    // left in the user's folder, no half version listed, and the unsaved text back whole (in
    // the file, or in one recovered window tied to it). An in-place save
    // killed once the new bytes are all in the file (at the cut to length, the file's sync, the
    // backup's removal) was done: the file keeps the new text. The journal's write after more
    // typing is swept the same way: the text comes back as the write before it left it, or as
    // the write itself did.
    void killedAtEveryCall_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("replacing save") << Kind::Replace;
        QTest::newRow("in-place save") << Kind::InPlace;
        QTest::newRow("in-place save of a shorter text") << Kind::InPlaceShorter;
        QTest::newRow("journal write") << Kind::Journal;
    }
    void killedAtEveryCall() {
        QFETCH(Kind, kind);
        const QString newText = newTextOf(kind);
        const QByteArray newBytes = newText.toUtf8();
        // One whole save, traced, gives the calls to kill at.
        const QString log = dir.filePath(u"calls.log"_s);
        QString file = prepare(kind, "swept.txt");
        const ChildRun whole =
            runTraced(kind, file, {u"-o"_s, log, u"-e"_s, u"trace="_s + FileCalls});
        if (!whole.started)
            QSKIP(qPrintable(u"strace cannot attach here: "_s + whole.output));
        QVERIFY2(!whole.killed, qPrintable(whole.output));
        QCOMPARE(TestFiles::read(file), kind == Kind::Journal ? OldBytes : newBytes);
        // The save kept the file's bytes before it as its earlier version.
        if (kind != Kind::Journal) {
            const QList<FileVersions::Version> kept =
                FileVersions::List(FileVersions::CanonicalOf(FileName::fromPath(file)));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(TestFiles::read(kept[0].path.path()), OldBytes);
        }
        // What the whole run left (a journal of unsaved text) is not for the runs to come.
        for (const QString& name :
             QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
            if (!Recovery::IsHeld(Recovery::RootFolder() + u'/' + name))
                QDir(Recovery::RootFolder() + u'/' + name).removeRecursively();
        const QList<Call> calls = callsOf(log);
        QVERIFY2(calls.size() > 5, TestFiles::read(log).constData());
        // The in-place save's cut to its length: from there on every new byte is in the file.
        const QRegularExpression cut(u"ftruncate\\(\\d+, %1\\)"_s.arg(newBytes.size()));
        qsizetype cutAt = -1;
        for (qsizetype i = 0; i < calls.size() && cutAt < 0; ++i)
            if (calls[i].name == u"ftruncate" && cut.match(calls[i].line).hasMatch())
                cutAt = i;
        if (inPlace(kind))
            QVERIFY2(cutAt > 0, TestFiles::read(log).constData());

        int killed = 0;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const auto& [name, n, line] = calls[i];
            const QString at = u"%1 #%2"_s.arg(name).arg(n);
            file = prepare(kind, "swept.txt");
            const ChildRun run = runTraced(
                kind, file, {u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + name, u"-e"_s,
                       u"inject=%1:signal=KILL:when=%2"_s.arg(name).arg(n)});
            QVERIFY2(run.started, qPrintable(at + u": "_s + run.output));
            killed += run.killed;

            StartAnswers answers;
            MDIForm1 main(answers);
            main.show();
            Recovery::OfferRecovery(main);
            const QByteArray bytes = TestFiles::read(file);
            QVERIFY2(bytes == OldBytes || bytes == newBytes,
                     qPrintable(at + u": the file holds "_s + QString::fromLatin1(bytes.toHex())));
            // At the cut a longer text is all there already; a shorter one is torn until cut.
            const bool done = inPlace(kind) && (i > cutAt || (i == cutAt && kind == Kind::InPlace));
            QVERIFY2(!done || bytes == newBytes,
                     qPrintable(at + u": a finished save was undone; told: "_s +
                                answers.shown.join(u" | "_s)));
            QVERIFY2(strayTemporaries(dir.path()).isEmpty(),
                     qPrintable(at + u": "_s + strayTemporaries(dir.path()).join(u' ')));
            QVERIFY2(halfVersions(file).isEmpty(),
                     qPrintable(at + u": half versions "_s + halfVersions(file).join(u' ')));
            QList<short> tied;
            for (short s = 1; s <= MaxDocuments; ++s)
                if (SlotInUse[s] && DocFilePath[s] == FileName::fromPath(file))
                    tied << s;
            QVERIFY2(tied.size() <= 1, qPrintable(at + u": more than one window for the file"_s));
            if (bytes == OldBytes)
                QVERIFY2(tied.size() == 1,
                         qPrintable(at + u": the unsaved text did not come back; asked: "_s +
                                    answers.shown.join(u" | "_s)));
            // A journal write cut off gives back the text of the write before it, or its own.
            for (short s : tied) {
                const QString text = Documents[s]->Text1->Text();
                QVERIFY2(text == newText || (kind == Kind::Journal && text == MoreText),
                         qPrintable(at + u": recovered "_s + text));
            }
            QCOMPARE(answers.unexpected, 0);
            // Nothing of the dead instance is left to offer again.
            for (const QString& name :
                 QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
                QVERIFY2(Recovery::IsHeld(Recovery::RootFolder() + u'/' + name),
                         qPrintable(at + u": left "_s + name));
        }
        QVERIFY2(killed > calls.size() / 2, qPrintable(QString::number(killed)));
        qInfo("%d calls, %d runs killed", int(calls.size()), killed);
    }

    // The start after a cut-off in-place save, killed at each call of its put-back (up to its
    // question), with the file as the crash left it or as someone made it since; then a start
    // that runs to its end. Whatever the kill, the file ends as it must (the old text again over
    // a tear, anyone else's bytes untouched), the old text, the new text and the other
    // program's bytes each exist somewhere whole, and the document comes back once.
    void putBackKilledAtEveryCall_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("torn") << u"torn"_s;
        QTest::newRow("torn past the old end") << u"torn long"_s;
        QTest::newRow("completed") << u"completed"_s;
        QTest::newRow("untouched") << u"untouched"_s;
        QTest::newRow("rewritten in place by another program") << u"theirs"_s;
        QTest::newRow("replaced by rename") << u"renamed"_s;
    }
    void putBackKilledAtEveryCall() {
        QFETCH(QString, state);
        const QString file = dir.filePath(u"put-back.txt"_s);
        const QString log = dir.filePath(u"start-calls.log"_s);
        prepareStart(state, file);
        const ChildRun whole =
            runTraced(Kind::Start, file, {u"-o"_s, log, u"-e"_s, u"trace="_s + FileCalls});
        if (!whole.started)
            QSKIP(qPrintable(u"strace cannot attach here: "_s + whole.output));
        QVERIFY2(!whole.killed, qPrintable(whole.output));
        checkStartOutcome(state, file, u"whole run"_s);
        const QList<Call> calls = callsOf(log);
        QVERIFY2(calls.size() > 5, TestFiles::read(log).constData());
        int killed = 0;
        for (const auto& [name, n, line] : calls) {
            const QString at = u"%1 #%2 (%3)"_s.arg(name).arg(n).arg(line.left(120));
            prepareStart(state, file);
            const ChildRun run = runTraced(
                Kind::Start, file,
                {u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + name, u"-e"_s,
                 u"inject=%1:signal=KILL:when=%2"_s.arg(name).arg(n)});
            QVERIFY2(run.started, qPrintable(at + u": "_s + run.output));
            killed += run.killed;
            checkStartOutcome(state, file, at);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(killed > calls.size() / 2, qPrintable(QString::number(killed)));
        qInfo("%d calls, %d runs killed", int(calls.size()), killed);
    }

    // Recovery killed at every file-system call of its own in turn (reading the journals,
    // keeping the damaged one's bytes, opening the documents, writing their new journals,
    // letting the old ones go, removing the dead folder): each time the next start offers each
    // document once and gives each back once with its text whole, and the damaged journal's
    // bytes are kept once. The run that is not killed ends as a kill after its last call would.
    void killedInRecoveryAtEveryCall() {
        const QString log = dir.filePath(u"recovery-calls.log"_s);
        const QString file = dir.filePath(u"recovered.txt"_s);
        TestFiles::write(file, OldBytes);
        const QByteArray damaged = leaveJournals(file);
        const ChildRun whole =
            runTraced(Kind::Recovery, file, {u"-o"_s, log, u"-e"_s, u"trace="_s + FileCalls});
        if (!whole.started)
            QSKIP(qPrintable(u"strace cannot attach here: "_s + whole.output));
        QVERIFY2(!whole.killed, qPrintable(whole.output));
        startsWithEachOnce(u"after the whole recovery"_s, file, damaged);
        const QList<Call> calls = callsOf(log);
        QVERIFY2(calls.size() > 10, TestFiles::read(log).constData());

        int killed = 0;
        for (const auto& [name, n, line] : calls) {
            const QString at = u"%1 #%2"_s.arg(name).arg(n);
            leaveJournals(file);
            const ChildRun run = runTraced(
                Kind::Recovery, file,
                {u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + name, u"-e"_s,
                 u"inject=%1:signal=KILL:when=%2"_s.arg(name).arg(n)});
            QVERIFY2(run.started, qPrintable(at + u": "_s + run.output));
            killed += run.killed;
            startsWithEachOnce(at, file, damaged);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(killed > calls.size() / 2, qPrintable(QString::number(killed)));
        qInfo("%d calls, %d runs killed", int(calls.size()), killed);
    }

private:
    // Runs the saving child with `call` on `watched` made to fail as `inject` says (strace),
    // the child told by `childKey` what to expect; its output.
    QString saveWithFault(const QString& file, const char* childKey, const QString& watched,
                          const QString& inject, const QString& call) {
        QProcess child;
        QProcessEnvironment env = childEnvironment(file);
        env.insert(QString::fromLatin1(childKey), u"Input/output error"_s);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(strace(), {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-P"_s, watched,
                               u"-e"_s, u"trace="_s + call, u"-e"_s, inject, u"--"_s,
                               QCoreApplication::applicationFilePath()});
        if (!child.waitForFinished(120000))
            return u"the saving child did not finish"_s;
        return QString::fromLocal8Bit(child.readAll());
    }

    // The start after a recovery that ended at `at`: one question naming the three documents,
    // each given back once with its whole text (the file's own tied to it), the damaged
    // journal's bytes kept once, and nothing of a dead instance left.
    void startsWithEachOnce(const QString& at, const QString& file, const QByteArray& damaged) {
        StartAnswers answers;
        MDIForm1 main(answers);
        main.show();
        Recovery::OfferRecovery(main);
        const QString asked = answers.shown.value(0);
        QVERIFY2(asked.contains(u"Recover the unsaved text of 3 documents?"_s),
                 qPrintable(at + u": asked "_s + answers.shown.join(u" | "_s)));
        QVERIFY2(asked.count(u"could not be read"_s) <= 1, qPrintable(at + u": asked "_s + asked));
        QStringList texts;
        for (short s = 1; s <= MaxDocuments; ++s) {
            if (!SlotInUse[s])
                continue;
            const QString text = Documents[s]->Text1->Text();
            texts << text;
            QVERIFY2((text == TiedText) == (DocFilePath[s] == FileName::fromPath(file)),
                     qPrintable(at + u": "_s + text + u" in "_s + DocFilePath[s].path()));
        }
        texts.sort();
        QStringList want{TiedText, UntitledText, DamagedText};
        want.sort();
        QVERIFY2(texts == want, qPrintable(at + u": recovered "_s + texts.join(u" | "_s)));
        QCOMPARE(TestFiles::read(file), OldBytes);
        const QString aside = Recovery::RootFolder() + u"/damaged"_s;
        const QStringList kept = QDir(aside).entryList(QDir::Files);
        QVERIFY2(kept.size() == 1, qPrintable(at + u": kept "_s + kept.join(u' ')));
        QVERIFY2(TestFiles::read(aside + u'/' + kept.front()) == damaged,
                 qPrintable(at + u": the damaged journal's bytes were not kept"_s));
        QCOMPARE(answers.unexpected, 0);
        for (const QString& name :
             QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
            QVERIFY2(Recovery::IsHeld(Recovery::RootFolder() + u'/' + name),
                     qPrintable(at + u": left "_s + name));
    }
};

// In the child: opens the file, types, lets the journal reach the disk, then saves.
class SavingChild : public QObject {
    Q_OBJECT

private slots:
    void save() {
        const QString file = qEnvironmentVariable(ChildFile);
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetSelStart(0);
        if (qEnvironmentVariableIsSet(ChildDeletes))
            app.text(1)->SetSelLength(Deleted);
        app.text(1)->SetSelText(qEnvironmentVariableIsSet(ChildDeletes) ? QString() : Typed);
        QVERIFY(journalOf(app.doc(1))->flush());
        const QString unconfirmed = qEnvironmentVariable(ChildUnconfirmed);
        if (qEnvironmentVariableIsSet(ChildWaits)) {
            // Any tracer may attach, not only an ancestor.
            ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
            sigset_t usr1;
            sigemptyset(&usr1);
            sigaddset(&usr1, SIGUSR1);
            ::write(STDOUT_FILENO, "ready\n", 6);
            int sig = 0;
            sigwait(&usr1, &sig);
            if (qEnvironmentVariableIsSet(ChildJournals)) {
                app.text(1)->SetSelStart(0);
                app.text(1)->SetSelText(MoreTyped);
                std::_Exit(journalOf(app.doc(1))->flush() ? 0 : 1);
            }
            app.run("mnuSave");
            VersionKeeping::Of(app.main).waitForDone(); // its version too
            std::_Exit(Modified[1] ? 1 : 0); // the save is over: nothing after it matters
        }
        if (qEnvironmentVariableIsSet(ChildFails)) {
            app.dialogs.expectMessage();
            app.run("mnuSave");
            QVERIFY(app.dialogs.done());
            QCOMPARE(app.dialogs.messages(),
                     QStringList{u"Cannot save \"%1\": %2"_s.arg(file,
                                                                 qEnvironmentVariable(ChildFails))});
            QVERIFY(Modified[1]);
            return;
        }
        const QString told =
            u"\"%1\" was saved, but the system could not confirm that it reached the disk: %2"_s
                .arg(file, unconfirmed);
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.messages(), QStringList{told});
        QVERIFY(!Modified[1]);
        // The file is the document's own now: no question, only the same doubt again.
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.messages(), QStringList({told, told}));
    }
};

// In the child: a start that recovers what a dead instance left, answering Yes, and ends as a
// kill would, with nothing cleaned up.
int recoveringChild() {
    StartAnswers answers;
    MDIForm1 main(answers);
    main.show();
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::write(STDOUT_FILENO, "ready\n", 6);
    int sig = 0;
    sigwait(&usr1, &sig);
    Recovery::OfferRecovery(main);
    std::_Exit(answers.unexpected == 0 ? 0 : 1);
}

int main(int argc, char** argv) {
    const bool child = qEnvironmentVariableIsSet(ChildFile);
    // Blocked before any thread starts, so that only sigwait takes it.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    std::optional<IsolatedHome> home; // the child shares its parent's
    if (!child)
        home.emplace();
    QApplication app(argc, argv);
    if (child && qEnvironmentVariableIsSet(ChildRecovers))
        return recoveringChild();
    if (child) {
        SavingChild c;
        return QTest::qExec(&c, argc, argv);
    }
    TestCrashSweep t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_crashsweep.moc"

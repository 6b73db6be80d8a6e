// Files whose names are not UTF-8 (byte 0xE9, "é" in Latin-1): every road a name travels must
// reach that very file, and show the name readably.
#include "app/Launch.h"
#include "app/OpenFileRequests.h"
#include "app/SingleInstance.h"
#include "files/DocumentJournal.h"
#include "files/JournalFormat.h"
#include "files/JournalWriter.h"
#include "files/Recovery.h"
#include "files/RecoveryFolder.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

// Names shown as their bytes when a comparison fails.
char* toString(const FileName& name) {
    // The returned string is a heap copy that Qt Test frees after printing it.
    return QTest::toString(name.bytes());
}

namespace {

// 0xE9 would begin a three-byte UTF-8 sequence, but the '.' after it is no continuation byte, so
// the name cannot be decoded. The '.' is no hex digit either, which ends the escape in the
// literal.
const QByteArray Name = "caf\xe9.txt";
// U+FFFD stands in for the undecodable byte. The step is one way: encoding this text again gives
// EF BF BD, not E9, so a path that went through a QString would name another file.
const QString Shown = u"caf\ufffd.txt"_s;

// Creates or empties the file and writes everything in one call; a short write counts as failure.
bool writeBytes(const FileName& file, const QByteArray& bytes) {
    const int fd = ::open(file.native(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison with
// expected contents fails visibly and a missing file is not taken for an empty one.
QByteArray readBytes(const FileName& file) {
    const int fd = ::open(file.native(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    // The block is left uninitialized because only the n bytes that read() filled are appended.
    QByteArray all, block(4096, Qt::Uninitialized);
    for (ssize_t n; (n = ::read(fd, block.data(), size_t(block.size()))) > 0;)
        all.append(block.constData(), n);
    ::close(fd);
    return all;
}

// The names in `folder` as the system lists them, sorted.
QList<QByteArray> namesIn(const FileName& folder) {
    // Stays empty when the folder cannot be opened.
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.native())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    // readdir() promises no order, so only sorted lists can be compared before and after a save.
    std::sort(names.begin(), names.end());
    return names;
}

// Plays a copy drop with the enter event first, because Qt hands a drop to the widget that
// accepted the enter. True only if both events were accepted.
bool dragAndDrop(QWidget* target, const QMimeData& mime) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// QDir cannot name what it removes here: the folder goes by the system's calls.
void removeTree(const FileName& folder) {
    ::nftw(
        folder.native(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

// Looks among the form's direct children only, and gives null if there is no journal there.
Recovery::DocumentJournal* journalOf(Form1* form) {
    return form->findChild<Recovery::DocumentJournal*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Each test that needs files works in its own folder under one temporary folder, makes names with
// child() so that the raw bytes survive, and checks the disk through the system calls above
// instead of Qt's file classes. The document under test is the one in slot 1, which the fixture
// has open from the start and which takes the opened file.
class TestFileNameBytes : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FileName top() const { return FileName::fromPath(dir.path()); }

    // A fresh folder for one test, named `folder` inside the temporary one.
    FileName freshFolder(const QByteArray& folder) {
        // mkdir() also fails if the folder exists, so every test and data row needs a name of its
        // own. A failure only warns; the name is returned all the same.
        const FileName f = top().child(folder);
        if (::mkdir(f.native(), 0700) != 0)
            qWarning("cannot make %s", f.native());
        return f;
    }

public:
    static void initMain() {
        // LC_ALL overrides the other locale variables, so 0xE9 alone is not valid text here
        // whatever the machine's locale. It has to be set before the application object exists,
        // which is when Qt Test's main macros call initMain.
        qputenv("LC_ALL", "C.UTF-8");
    }

private slots:
    void cleanupTestCase() { removeTree(top()); }

    // Runs after every test function and data row. It deletes the instance folders in the recovery
    // root except this process's own, so that a journal left by one test is not offered for
    // recovery in a later one.
    void cleanup() {
        for (const QString& name :
             QDir(Recovery::RootFolder()).entryList({u"instance-*"_s}, QDir::Dirs))
            if (!Recovery::InstanceFolder().endsWith(name))
                QDir(Recovery::RootFolder() + u'/' + name).removeRecursively();
    }

    void theReadableForm_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("isText");
        QTest::newRow("utf-8") << QByteArray("/h/caf\xc3\xa9.txt") << u"/h/caf\u00e9.txt"_s
                               << u"caf\u00e9.txt"_s << QByteArray("/h") << true;
        // The folder is plain ASCII here; the last name alone makes isText() false.
        QTest::newRow("latin-1") << QByteArray("/h/" + Name) << u"/h/"_s + Shown << Shown
                                 << QByteArray("/h") << false;
        // The reverse case: fileName() is good text, yet isText() must be false, since it judges
        // the whole path.
        QTest::newRow("folder not text") << QByteArray("/\xff/a.txt") << u"/\ufffd/a.txt"_s
                                         << u"a.txt"_s << QByteArray("/\xff") << false;
        // The folder of "/a" is "/", not an empty name.
        QTest::newRow("at the root") << QByteArray("/a") << u"/a"_s << u"a"_s << QByteArray("/")
                                     << true;
    }

    void theReadableForm() {
        QFETCH(QByteArray, bytes);
        const FileName n = FileName::fromBytes(bytes);
        QTEST(n.path(), "path");
        QTEST(n.fileName(), "fileName");
        QTEST(n.folder().bytes(), "folder");
        QTEST(n.isText(), "isText");
        // Taking a name apart and joining it again must give the same bytes. At the root this
        // means "/" and "a" make "/a", not "//a".
        QCOMPARE(n.folder().child(n.baseName()), n);
        // For "/a" the input is "/a/./x/../": the "." goes, "x/.." cancels out, and the trailing
        // slash is dropped.
        QCOMPARE(FileName::fromBytes(bytes + "/./x/../").cleaned(), n);
    }

    // Opened from outside (as the command line, a drop and a second instance open), edited and
    // saved: the very file is rewritten and no second one appears, whether the save replaces the
    // file or, for a file with another link, rewrites it in place.
    void openAndSaveTheVeryFile_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("linked");
        QTest::newRow("replaced") << QByteArray("plain") << false;
        QTest::newRow("folder not text either") << QByteArray("dossier-\xe9t\xe9") << false;
        QTest::newRow("rewritten in place") << QByteArray("linked") << true;
    }

    void openAndSaveTheVeryFile() {
        QFETCH(QByteArray, folder);
        QFETCH(bool, linked);
        const FileName here = freshFolder(folder);
        const FileName file = here.child(Name);
        QVERIFY(writeBytes(file, "old\r\n"));
        // A hard link gives the same file a second name. If the save put a new file in its place,
        // "other" would keep the old text, which the last check of its contents would show.
        if (linked)
            QCOMPARE(::link(file.native(), here.child("other").native()), 0);
        const QList<QByteArray> before = namesIn(here);

        AppFixture app;
        OpenFileRequests({FileRequest::file(file)});
        // QTRY_COMPARE keeps the event loop running until the text arrives, so the open need not
        // be finished when OpenFileRequests returns.
        QTRY_COMPARE(app.text(1)->Text(), u"old\r\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), Shown);
        QCOMPARE(DocFileTitle[1], Shown);
        QCOMPARE(DocFilePath[1], file);

        app.text(1)->SetSelStart(0);
        QTest::keyClicks(app.text(1), u"new "_s);
        app.run("mnuSave");
        QVERIFY(app.dialogs.messages().isEmpty());
        QCOMPARE(app.doc(1)->windowTitle(), Shown);
        QCOMPARE(readBytes(file), QByteArray("new old\r\n"));
        QCOMPARE(namesIn(here), before); // no second file, no temporary left
        if (linked)
            QCOMPARE(readBytes(here.child("other")), QByteArray("new old\r\n"));

        // Insert puts in the readable form.
        app.text(1)->SetSelStart(0);
        // Both insertions happen at the caret, which starts at 0 and moves on past the inserted
        // text, so the name comes first, then the path, then the old text.
        app.run("mnuInsertFileName");
        app.run("mnuInsertPathAndFile");
        QVERIFY(app.text(1)->Text().startsWith(Shown + file.path() + u"new old"_s));
        QVERIFY(file.path().endsWith(u'/' + Shown));
    }

    // A name that does not exist yet: Save creates exactly that name.
    // `quillet $'caf\xe9.txt'` from a folder whose own name is not text either.
    void theCommandLineReachesTheVeryFile() {
        const FileName here = freshFolder("cwd-\xe9");
        const FileName file = here.child(Name);
        QVERIFY(writeBytes(file, "given\r\n"));
        const FileName before = FileName::currentFolder();
        // The bare name is relative, so Launch is built while the current folder is the one
        // holding the file. The old folder is restored before openFiles, so the file is found only
        // if Launch resolved the name when it was built.
        QCOMPARE(::chdir(here.native()), 0);
        AppFixture app;
        Launch launch({"quillet", "--new-instance", Name});
        QCOMPARE(::chdir(before.native()), 0);
        QVERIFY(!launch.exitCode());
        launch.openFiles(app.main);
        QTRY_COMPARE(DocFilePath[1], file);
        QCOMPARE(app.text(1)->Text(), u"given\r\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), Shown);
    }

    void aNewFileIsCreatedUnderItsBytes() {
        const FileName here = freshFolder("new");
        const FileName file = here.child(Name);
        AppFixture app;
        OpenFileRequests({FileRequest::file(file)});
        // The folder exists but the file does not: the document still opens, tied to the name, and
        // nothing is reported.
        QTRY_COMPARE(DocFilePath[1], file);
        QTest::keyClicks(app.text(1), u"made"_s);
        app.run("mnuSave");
        QCOMPARE(namesIn(here), QList<QByteArray>{Name});
        // No Enter was typed; the save itself ends the last line with CRLF.
        QCOMPARE(readBytes(file), QByteArray("made\r\n"));
    }

    void failuresNameTheFileReadably() {
        // This folder is never made, so unlike a new file in an existing folder, opening must
        // fail.
        const FileName missingFolder = top().child("gone-\xe9").child(Name);
        AppFixture app;
        app.dialogs.expectMessage();
        OpenFileRequests({FileRequest::file(missingFolder)});
        QTRY_COMPARE(app.dialogs.messages().size(), 1);
        QCOMPARE(app.dialogs.messages().first(),
                 u"Cannot open \"%1\": No such file or directory"_s.arg(missingFolder.path()));
        QVERIFY(app.dialogs.messages().first().contains(u"gone-\ufffd/"_s + Shown));
    }

    void aDropReachesTheVeryFile() {
        const FileName here = freshFolder("dropped");
        const FileName file = here.child(Name);
        QVERIFY(writeBytes(file, "dropped\n"));
        AppFixture app;
        QMimeData mime;
        // Built from percent-encoded bytes, with "/" kept as it is: 0xE9 becomes %E9.
        // QUrl::fromLocalFile takes a QString and would have lost the byte already.
        const QUrl url = QUrl::fromEncoded("file://" + file.bytes().toPercentEncoding("/"));
        QVERIFY(url.toEncoded().endsWith("/caf%E9.txt"));
        mime.setUrls({url});
        QVERIFY(dragAndDrop(app.text(1)->viewport(), mime));
        QTRY_COMPARE(DocFilePath[1], file);
        QCOMPARE(app.text(1)->Text(), u"dropped\n"_s);
        QCOMPARE(app.doc(1)->windowTitle(), Shown);
    }

    void theHandOverCarriesTheBytes() {
        const FileName file = top().child(Name);
        // Nothing is opened here, so the file need not exist; only encoding and decoding are
        // compared.
        const HandOver sent{{FileRequest::file(file).at(3)}, false, {}, {}};
        QString why;
        const std::optional<HandOver> got =
            SingleInstance::Decode(SingleInstance::Encode(sent), &why);
        QVERIFY2(got, qPrintable(why));
        QCOMPARE(*got, sent);
    }

    // The document's journal names the file by its bytes, and a recovered document is tied to
    // that very file again.
    void theJournalAndRecoveryKeepTheBytes() {
        const FileName here = freshFolder("journaled");
        const FileName file = here.child(Name);
        QVERIFY(writeBytes(file, "on disk\r\n"));
        QString journalPath;
        {
            AppFixture app;
            OpenFileRequests({FileRequest::file(file)});
            QTRY_COMPARE(DocFilePath[1], file);
            Recovery::DocumentJournal* journal = journalOf(app.doc(1));
            // The spy is attached before typing so that no write of the journal goes unseen. The
            // inner block then ends this application before the second one is built.
            QSignalSpy written(journal, &Recovery::DocumentJournal::written);
            QTest::keyClicks(app.text(1), u"unsaved "_s);
            QVERIFY(written.wait(5000));
            journalPath = journal->path();
            QString error;
            const std::optional<Journal::Entry> e =
                Journal::Decode(readBytes(FileName::fromPath(journalPath)), &error);
            QVERIFY2(e, qPrintable(error));
            QCOMPARE(e->filePath, file);
            QCOMPARE(e->fileTitle, Shown);
        }

        // What a crashed instance leaves: a journal of that document in an unlocked folder.
        Journal::Entry left;
        left.filePath = file;
        left.fileTitle = Shown;
        left.slot = 1;
        left.text = TextControl::TextSnapshot(u"recovered\r\n"_s);
        // The name matches "instance-*", so cleanup() removes the folder even if a check below
        // fails.
        const QString dead = Recovery::RootFolder() + u"/instance-9-dead"_s;
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(writeBytes(FileName::fromPath(dead + u"/lock"_s), {}));
        std::atomic_bool cancel{false};
        QVERIFY(Journal::WriteFile(dead + u"/journal-1.journal"_s, left, cancel).ok);

        AppFixture app;
        // The answer must be in place before OfferRecovery asks its question.
        app.dialogs.expectQuestion(MessageAnswer::Yes);
        Recovery::OfferRecovery(app.main);
        QVERIFY(app.dialogs.shown().back().text.contains(Shown));
        QCOMPARE(DocFilePath[1], file);
        // The star marks unsaved changes: the recovered text is only in the window, and the file
        // holds "on disk" until the save below.
        QCOMPARE(app.doc(1)->windowTitle(), u'*' + Shown);
        app.run("mnuSave");
        QVERIFY(app.dialogs.messages().isEmpty());
        QCOMPARE(readBytes(file), QByteArray("recovered\r\n"));
        QCOMPARE(namesIn(here), QList<QByteArray>{Name});
    }
};

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same unit.
QUILLET_TEST_MAIN(TestFileNameBytes)
#include "tst_filenamebytes.moc"

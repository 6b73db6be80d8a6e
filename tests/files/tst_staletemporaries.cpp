// The temporary files that killed replacing saves leave beside a file: Open and Save of that
// file remove them, and only them; a save still under way keeps its own.
#include "files/SafeWrite.h"
#include "files/StaleTemporaries.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Sets the file's times back, as a temporary left by a save killed long ago has them.
bool age(const QString& path, int seconds) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return false;
    const timespec times[2] = {{st.st_atim.tv_sec - seconds, 0}, {st.st_mtim.tv_sec - seconds, 0}};
    return ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList hiddenFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestStaleTemporaries : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    QString file;

private slots:
    void init() {
        folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                              u"-"_s + QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(folder));
        file = folder + u"/notes.txt"_s;
        QVERIFY(TestFiles::write(file, "old\r\n"));
    }

    // What Open and Save of notes.txt do with each thing beside it.
    void openAndSaveRemoveOnlyStaleTemporaries_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what"); // old, fresh, held, link, folder
        QTest::addColumn<bool>("removed");
        for (const QString& command : {u"mnuOpen"_s, u"mnuSave"_s}) {
            const auto row = [&](const char* tag) -> QTestData& {
                return QTest::newRow(qPrintable(command + u", "_s + QString::fromLatin1(tag)))
                       << command;
            };
            row("left by a killed save") << u".notes.txt.0123abcd.tmp"_s << u"old"_s << true;
            row("of a save still writing") << u".notes.txt.0123abcd.tmp"_s << u"held"_s << false;
            row("just made, not yet held") << u".notes.txt.0123abcd.tmp"_s << u"fresh"_s << false;
            row("upper-case digits") << u".notes.txt.0123ABCD.tmp"_s << u"old"_s << false;
            row("seven digits") << u".notes.txt.0123abc.tmp"_s << u"old"_s << false;
            row("another file's") << u".other.txt.0123abcd.tmp"_s << u"old"_s << false;
            row("no leading dot") << u"notes.txt.0123abcd.tmp"_s << u"old"_s << false;
            row("a link of that name") << u".notes.txt.0123abcd.tmp"_s << u"link"_s << false;
            row("a folder of that name") << u".notes.txt.0123abcd.tmp"_s << u"folder"_s << false;
        }
        // The name's first 40 bytes only, as the save gives them.
        const QString longName = u"a-name-longer-than-forty-bytes-for-the-temporary.txt"_s;
        QTest::newRow("mnuSave, a long name's")
            << u"mnuSave"_s << u"."_s + longName.left(40) + u".89abcdef.tmp"_s << u"old"_s << true;
    }
    void openAndSaveRemoveOnlyStaleTemporaries() {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, what);
        QFETCH(bool, removed);
        if (name.startsWith(u".a-name"_s)) {
            QFile::remove(file);
            file = folder + u"/a-name-longer-than-forty-bytes-for-the-temporary.txt"_s;
            QVERIFY(TestFiles::write(file, "old\r\n"));
        }
        const QString path = folder + u'/' + name;
        const QByteArray native = QFile::encodeName(path);
        int holder = -1;
        if (what == u"link") {
            QVERIFY(TestFiles::write(folder + u"/target"_s, "kept"));
            QCOMPARE(::symlink("target", native.constData()), 0);
        } else if (what == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(TestFiles::write(path, "the new text of a save that was killed\r\n"));
        }
        if (what == u"held") {
            holder = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        if (what != u"fresh")
            QVERIFY(age(path, 2 * StaleTemporaries::QuietSeconds));

        AppFixture app;
        if (command == u"mnuOpen") {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
            QCOMPARE(DocFilePath[1].path(), file);
        } else {
            app.dialogs.expectFile(file);
            app.run("mnuOpen");
            QTest::keyClicks(app.text(1), u"new "_s);
            app.run("mnuSave");
            QVERIFY(!Modified[1]);
            QCOMPARE(TestFiles::read(file), QByteArray("new old\r\n"));
        }
        struct stat st {};
        QCOMPARE(::lstat(native.constData(), &st) != 0, removed);
        if (holder >= 0)
            ::close(holder);
        // Nothing else beside it was touched, and the save left nothing of its own.
        QStringList expected{QFileInfo(file).fileName()};
        if (!removed)
            expected << name;
        if (what == u"link")
            expected << u"target"_s;
        expected.sort();
        QCOMPARE(hiddenFiles(folder), expected);
    }

    // A save's own temporary is held while it exists: another instance's Open or Save of the
    // same file, even long after, leaves it alone.
    void aSaveUnderWayKeepsItsTemporary() {
        int seen = 0, removedMeanwhile = 0;
        bool aged = true;
        const QByteArray text(64 * 1024, 'x');
        int chunks = 0;
        const SafeWrite::Result r = SafeWrite::Write(
            FileName::fromPath(file),
            [&](QByteArray& chunk) {
                for (const QString& n : hiddenFiles(folder))
                    if (n.startsWith(u".notes.txt."_s)) {
                        ++seen;
                        aged = age(folder + u'/' + n, 2 * StaleTemporaries::QuietSeconds) && aged;
                    }
                removedMeanwhile += StaleTemporaries::Remove(FileName::fromPath(file));
                if (chunks++ == 3)
                    return false;
                chunk = text;
                return true;
            },
            3 * text.size());
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(aged);
        QCOMPARE(removedMeanwhile, 0);
        QCOMPARE(TestFiles::read(file).size(), 3 * text.size());
        QCOMPARE(hiddenFiles(folder), QStringList{u"notes.txt"_s});
        qInfo("temporaries seen by name while writing: %d", seen);
    }
};

QUILLET_TEST_MAIN(TestStaleTemporaries)
#include "tst_staletemporaries.moc"

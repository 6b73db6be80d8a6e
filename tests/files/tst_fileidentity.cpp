// Save and the close prompt's save ask before they overwrite what another program wrote since the
// document read or wrote its file.
#include "files/FileCommands.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/IsolatedHome.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {

const QByteArray Original = "original\r\n";

enum class Change { None, Touched, Grown, Replaced, Deleted };
enum class Where { Save, ClosePrompt };

timespec mtimeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

void setMtime(const QString& path, timespec t) {
    const timespec times[2] = {{0, UTIME_OMIT}, t};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// What another program does to `file`. Each change alters one of the remembered properties only.
void change(const QString& file, Change how) {
    const timespec was = mtimeOf(file);
    switch (how) {
    case Change::None:
        break;
    case Change::Touched: // the modification time alone, by a nanosecond
        setMtime(file, {was.tv_sec, was.tv_nsec == 999999999 ? 0 : was.tv_nsec + 1});
        break;
    case Change::Grown: // the size alone
        TestFiles::write(file, Original + "more\r\n");
        setMtime(file, was);
        break;
    case Change::Replaced: { // the inode alone: same bytes, same time, another file
        const QString other = file + u".new"_s;
        TestFiles::write(other, Original);
        setMtime(other, was);
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
        break;
    }
    case Change::Deleted:
        QFile::remove(file);
        break;
    }
}

} // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    void checkQuestion(const ScriptedDialogs& dialogs, const QString& file) {
        const auto it =
            std::find_if(dialogs.shown().begin(), dialogs.shown().end(),
                         [](const auto& s) { return s.kind == ScriptedDialogs::Kind::Question; });
        QVERIFY(it != dialogs.shown().end());
        QCOMPARE(it->title, u"Quillet2"_s);
        QCOMPARE(it->text, u"\"%1\" was changed by another program since it was opened or saved. "
                           u"Overwrite it?"_s.arg(file));
        QCOMPARE(it->defaultAnswer, MessageAnswer::No);
    }

private slots:
    void changedFileAsksFirst_data() {
        QTest::addColumn<Change>("how");
        QTest::addColumn<Where>("where");
        QTest::addColumn<std::optional<MessageAnswer>>("answer"); // none: no question
        const std::optional<MessageAnswer> none, yes = MessageAnswer::Yes, no = MessageAnswer::No;
        QTest::newRow("unchanged") << Change::None << Where::Save << none;
        QTest::newRow("touched, overwrite") << Change::Touched << Where::Save << yes;
        QTest::newRow("touched, keep") << Change::Touched << Where::Save << no;
        QTest::newRow("grown, keep") << Change::Grown << Where::Save << no;
        QTest::newRow("replaced, keep") << Change::Replaced << Where::Save << no;
        QTest::newRow("replaced, overwrite") << Change::Replaced << Where::Save << yes;
        QTest::newRow("deleted: written again") << Change::Deleted << Where::Save << none;
        QTest::newRow("close prompt, unchanged") << Change::None << Where::ClosePrompt << none;
        QTest::newRow("close prompt, touched, overwrite")
            << Change::Touched << Where::ClosePrompt << yes;
        QTest::newRow("close prompt, touched, keep: the close is cancelled")
            << Change::Touched << Where::ClosePrompt << no;
        QTest::newRow("close prompt, deleted") << Change::Deleted << Where::ClosePrompt << none;
    }
    void changedFileAsksFirst() {
        QFETCH(Change, how);
        QFETCH(Where, where);
        QFETCH(std::optional<MessageAnswer>, answer);
        const QString file = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(TestFiles::write(file, Original));
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.text(1)->SetSelStart(app.text(1)->length());
        app.text(1)->SetSelText(u"mine"_s);
        change(file, how);
        const QByteArray theirs = how == Change::Deleted ? QByteArray() : TestFiles::read(file);

        if (where == Where::ClosePrompt)
            app.dialogs.expectMessage(MessageAnswer::Yes);
        if (answer)
            app.dialogs.expectQuestion(*answer);
        bool closed = false;
        if (where == Where::Save)
            app.run("mnuSave");
        else
            closed = AppFixture::closeWindow(app.doc(1));
        QVERIFY(app.dialogs.done());
        if (answer)
            checkQuestion(app.dialogs, file);

        const bool written = answer != MessageAnswer::No;
        QCOMPARE(TestFiles::read(file), written ? Original + "mine\r\n" : theirs);
        if (where == Where::ClosePrompt) {
            QCOMPARE(closed, written);
            QCOMPARE(SlotInUse[1], !written);
        }
        if (!written) {
            QVERIFY(Modified[1]);
            QVERIFY(app.doc(1)->windowTitle().startsWith(u'*'));
        }
    }

    // What the editor wrote itself is the new reference: saving again asks nothing, and a change
    // made after that save is still caught.
    void ownSaveIsRemembered() {
        const QString file = dir.filePath(u"own.txt"_s);
        QVERIFY(TestFiles::write(file, Original));
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        app.run("mnuSave");
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        change(file, Change::Touched);
        app.dialogs.expectQuestion(MessageAnswer::No);
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        // Save As ties the document to the file it wrote.
        const QString other = dir.filePath(u"own-as.txt"_s);
        app.dialogs.expectFile(other);
        app.run("mnuSaveAs");
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        QCOMPARE(TestFiles::read(other), Original);
    }
};

int main(int argc, char** argv) {
    IsolatedHome home;
    QApplication app(argc, argv);
    TestFileIdentity t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_fileidentity.moc"

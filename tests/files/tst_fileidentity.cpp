// Save and the close prompt's save ask before they overwrite what another program wrote since the
// document read or wrote its file; new times alone, or the same bytes again, are nobody's change.
#include "platform/CheckValue.h"
#include "files/FileCommands.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Module1;
using Platform::MessageAnswer;

namespace {

const QByteArray Original = "original\r\n";

enum class Change { None, Touched, SameBytesInPlace, SameBytesReplaced, Grown, EditedSameSize,
                    Replaced, Deleted };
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
    case Change::SameBytesInPlace: // written again, a new time
        TestFiles::write(file, Original);
        setMtime(file, {was.tv_sec + 1, was.tv_nsec});
        break;
    case Change::SameBytesReplaced: { // another file with the same bytes and a new time
        const QString other = file + u".new"_s;
        TestFiles::write(other, Original);
        setMtime(other, {was.tv_sec + 1, was.tv_nsec});
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData());
        break;
    }
    case Change::Grown: // the size alone
        TestFiles::write(file, Original + "more\r\n");
        setMtime(file, was);
        break;
    case Change::EditedSameSize: { // other bytes of the same length, a new time
        QByteArray edited = Original;
        edited[0] = 'O';
        TestFiles::write(file, edited);
        setMtime(file, {was.tv_sec + 1, was.tv_nsec});
        break;
    }
    case Change::Replaced: { // another file with other bytes of the same length, the same time
        const QString other = file + u".new"_s;
        QByteArray theirs = Original;
        theirs[1] = 'R';
        TestFiles::write(other, theirs);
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
    // The check value is XXH3-64 whatever code the processor runs it with: journals and
    // backups written before hold these values. Whole and in pieces, across XXH3's length steps.
    void checkValueIsXxh3_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<quint64>("seed0");
        QTest::addColumn<quint64>("seed42");
        const struct {
            int length;
            quint64 seed0, seed42;
        } known[] = {
            {0, 0x2d06800538d394c2, 0xb029411ff43d84d2},
            {1, 0x4c5cca45d0f4811f, 0xc72384329881f542},
            {3, 0x15f7093b173d005c, 0x0322c472f9dd3c8a},
            {16, 0x7e484c18d74895d0, 0x0126fe5707ca8f2b},
            {17, 0x208bde5ee2bed407, 0x7c41a57ae29003da},
            {128, 0xf92b70eaa21a6288, 0x9a3b44e5f1d705d8},
            {129, 0xf8f76713f2bb60fa, 0xb672f12eed8cd6b0},
            {240, 0xccc7375172c41f03, 0x4b05be6354f2e1c7},
            {241, 0x0b3b630948ce4a00, 0x015f3bb61c188b1a},
            {1000, 0x989765d0ea7a5ecd, 0x210176ac002574ad},
            {100000, 0xccf90df7e7e37036, 0x51b13bc3e3d5f15b},
        };
        for (const auto& k : known)
            QTest::addRow("%d bytes", k.length) << k.length << k.seed0 << k.seed42;
    }
    void checkValueIsXxh3() {
        QFETCH(int, length);
        QFETCH(quint64, seed0);
        QFETCH(quint64, seed42);
        QByteArray bytes(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            bytes[i] = char(i * 31 + 7);
        QCOMPARE(CheckValue::of(bytes), seed0);
        QCOMPARE(CheckValue::of(bytes, 42), seed42);
        for (const int piece : {7, 4096}) {
            CheckValue check(42);
            for (int at = 0; at < length; at += piece)
                check.add(QByteArrayView(bytes).sliced(at, std::min(piece, length - at)));
            QCOMPARE(check.value(), seed42);
        }
    }

    void changedFileAsksFirst_data() {
        QTest::addColumn<Change>("how");
        QTest::addColumn<Where>("where");
        QTest::addColumn<std::optional<MessageAnswer>>("answer"); // none: no question
        const std::optional<MessageAnswer> none, yes = MessageAnswer::Yes, no = MessageAnswer::No;
        QTest::newRow("unchanged") << Change::None << Where::Save << none;
        QTest::newRow("touched: no change") << Change::Touched << Where::Save << none;
        QTest::newRow("same bytes written again: no change")
            << Change::SameBytesInPlace << Where::Save << none;
        QTest::newRow("same bytes in another file: no change")
            << Change::SameBytesReplaced << Where::Save << none;
        QTest::newRow("grown, keep") << Change::Grown << Where::Save << no;
        QTest::newRow("edited to the same size, keep") << Change::EditedSameSize << Where::Save << no;
        QTest::newRow("edited to the same size, overwrite")
            << Change::EditedSameSize << Where::Save << yes;
        QTest::newRow("replaced, keep") << Change::Replaced << Where::Save << no;
        QTest::newRow("replaced, overwrite") << Change::Replaced << Where::Save << yes;
        QTest::newRow("deleted: written again") << Change::Deleted << Where::Save << none;
        QTest::newRow("close prompt, unchanged") << Change::None << Where::ClosePrompt << none;
        QTest::newRow("close prompt, touched") << Change::Touched << Where::ClosePrompt << none;
        QTest::newRow("close prompt, edited, overwrite")
            << Change::EditedSameSize << Where::ClosePrompt << yes;
        QTest::newRow("close prompt, edited, keep: the close is cancelled")
            << Change::EditedSameSize << Where::ClosePrompt << no;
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
        app.run("mnuSave");
        QVERIFY(app.dialogs.done());
        change(file, Change::EditedSameSize);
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

    // The check value is of the bytes as read, whichever way they were decoded: a file that is
    // not UTF-8 is read twice, and only the second pass may count.
    void readTakesTheCheckValue_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("UTF-8 over many blocks") << QByteArray(10000, 'u') + "\xc3\xa9\r\n";
        QTest::newRow("Windows-1252, found late") << QByteArray(10000, 'w') + "caf\xe9\r\n";
        // More blocks than the reader keeps while their check value is taken beside it.
        QTest::newRow("UTF-8 over more blocks than are kept")
            << QByteArray("\xc3\xa9 text\r\n").repeated(30000);
        QTest::newRow("Windows-1252, found after more blocks than are kept")
            << QByteArray("line\r\n").repeated(30000) + "caf\xe9" + QByteArray(50000, 'x');
    }
    void readTakesTheCheckValue() {
        QFETCH(QByteArray, bytes);
        const QString file = dir.filePath(u"check-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(TestFiles::write(file, bytes));
        TextFile::ReadOptions options;
        options.maxCharacters = 1 << 20;
        options.blockSize = 4096;
        const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(file), options);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.identity && r.identity->check);
        QCOMPARE(*r.identity->check, CheckValue::of(bytes));
        QCOMPARE(CheckValue::ofFile(FileName::fromPath(file)), CheckValue::of(bytes));
    }
};

QUILLET_TEST_MAIN(TestFileIdentity)

#include "tst_fileidentity.moc"

#include "files/JournalFormat.h"
#include "files/JournalWriter.h"
#include "platform/TextBuffer.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using TextFile::Encoding;
using TextFile::LineEnds;

namespace {

QString chars(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

Journal::Entry sample() {
    Journal::Entry e;
    e.filePath = u"/home/ünï/notes.txt"_s;
    e.fileTitle = u"notes.txt"_s;
    e.slot = 2;
    e.text = u"one\r\ntwo\rthree\n"_s;
    return e;
}

} // namespace

class TestJournalFormat : public QObject {
    Q_OBJECT

private slots:
    // Text, file and encoding come back exactly, whatever the characters and however the text
    // is cut into pieces (`splitAt` > 0: given to a buffer in two edits, split there).
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("splitAt");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("lineEnds");
        const int utf8 = int(Encoding::Utf8), ansi = int(Encoding::Windows1252);
        QTest::newRow("empty untitled")
            << QString() << 0 << QString() << QString() << utf8 << int(LineEnds::CrLf);
        QTest::newRow("CR LF, lone CR, lone LF, LF CR")
            << u"a\r\nb\rc\nd\n\re\r"_s << 0 << u"/tmp/x.txt"_s << u"x.txt"_s << ansi
            << int(LineEnds::Mixed);
        QTest::newRow("NUL and control characters")
            << chars({0, 'a', 0, 1, 0x7f, 0x1b, 0}) << 0 << u"/tmp/n"_s << u"n"_s << utf8
            << int(LineEnds::Lf);
        QTest::newRow("outside Windows-1252")
            << u"Ωmega ✓ 中文 \U0001F600 \u20AC \u00FF"_s << 0 << u"/tmp/u.txt"_s << u"u.txt"_s
            << int(Encoding::Utf8WithMark) << int(LineEnds::Cr);
        QTest::newRow("a mark at the start stays")
            << u"\uFEFFmark"_s << 0 << QString() << QString() << utf8 << int(LineEnds::CrLf);
        QTest::newRow("lone surrogates") << chars({'a', 0xD800, 'b', 0xDC00, 0xDE00, 0xD83D}) << 0
                                         << QString() << QString() << utf8 << int(LineEnds::CrLf);
        QTest::newRow("surrogate pair split between pieces")
            << u"ab\U0001F600cd"_s << 3 << QString() << QString() << utf8 << int(LineEnds::CrLf);
        QTest::newRow("surrogate pair across encoding blocks")
            << QString(512 * 1024 - 1, u'x') + u"\U0001F600\r\nend"_s << 0 << QString() << QString()
            << utf8 << int(LineEnds::CrLf);
        QTest::newRow("non-ASCII path with spaces and percent")
            << u"text"_s << 0 << u"/home/zoë/文件 夹/100% sûr\nx.txt"_s << u"100% sûr\nx.txt"_s
            << ansi << int(LineEnds::Lf);
    }
    void roundTrip() {
        QFETCH(QString, text);
        QFETCH(int, splitAt);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(int, encoding);
        QFETCH(int, lineEnds);
        Journal::Entry e;
        e.filePath = path;
        e.fileTitle = title;
        e.encoding = Encoding(encoding);
        e.lineEnds = LineEnds(lineEnds);
        e.slot = 7;
        if (splitAt > 0) {
            Platform::TextBuffer b;
            b.setText(text.left(splitAt));
            b.replace(splitAt, 0, text.mid(splitAt)); // two pieces, split inside the pair
            e.text = b.snapshot();
        } else {
            e.text = text;
        }
        QString error;
        const auto back = Journal::Decode(Journal::Encode(e), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->text.toString(), text);
        QCOMPARE(back->filePath, path);
        QCOMPARE(back->fileTitle, title);
        QCOMPARE(int(back->encoding), encoding);
        QCOMPARE(int(back->lineEnds), lineEnds);
        QCOMPARE(back->slot, short(7));
    }

    // The file as the document knew it comes back as it was: nothing, a free name, or a file.
    void diskIdentityRoundTrip_data() {
        QTest::addColumn<std::optional<FileIdentity>>("identity");
        QTest::newRow("nothing remembered") << std::optional<FileIdentity>();
        QTest::newRow("a free name") << std::optional<FileIdentity>(FileIdentity::Absent());
        QTest::newRow("a file") << std::optional<FileIdentity>(
            FileIdentity{dev_t(0xfd01), ino_t(0xffffffffffffULL), 12345678901LL,
                         1798000000123456789LL, false, {}});
        QTest::newRow("a file with the check value of its bytes")
            << std::optional<FileIdentity>(FileIdentity{1, 2, 3, 4, false, 0xfedcba9876543210ULL});
    }
    void diskIdentityRoundTrip() {
        QFETCH(std::optional<FileIdentity>, identity);
        Journal::Entry e = sample();
        e.diskIdentity = identity;
        QString error;
        const auto back = Journal::Decode(Journal::Encode(e), &error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(back->diskIdentity == identity);
        QCOMPARE(back->text.toString(), sample().text.toString());
    }

    // A journal cut short anywhere, or with a length that does not match, is refused rather
    // than read as a shorter text.
    void damagedJournalsAreRefused() {
        const QByteArray whole = Journal::Encode(sample());
        for (qsizetype n = 0; n < whole.size(); ++n) {
            QString error;
            QVERIFY2(!Journal::Decode(whole.left(n), &error), qPrintable(QString::number(n)));
            QVERIFY(!error.isEmpty());
        }
        QByteArray wrongLength = whole;
        wrongLength.replace("utf-8 15\n", "utf-8 14\n");
        QString error;
        QVERIFY(!Journal::Decode(wrongLength, &error));
        QVERIFY(!Journal::Decode("QUILLET-INPLACE-BACKUP 1\n/x\nold", &error));
        Journal::Entry withDisk = sample();
        withDisk.diskIdentity = FileIdentity{1, 2, 3, 4, false, {}};
        QByteArray badDisk = Journal::Encode(withDisk);
        badDisk.replace("disk 1 2 3 4\n", "disk 1 2 x 4\n");
        QVERIFY(!Journal::Decode(badDisk, &error));
    }

    // The file on disk: private, whole, no temporary left; a cancelled or failed write leaves
    // the journal that was there.
    void writeFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"doc.journal"_s);
        std::atomic_bool cancel{false};
        Journal::Entry e = sample();
        QVERIFY(Journal::WriteFile(file, e, cancel).ok);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"doc.journal"_s});

        const QByteArray first = TestFiles::read(file);
        e.text = u"replaced"_s;
        cancel = true;
        const Journal::WriteResult cancelled = Journal::WriteFile(file, e, cancel);
        QVERIFY(!cancelled.ok && cancelled.cancelled);
        QCOMPARE(TestFiles::read(file), first);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"doc.journal"_s});

        cancel = false;
        QVERIFY(Journal::WriteFile(file, e, cancel).ok);
        QString error;
        QCOMPARE(Journal::Decode(TestFiles::read(file), &error)->text.toString(), u"replaced"_s);

        const Journal::WriteResult failed =
            Journal::WriteFile(dir.filePath(u"missing/doc.journal"_s), e, cancel);
        QVERIFY(!failed.ok && !failed.cancelled);
        QVERIFY2(failed.error.endsWith(u": No such file or directory"_s), qPrintable(failed.error));
    }
};

QTEST_APPLESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"

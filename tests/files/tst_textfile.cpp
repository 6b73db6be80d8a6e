/*
 * Checks how text turns into file bytes and back: the line rule, the choice of encoding, what is
 * written, and what is refused. The small cases call ApplyLineRule, Decode and Encode in memory
 * with a table of inputs and results. The others go through Read and Write on files in a temporary
 * folder, handing the text and encoding that Read found straight to Write. What such a cycle must
 * leave on disk is worked out separately by expectedAfterCycle, so the program's line rule is not
 * checked against itself.
 */
#include "files/TextFile.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using TextFile::Encoding;

namespace {

// As a file this holds an LF (10), a lone CR (13, followed by 14) and no line end at the end. A
// cycle therefore adds one LF and a final CR LF, 259 bytes in all. It is not valid UTF-8, since
// 0x80 follows 0x7F.
QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// What a file must hold after one open-and-save cycle: a lone CR becomes CR LF, and a final
// CR LF is added when the file ends with no line end (an empty file then holds CR LF alone);
// an LF at the end is a line end, so LF-only files keep their bytes.
QByteArray expectedAfterCycle(const QByteArray& in) {
    // This works on bytes, which is right for UTF-8 and Windows-1252, where the bytes 13 and 10
    // stand for nothing but CR and LF. It would not do for UTF-16.
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        // A CR as the very last byte counts as lone too; the test of the length comes first, so
        // that nothing is read past the end.
        if (in[i] == '\r' && (i + 1 >= in.size() || in[i + 1] != '\n'))
            out.append('\n');
    }
    // This is decided on the output, after the loop: "a\r" has become "a\r\n" by then and gets no
    // second line end, while "a\rb" gives "a\r\nb\r\n".
    if (!out.endsWith('\n'))
        out.append("\r\n");
    return out;
}

} // namespace

// The private slots come in pairs: a function ending in _data fills the table and the one of the
// same name without it runs once for each row. Encodings and kinds of line ends travel through the
// tables as int and are cast back.
class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    // Save tells the kind of line ends it wrote, counted in steps over the encoded bytes: one
    // break of another kind anywhere, at either side of a step's edge, makes them mixed.
    void writeTellsItsLineEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("lineEnds");
        using TextFile::LineEnds;
        // The same texts are written in a one-byte and in both two-byte forms, since the count
        // runs over encoded bytes and a line end looks different in each.
        const struct {
            const char* name;
            Encoding encoding;
        } encodings[] = {{"UTF-8", Encoding::Utf8},
                         {"UTF-16 LE", Encoding::Utf16LeWithMark},
                         {"UTF-16 BE", Encoding::Utf16Be}};
        for (const auto& e : encodings) {
            const QString crlf = u"ab\r\n"_s.repeated(20);
            QTest::addRow("%s, CR LF", e.name) << crlf << int(e.encoding) << int(LineEnds::CrLf);
            // Longer than one count of the steps can hold in a byte.
            const QString longCrlf = u"ab\r\n"_s.repeated(5000);
            QTest::addRow("%s, CR LF, long", e.name)
                << longCrlf << int(e.encoding) << int(LineEnds::CrLf);
            // The text has 20000 characters in groups of four, and 19990 is 2 past a group's
            // start, so the LF lands between "b" and CR: "ab\n\r\n". The CR LF after it stays
            // whole.
            QTest::addRow("%s, CR LF, long, a lone LF near the end", e.name)
                << QString(longCrlf).insert(19990, u'\n') << int(e.encoding)
                << int(LineEnds::Mixed);
            QTest::addRow("%s, LF", e.name)
                << u"abc\n"_s.repeated(20) << int(e.encoding) << int(LineEnds::Lf);
            // Any place in "ab\r\n" gives a lone break, even between CR and LF: a CR there makes
            // "\r\r\n" and an LF makes "\r\n\n". The 48 places cover 48 bytes in UTF-8 and 96 in
            // UTF-16.
            for (int at = 0; at < 48; ++at)
                for (const QChar lone : {QChar(u'\r'), QChar(u'\n')}) {
                    QString text = crlf;
                    text.insert(at, lone);
                    QTest::addRow("%s, a lone %s at %d", e.name, lone == u'\r' ? "CR" : "LF", at)
                        << text << int(e.encoding) << int(LineEnds::Mixed);
                }
        }
    }
    void writeTellsItsLineEnds() {
        QFETCH(QString, text);
        QFETCH(int, encoding);
        QFETCH(int, lineEnds);
        QTemporaryDir dir;
        // The kind of line ends is taken from Write's own result; the file is not read again.
        const auto w = TextFile::Write(FileName::fromPath(dir.filePath(u"f.txt"_s)), text,
                                       Encoding(encoding));
        QVERIFY2(w.ok, qPrintable(w.error));
        QCOMPARE(int(w.lineEnds), lineEnds);
    }

    void lineRule_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("loaded");
        // The rule leaves an empty text empty. The CR LF that an empty file holds after a cycle is
        // added by the save, as the first row of writing_data shows.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no final line end") << u"a\r\nb"_s << u"a\r\nb\r\n"_s;
        QTest::newRow("final CR LF kept once") << u"a\r\n"_s << u"a\r\n"_s;
        QTest::newRow("lone CR becomes CR LF") << u"a\rb"_s << u"a\r\nb\r\n"_s;
        QTest::newRow("final lone CR") << u"a\r"_s << u"a\r\n"_s;
        QTest::newRow("LF inside a line, none at the end") << u"a\nb"_s << u"a\nb\r\n"_s;
        QTest::newRow("a final LF is kept as the line end") << u"a\nb\n"_s << u"a\nb\n"_s;
        // The first CR has another CR after it, so it is lone and gets its LF. The second already
        // has one and the last LF stays alone: "a\r\r\n\n" gives "a", two CR LF and one LF.
        QTest::newRow("LF after a lone CR") << u"a\r\r\n\n"_s << u"a\r\n\r\n\n"_s;
        QTest::newRow("CR CR LF") << u"\r\r\n"_s << u"\r\n\r\n"_s;
    }
    void lineRule() {
        QFETCH(QString, file);
        QFETCH(QString, loaded);
        QCOMPARE(TextFile::ApplyLineRule(file), loaded);
    }

    void encodingOfFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("abc") << int(Encoding::Utf8) << u"abc"_s;
        QTest::newRow("UTF-8") << QByteArray("\xC3\xA9\xE4\xB8\xAD") << int(Encoding::Utf8)
                               << u"\u00e9\u4e2d"_s;
        // The mark is not part of the text; it lives on in the encoding, from which the save can
        // write it again.
        QTest::newRow("mark") << QByteArray("\xEF\xBB\xBFx") << int(Encoding::Utf8WithMark)
                              << u"x"_s;
        // 0xE9 would open a three-byte sequence in UTF-8, but a space follows, so the bytes are
        // read as Windows-1252, where 0x80 is the euro sign.
        QTest::newRow("Windows-1252")
            << QByteArray("caf\xE9 \x80") << int(Encoding::Windows1252) << u"caf\u00e9 \u20ac"_s;
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. Were it accepted, saving would
        // write one byte for two and change the file.
        QTest::newRow("overlong UTF-8 is not UTF-8")
            << QByteArray("\xC0\xAF") << int(Encoding::Windows1252) << u"\u00c0\u00af"_s;
    }
    void encodingOfFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        const auto r = TextFile::Decode(bytes);
        QCOMPARE(int(r.encoding), encoding);
        QCOMPARE(r.text, text);
    }

    // Encode adds CR LF to a text that does not end in LF and leaves the other line ends as they
    // are.
    void writing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty text is CR LF alone")
            << QString() << int(Encoding::Utf8) << QByteArray("\r\n");
        QTest::newRow("a line end is added")
            << u"a"_s << int(Encoding::Utf8) << QByteArray("a\r\n");
        QTest::newRow("no second line end")
            << u"a\r\n"_s << int(Encoding::Utf8) << QByteArray("a\r\n");
        QTest::newRow("a final LF is a line end")
            << u"a\n"_s << int(Encoding::Utf8) << QByteArray("a\n");
        // Turning a lone CR into CR LF is the reading's task. Here "a\r" merely lacks an LF at its
        // end, so a whole CR LF follows the CR.
        QTest::newRow("a final lone CR is not")
            << u"a\r"_s << int(Encoding::Utf8) << QByteArray("a\r\r\n");
        QTest::newRow("mark kept")
            << u"x\r\n"_s << int(Encoding::Utf8WithMark) << QByteArray("\xEF\xBB\xBFx\r\n");
        QTest::newRow("Windows-1252 kept")
            << u"\u00e9\u20ac\r\n"_s << int(Encoding::Windows1252) << QByteArray("\xE9\x80\r\n");
    }
    void writing() {
        QFETCH(QString, text);
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        const auto e = TextFile::Encode(text, Encoding(encoding));
        QVERIFY(e.ok);
        QCOMPARE(e.bytes, bytes);
    }

    void unrepresentableWindows1252BecomesUtf8() {
        // The first character exists in Windows-1252, the second does not. The whole text then
        // changes to UTF-8, so the file does not mix encodings, and the result names the one
        // really used.
        const auto e = TextFile::Encode(u"\u00e9\u4e2d"_s, Encoding::Windows1252);
        QVERIFY(e.ok);
        QCOMPARE(int(e.encoding), int(Encoding::Utf8));
        QCOMPARE(e.bytes, QByteArray("\xC3\xA9\xE4\xB8\xAD\r\n"));
        // A lone surrogate has no encoding at all: refused, never written as a substitute.
        QVERIFY(!TextFile::Encode(QString(QChar(0xD800)), Encoding::Utf8).ok);
    }

    // Open-then-save gives the same bytes, apart from the read rule; a second cycle changes
    // nothing at all.
    void openSaveCycle_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("all 256 bytes") << allBytes();
        QTest::newRow("all 256 bytes, CR LF ended") << allBytes() + "\r\n";
        // The length is given because the constructor would otherwise stop at the NUL: a, NUL, b,
        // CR and LF make 5.
        QTest::newRow("NUL") << QByteArray("a\0b\r\n", 5);
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("lone CR") << QByteArray("one\rtwo\r\n");
        QTest::newRow("lone LF") << QByteArray("one\ntwo\n");
        QTest::newRow("LF-only, no final line end") << QByteArray("one\ntwo");
        QTest::newRow("mixed, LF at the end") << QByteArray("one\r\ntwo\n");
        QTest::newRow("no final line end") << QByteArray("one\r\ntwo");
        QTest::newRow("mark") << QByteArray("\xEF\xBB\xBFmarked\r\n");
        QTest::newRow("multibyte UTF-8") << QByteArray("\xF0\x9F\x98\x80 \xE4\xB8\xAD\r\n");
        QTest::newRow("empty file") << QByteArray();
    }
    void openSaveCycle() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"f.txt"_s);
        QVERIFY(TestFiles::write(path, bytes));
        // Both rounds are compared with the same bytes, worked out from the first input. The
        // second round reads what the first one wrote, so a rule that added something again each
        // time would fail there.
        for (int cycle = 0; cycle < 2; ++cycle) {
            const auto r = TextFile::Read(FileName::fromPath(path), 1 << 20);
            QVERIFY2(r.ok, qPrintable(r.error));
            // The encoding found by Read is passed back, which is how the mark and Windows-1252
            // survive the cycle.
            const auto w = TextFile::Write(FileName::fromPath(path), r.text, r.encoding);
            QVERIFY2(w.ok, qPrintable(w.error));
            QCOMPARE(TestFiles::read(path), expectedAfterCycle(bytes));
        }
    }

    void randomFilesSurviveACycle() {
        // The fixed seed gives the same 300 files in each run, so a failure can be repeated.
        QRandomGenerator rng(777);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"r.txt"_s);
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes;
            const int n = rng.bounded(64);
            if (i % 2) { // valid UTF-8 from random characters
                QString s;
                for (int k = 0; k < n; ++k) {
                    // Surrogates are left out because they have no UTF-8 form. About one round in
                    // eight also adds a CR or an LF, which would hardly ever turn up among a
                    // million characters.
                    const char32_t c = char32_t(rng.bounded(0x10FFFF));
                    if (c < 0xD800 || c > 0xDFFF)
                        s += QString::fromUcs4(&c, 1);
                    if (rng.bounded(8) == 0)
                        s += QChar(u"\r\n"[rng.bounded(2)]);
                }
                bytes = s.toUtf8();
            } else {
                // Bytes at random are seldom valid UTF-8 once there are a few of them, so these
                // rounds mostly go through Windows-1252. A length of 0 gives an empty file.
                for (int k = 0; k < n; ++k)
                    bytes.append(char(rng.bounded(256)));
            }
            QVERIFY(TestFiles::write(path, bytes));
            const auto r = TextFile::Read(FileName::fromPath(path), 1 << 20);
            QVERIFY(r.ok);
            QVERIFY(TextFile::Write(FileName::fromPath(path), r.text, r.encoding).ok);
            QCOMPARE(TestFiles::read(path), expectedAfterCycle(bytes));
        }
    }

    void whatCannotBeOpenedIsRefused() {
        QTemporaryDir dir;
        // The helper gives the message of a refusal. It gives an empty string both when the file
        // opened and when a refusal came without a message, so the comparisons below catch either.
        auto refused = [](const QString& path, qsizetype max = 1 << 20) {
            const auto r = TextFile::Read(FileName::fromPath(path), max);
            return !r.ok && !r.error.isEmpty() ? r.error : QString();
        };
        QCOMPARE(refused(dir.path()), u"It is a folder, not a file"_s);
        // Opening a FIFO to read normally waits for a writer. None comes here, so reading that
        // waited for one would hang the test.
        const QString fifo = dir.filePath(u"fifo"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(refused(fifo), u"It is not a regular file"_s); // at once, no writer needed
        // A device that never ends, and whose reported size does not say so: it has to be refused
        // by its kind, not by the limit.
        QCOMPARE(refused(u"/dev/zero"_s), u"It is not a regular file"_s);
        QVERIFY(refused(dir.filePath(u"missing.txt"_s)).contains(u"No such file"_s));
        const QString big = dir.filePath(u"big.txt"_s);
        // Eleven bytes against a limit of 10, one past what is allowed.
        QVERIFY(TestFiles::write(big, QByteArray(11, 'x')));
        QVERIFY(refused(big, 10).startsWith(u"It is too large"_s));
    }

    void permissionsAndLinksAreKept() {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"target.txt"_s);
        QVERIFY(TestFiles::write(target, "old"));
        // Mode 0740 is unlike what a new file usually gets, so a save that forgot to carry the
        // mode over would show.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ExeOwner));
        const QString link = dir.filePath(u"link.txt"_s);
        QVERIFY(QFile::link(target, link));
        const QString chain = dir.filePath(u"chain.txt"_s); // a link to the link
        QVERIFY(QFile::link(link, chain));
        // Write is given the outermost name and has to follow both links. Renaming a new file over
        // chain.txt would turn the link into a plain file and leave target.txt with "old".
        QVERIFY(TextFile::Write(FileName::fromPath(chain), u"new"_s, Encoding::Utf8).ok);
        QVERIFY(QFileInfo(link).isSymLink() && QFileInfo(chain).isSymLink());
        QCOMPARE(TestFiles::read(target), QByteArray("new\r\n"));
        // Owner rwx and group read, as before; nothing for others.
        QCOMPARE(QFileInfo(target).permissions() &
                     (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ReadOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
        // The three are target.txt and its two links; a fourth would be a temporary file left
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    }
};

QUILLET_TEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"

/*
 * Checks that reading a file block by block gives the same text, encoding, kind of line ends and
 * line index as handling it whole. Some cases hold the expected result in a table. Others compare
 * TextReader, run through readInBlocks, with reference(), which applies the whole-file functions
 * to the same bytes. The index is checked by indexFault against one that TextBuffer builds from
 * the finished text. The last cases cover what stops a read: too little memory, a cancel from the
 * progress function and the limit on characters.
 */
#include "files/TextFile.h"
#include "files/TextReader.h"
#include "platform/AnsiCodePage.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "textbox/TextBuffer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TextFile::Encoding;
using TextFile::LineEnds;

namespace {

// What the whole-file functions make of `bytes`: the reference the one-pass reader must match.
TextFile::ReadResult reference(const QByteArray& bytes) {
    TextFile::ReadResult r = TextFile::Decode(bytes);
    // The line ends are looked at before the rule is applied, because the rule hides them:
    // "a\rb\r" is of the kind Cr, but once it is "a\r\nb\r\n" it would pass for CR LF.
    r.lineEnds = TextFile::DetectLineEnds(r.text);
    r.text = TextFile::ApplyLineRule(r.text);
    return r;
}

// Hands `bytes` to a reader in blocks of `block` bytes, starting over as Windows-1252 as a
// file reader does.
TextFile::ReadResult readInBlocks(const QByteArray& bytes, qsizetype block) {
    // The reader is told the total size and the block size at the start; the bytes then go in with
    // a single feed marked as the last.
    TextFile::TextReader reader(bytes.size(), block);
    if (!reader.feed(bytes, true)) {
        // A failed feed means the bytes are not UTF-8. What was decoded up to there may be wrong
        // as well, so after the restart the bytes are fed again from the first one.
        reader.restartAsWindows1252();
        if (!reader.feed(bytes, true))
            return {};
    }
    return reader.result();
}

// What is wrong with the line index that came with `got`, compared with the index that the text
// control builds of its whole text and the first of its longest lines; empty when nothing is.
QByteArray indexFault(const TextFile::ReadResult& got) {
    // The faults are returned as text and not checked here, so that the caller can put the block
    // size or the input in front of them.
    const TextControl::LineIndex& index = got.lines;
    // This comes first, as the comparisons below mean nothing if the index was not made for a text
    // of this length.
    if (!index.fits(got.text.size()))
        return "no index of the text";
    TextControl::TextBuffer whole;
    whole.setText(got.text);
    // The counts must agree before the loop, which uses the buffer's line numbers to look into
    // index.starts.
    if (qsizetype(index.starts.size()) != whole.lineCount())
        return QByteArray::number(index.starts.size()) + " lines, not " +
               QByteArray::number(whole.lineCount());
    qsizetype longest = 0, longestLength = -1;
    for (qsizetype line = 0; line < whole.lineCount(); ++line) {
        if (qsizetype(index.starts[size_t(line)]) != whole.lineStart(line))
            return "line " + QByteArray::number(line) + " starts at " +
                   QByteArray::number(index.starts[size_t(line)]) + ", not " +
                   QByteArray::number(whole.lineStart(line));
        const qsizetype length = whole.lineEnd(line) - whole.lineStart(line);
        if (length > longestLength) {
            longestLength = length;
            longest = line;
        }
    }
    if (index.longest != longest)
        return "the longest line is " + QByteArray::number(longest) + ", not " +
               QByteArray::number(index.longest);
    return {};
}

} // namespace

// The temporary folder is shared by all cases; each writes its own file name there, and the next
// data row overwrites it.
class TestTextReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Every case is read through a real file in blocks of every small size, so that each block
    // boundary falls inside a UTF-8 sequence, between CR and LF, and inside the mark.
    void readsInAnySplit_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("lineEnds");
        const int U = int(Encoding::Utf8), M = int(Encoding::Utf8WithMark),
                  W = int(Encoding::Windows1252);
        const int CrLf = int(LineEnds::CrLf), Lf = int(LineEnds::Lf), Cr = int(LineEnds::Cr),
                  Mixed = int(LineEnds::Mixed);
        // Without a line end in the file the kind is CrLf, here and in the next row. An empty file
        // stays empty, while "abc" gets a final CR LF.
        QTest::newRow("empty") << QByteArray() << QString() << U << CrLf;
        QTest::newRow("no line end") << QByteArray("abc") << u"abc\r\n"_s << U << CrLf;
        QTest::newRow("CR LF lines")
            << QByteArray("ab\r\ncd\r\n") << u"ab\r\ncd\r\n"_s << U << CrLf;
        QTest::newRow("LF-only file keeps its last LF")
            << QByteArray("a\nb\n") << u"a\nb\n"_s << U << Lf;
        // The kind tells what the file held, not what the rule added: the text now ends in CR LF,
        // but the only break in the file was an LF.
        QTest::newRow("LF inside, no final line end")
            << QByteArray("a\nb") << u"a\nb\r\n"_s << U << Lf;
        QTest::newRow("lone CRs") << QByteArray("a\rb\r") << u"a\r\nb\r\n"_s << U << Cr;
        // One lone CR and one CR LF make the file Mixed, though the loaded text has only CR LF
        // left.
        QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << u"\r\n\r\n"_s << U << Mixed;
        QTest::newRow("only CRs") << QByteArray("\r\r\r\r\r\r\r\r\r")
                                  << u"\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"_s << U << Cr;
        // The text grows to twice the file's size, 5000 bytes to 10000 characters, so room for one
        // character per byte is not enough.
        QTest::newRow("many lone CRs")
            << QByteArray(5000, '\r') << u"\r\n"_s.repeated(5000) << U << Cr;
        // The single LF stands between two runs of 3000 CR LF, far from either end, and must still
        // turn the kind into Mixed.
        QTest::newRow("many CR LF and one LF")
            << QByteArray("\r\n").repeated(3000) + "\n" + QByteArray("\r\n").repeated(3000)
            << u"\r\n"_s.repeated(3000) + u"\n"_s + u"\r\n"_s.repeated(3000) << U << Mixed;
        QTest::newRow("multibyte") << QByteArray("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n")
                                   << u"\u00e9\u4e2d\U0001F600\r\n"_s << U << CrLf;
        QTest::newRow("mark") << QByteArray("\xEF\xBB\xBFx\r\n") << u"x\r\n"_s << M << CrLf;
        // A file of nothing but the mark counts as empty text, so no line end is added.
        QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QString() << M << CrLf;
        QTest::newRow("a second mark is a character")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << u"\ufeffx\r\n"_s << M << CrLf;
        QTest::newRow("a mark inside is a character")
            << QByteArray("ab\xEF\xBB\xBF") << u"ab\ufeff\r\n"_s << U << CrLf;
        QTest::newRow("Windows-1252")
            << QByteArray("caf\xE9\r\n\x80") << u"caf\u00e9\r\n\u20ac\r\n"_s << W << CrLf;
        // E4 B8 lacks its third byte, which shows only when the file ends. The whole file is then
        // taken as Windows-1252, giving U+00E4 and U+00B8.
        QTest::newRow("UTF-8 cut off at the end")
            << QByteArray("ab\xE4\xB8") << u"ab\u00e4\u00b8\r\n"_s << W << CrLf;
        // C3 A9 is first read as one character. The FF at the end undoes that, and the two bytes
        // come out as two Windows-1252 characters.
        QTest::newRow("not UTF-8 only at the end")
            << QByteArray("\xC3\xA9\r\n\xFF") << u"\u00c3\u00a9\r\n\u00ff\r\n"_s << W << CrLf;
        QTest::newRow("an encoded surrogate is not UTF-8")
            << QByteArray("\xED\xA0\x80") << u"\u00ed\u00a0\u20ac\r\n"_s << W << CrLf;
        {
            // Every code but the line ends, twice over, so that each passes the sixteen-byte steps.
            QByteArray codes;
            QString chars;
            for (int round = 0; round < 2; ++round)
                for (int code = 0; code < 256; ++code)
                    if (code != '\r' && code != '\n') {
                        codes += char(code);
                        // The expected character comes from the platform's own table, one for each
                        // of the 254 codes used, so the codes above 127 need not be listed here.
                        chars += Platform::CodeChar(static_cast<unsigned char>(code));
                    }
            QTest::newRow("Windows-1252, every code")
                << codes + "\r\n" << chars + u"\r\n"_s << W << CrLf;
        }
        // The start looks like a mark until FF shows that the file is not UTF-8. The three bytes
        // must then come back as characters and the encoding must not be the one with a mark.
        QTest::newRow("Windows-1252 with a mark-like start and lone CR")
            << QByteArray("\xEF\xBB\xBF\xFF\r") << u"\u00ef\u00bb\u00bf\u00ff\r\n"_s << W << Cr;
    }
    void readsInAnySplit() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, encoding);
        QFETCH(int, lineEnds);
        const QString path = dir.filePath(u"split.txt"_s);
        QVERIFY(TestFiles::write(path, bytes));
        // The small sizes cut the rows in different places; with the last, 256 KiB, each of these
        // files fits into one block.
        for (qsizetype block : {1, 2, 3, 4, 5, 7, 256 * 1024}) {
            TextFile::ReadOptions options;
            options.maxCharacters = 1 << 20;
            options.blockSize = block;
            const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
            const QByteArray at = "block " + QByteArray::number(block);
            QVERIFY2(r.ok, at);
            // Percent-encoding makes CR, LF and marks visible in the message, which is cut to 80
            // characters for the long rows.
            QVERIFY2(r.text == text, at + ": " + r.text.left(80).toUtf8().toPercentEncoding());
            QVERIFY2(int(r.encoding) == encoding, at);
            QVERIFY2(int(r.lineEnds) == lineEnds, at);
            const QByteArray fault = indexFault(r);
            QVERIFY2(fault.isEmpty(), at + ": " + fault);
        }
    }

    // The line index comes with the text in every encoding, read block by block or whole, and
    // whatever the blocks cut: a CR LF, a lone CR at a block's end, a surrogate pair, a file
    // that turns out not to be UTF-8 only after the blocks read ahead of the decoding.
    void indexesEveryEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("chosen"); // -1: told by the bytes
        QTest::addColumn<int>("encoding");
        // The line ends come in many neighbourhoods: CR LF, lone CR, lone LF, CR CR LF, LF CR, and
        // two lone CRs at the end, where the next repetition follows.
        const QString lines = u"ab\r\ncd\re\nf\r\r\ng\n\rhij\r\n\r\n\n\r\r"_s;
        const QString wide = lines + u"\U0001F600\r\U0001F600\n\u00e9\U0001F600"_s;
        const auto encoded = [](const QString& text, Encoding e) {
            // Forty repetitions make the text run across many blocks. Encode can fall back to
            // UTF-8 when a character does not fit, so another encoding than the one asked for
            // gives no bytes, and the check below then fails with the row's name.
            const TextFile::Encoded bytes = TextFile::Encode(text.repeated(40), e);
            return bytes.ok && bytes.encoding == e ? bytes.bytes : QByteArray();
        };
        const int none = -1;
        const struct {
            const char* name;
            QString text;
            Encoding e;
            bool chosen;
        } rows[] = {
            {"UTF-8", wide, Encoding::Utf8, false},
            {"UTF-8 with its mark", wide, Encoding::Utf8WithMark, false},
            {"Windows-1252", lines + u"caf\u00e9\r\u20ac"_s, Encoding::Windows1252, false},
            {"Windows-1252 chosen", lines + u"caf\u00e9\r"_s, Encoding::Windows1252, true},
            {"UTF-16 LE with its mark", wide, Encoding::Utf16LeWithMark, false},
            {"UTF-16 BE with its mark", wide, Encoding::Utf16BeWithMark, false},
            {"UTF-16 LE chosen", wide, Encoding::Utf16Le, true},
            {"UTF-16 BE chosen", wide, Encoding::Utf16Be, true},
            {"ISO-8859-15", lines + u"\u20ac\r"_s, Encoding::Iso8859_15, true},
            {"KOI8-R", lines + u"\u0416\r\n\u0416"_s, Encoding::Koi8R, true},
            {"Shift_JIS", lines + u"\u4e2d\r\u4e2d\n"_s, Encoding::ShiftJis, true},
        };
        for (const auto& row : rows) {
            const QByteArray bytes = encoded(row.text, row.e);
            QVERIFY2(!bytes.isEmpty(), row.name);
            // In a row that is not chosen the reader has to find the encoding by itself; in the
            // others it is told. The expected encoding is the same either way.
            QTest::newRow(row.name) << bytes << (row.chosen ? int(row.e) : none) << int(row.e);
        }
        // The first 4500 bytes are plain ASCII, so they read well as UTF-8 until E9 is followed by
        // CR and not by a continuation byte. The index must then fit the text of the second
        // reading, with nothing left from the first.
        QTest::newRow("not UTF-8 only near the end")
            << QByteArray("ab\r\ncd\re\n").repeated(500) + "\xE9\r" << none
            << int(Encoding::Windows1252);
    }
    void indexesEveryEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chosen);
        QFETCH(int, encoding);
        const QString path = dir.filePath(u"encoded.txt"_s);
        QVERIFY(TestFiles::write(path, bytes));
        for (qsizetype block : {1, 2, 3, 5, 7, 64, 256 * 1024}) {
            TextFile::ReadOptions options;
            options.maxCharacters = 1 << 20;
            options.blockSize = block;
            // Left unset, the option lets the bytes decide.
            if (chosen >= 0)
                options.encoding = Encoding(chosen);
            const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
            const QByteArray at = "block " + QByteArray::number(block);
            QVERIFY2(r.ok, at + ": " + r.error.toUtf8());
            QVERIFY2(int(r.encoding) == encoding, at);
            // Guards against a case that passes because hardly anything was read.
            QVERIFY2(r.text.size() > 40, at);
            const QByteArray fault = indexFault(r);
            QVERIFY2(fault.isEmpty(), at + ": " + fault);
        }
    }

    // No bytes at all, handed over as a view without data, before or after some: nothing is
    // copied from it.
    void emptyViewsAreNoBytes() {
        const TextFile::ReadResult none = TextFile::Load(QByteArrayView());
        QVERIFY(none.ok);
        QVERIFY(none.text.isEmpty());
        QCOMPARE(none.encoding, Encoding::Utf8);

        // The reader is told of 4 bytes but gets 2, so the end has to come from the feed marked as
        // last, not from the announced size.
        TextFile::TextReader reader(4, 2);
        QVERIFY(reader.feed(QByteArrayView(), false));
        // The CR is the last byte of its feed, so whether an LF follows stays open until the empty
        // last feed. The result must then have exactly one line end.
        QVERIFY(reader.feed("a\r", false));
        QVERIFY(reader.feed(QByteArrayView(), true));
        QCOMPARE(reader.result().text, u"a\r\n"_s);
    }

    // Random bytes, random characters and random line ends in random splits read as the
    // whole-file functions read them.
    void matchesTheWholeFileRule() {
        QRandomGenerator rng(4242);
        // Few pieces, so that line ends, marks and characters of two and three bytes meet often;
        // the four-byte one is added separately below.
        const char16_t pieces[] = {u'\r', u'\n', u'a', 0xE9, 0x4E2D, 0xFEFF};
        for (int i = 0; i < 2000; ++i) {
            QByteArray bytes;
            // Mostly short texts; now and then one long enough for the sixteen-byte steps and
            // for their counts to pass 255.
            const int n = i % 50 == 0 ? 3000 + rng.bounded(3000) : rng.bounded(40);
            // Two rounds in three start from characters and are mostly valid UTF-8; the third is
            // made of bytes.
            if (i % 3) {
                QString s;
                for (int k = 0; k < n; ++k) {
                    if (rng.bounded(6) == 0) {
                        s += u"\U0001F600"_s;
                    } else {
                        s += QChar(pieces[rng.bounded(int(std::size(pieces)))]);
                    }
                }
                bytes = s.toUtf8();
                if (i % 7 == 0 && !bytes.isEmpty())
                    bytes.chop(1); // often cuts a sequence short
            } else {
                // The nine bytes include the parts of a mark and of a two-byte character, so whole
                // sequences, broken ones and line ends all arise by chance.
                for (int k = 0; k < n; ++k)
                    bytes.append(char("\r\n\xC3\xA9\xEF\xBB\xBF\x80x"[rng.bounded(9)]));
            }
            // Three rounds in four use blocks of 1 to 9 bytes, the fourth one of 16 to 9015. Of
            // the long texts, those with i divisible by 100 get the large blocks and the others
            // the small ones.
            const qsizetype block = i % 4 ? 1 + rng.bounded(9) : 16 + rng.bounded(9000);
            const TextFile::ReadResult want = reference(bytes);
            const TextFile::ReadResult got = readInBlocks(bytes, block);
            // Names the input and the block size in the message; the seed is fixed, so the same
            // round comes up again in the next run.
            const QByteArray what =
                bytes.left(60).toHex(' ') + "... in blocks of " + QByteArray::number(block);
            QVERIFY2(got.ok, what);
            QVERIFY2(got.text == want.text, what);
            QVERIFY2(got.encoding == want.encoding, what);
            QVERIFY2(got.lineEnds == want.lineEnds, what);
            const QByteArray fault = indexFault(got);
            QVERIFY2(fault.isEmpty(), what + ": " + fault);
        }
    }

    // Each sequence at every place in and around a run of sixteen-byte steps, and at a block's
    // edge, is taken as the whole-file decoding takes it: the edges of what UTF-8 allows, and
    // line ends where the steps meet.
    void edgesOfUtf8AndLineEnds_data() {
        QTest::addColumn<QByteArray>("piece");
        // Where a letter follows a hex escape the literal is split, as in "\xC3" "a": written
        // together, the "a" would be read as another hex digit. The pairs mostly stand on either
        // side of a limit, such as C2 80 (allowed) and C1 BF (overlong).
        const char* const pieces[][2] = {
            {"lowest two-byte", "\xC2\x80"},         {"overlong two-byte", "\xC1\xBF"},
            {"overlong NUL", "\xC0\x80"},            {"highest two-byte", "\xDF\xBF"},
            {"lowest three-byte", "\xE0\xA0\x80"},   {"overlong three-byte", "\xE0\x9F\xBF"},
            {"last before surrogates", "\xED\x9F\xBF"}, {"high surrogate", "\xED\xA0\x80"},
            {"low surrogate", "\xED\xBF\xBF"},       {"first after surrogates", "\xEE\x80\x80"},
            {"U+FFFF", "\xEF\xBF\xBF"},              {"U+FDD0", "\xEF\xB7\x90"},
            {"lowest four-byte", "\xF0\x90\x80\x80"}, {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
            {"U+10FFFF", "\xF4\x8F\xBF\xBF"},        {"past U+10FFFF", "\xF4\x90\x80\x80"},
            {"F5 lead", "\xF5\x80\x80\x80"},         {"FF", "\xFF"},
            {"lone continuation", "\x80"},            {"lead without its continuation", "\xC3" "a"},
            {"three-byte cut short", "\xE4\xB8" "a"},     {"four-byte cut short", "\xF0\x9F\x98" "a"},
            {"lone CR", "\r"},                        {"CR LF", "\r\n"},
            {"LF", "\n"},                             {"CR CR LF", "\r\r\n"},
            {"LF CR", "\n\r"},                       {"CR before a multibyte", "\r\xC3\xA9"},
        };
        for (const auto& [name, bytes] : pieces)
            QTest::newRow(name) << QByteArray(bytes);
    }
    void edgesOfUtf8AndLineEnds() {
        QFETCH(QByteArray, piece);
        for (const QByteArray& ends : {QByteArray("\r\n"), QByteArray("\n")}) {
            // From 0 to 40 the piece starts at each offset within a sixteen-byte step and passes
            // more than two whole steps. The 40 letters after it leave room for full steps behind
            // it.
            for (int at = 0; at <= 40; ++at) {
                QByteArray bytes = QByteArray(at, 'a') + piece + QByteArray(40, 'b') + ends;
                // The second copy starts wherever the first one ends, so the piece is also met at
                // another offset and after a line end.
                bytes = bytes.repeated(2);
                // A block of at + 1 bytes ends right after the piece's first byte, which cuts a
                // sequence or a CR LF in two. The largest size holds all the bytes at once.
                for (qsizetype block : {qsizetype(at + 1), qsizetype(64), qsizetype(1 << 16)}) {
                    const TextFile::ReadResult want = reference(bytes);
                    const TextFile::ReadResult got = readInBlocks(bytes, block);
                    const QByteArray what = bytes.toHex(' ') + " in blocks of " +
                                            QByteArray::number(block);
                    QVERIFY2(got.ok, what);
                    QVERIFY2(got.text == want.text, what);
                    QVERIFY2(got.encoding == want.encoding, what);
                    QVERIFY2(got.lineEnds == want.lineEnds, what);
                    const QByteArray fault = indexFault(got);
                    QVERIFY2(fault.isEmpty(), what + ": " + fault);
                }
            }
        }
    }

    // What would not fit in memory is refused before a byte is read; what fits is read.
    void memoryAvailableDecides_data() {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<bool>("opens");
        // The limit is taken from the program's own estimate for a file of exactly the size
        // written below, so the rows lie on either side of it without fixing the number here.
        const qint64 need = TextFile::MemoryToLoad(100 * 1024);
        QTest::newRow("far too little") << qint64(4096) << false;
        QTest::newRow("one byte short") << need - 1 << false;
        QTest::newRow("just enough") << need << true;
    }
    void memoryAvailableDecides() {
        QFETCH(qint64, available);
        QFETCH(bool, opens);
        const QString path = dir.filePath(u"mem.txt"_s);
        QVERIFY(TestFiles::write(path, QByteArray(100 * 1024, 'x')));
        TextFile::ReadOptions options;
        // Far above the file's length, so that only the memory can decide.
        options.maxCharacters = 1 << 30;
        options.memoryAvailable = available;
        bool read = false;
        // The assignment is also the return value: the call is noted and, being true, lets the
        // reading go on.
        options.progress = [&](qint64, qint64) { return read = true; };
        const TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
        QCOMPARE(r.ok, opens);
        // Progress must not have been told at all for a refused file, which shows that the refusal
        // came before the reading.
        QCOMPARE(read, opens);
        if (!opens) {
            QVERIFY(r.text.isEmpty());
            QVERIFY2(r.error.startsWith(u"It is too large for the memory available ("_s),
                     qPrintable(r.error));
        }
    }

    // Progress is told block by block up to the file's size, and false stops the reading.
    void progressAndCancel() {
        const QString path = dir.filePath(u"progress.txt"_s);
        const qsizetype size = 10 * 1000;
        QVERIFY(TestFiles::write(path, QByteArray(size, 'y')));
        TextFile::ReadOptions options;
        options.maxCharacters = 1 << 20;
        options.blockSize = 1000;
        QList<qint64> told;
        options.progress = [&](qint64 done, qint64 total) {
            // A wrong total ends the reading, so it shows up below as a result that is not ok.
            if (total != size)
                return false;
            told.append(done);
            return true;
        };
        TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(r.ok);
        // 10000 bytes in blocks of 1000 give ten reports, from 1000 up to the full size.
        QCOMPARE(told.size(), 10);
        QCOMPARE(told.front(), 1000);
        QCOMPARE(told.back(), size);

        // The reports of 1000 and 2000 bytes let the reading go on; the one of 3000 stops it.
        options.progress = [&](qint64 done, qint64) { return done < 3000; };
        r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        QVERIFY(r.text.isEmpty());
        // A cancel has its own flag and no error text, so the caller can tell it from a failure.
        // The part already read is not handed over.
        QVERIFY(r.error.isEmpty());
    }

    // Lone CRs make the text longer than the file: still within the limit, or refused.
    void loneCrsCountTowardsTheLimit() {
        const QString path = dir.filePath(u"crs.txt"_s);
        QVERIFY(TestFiles::write(path, QByteArray(600, '\r')));
        TextFile::ReadOptions options;
        // Each of the 600 CRs becomes CR LF, so the text has exactly 1200 characters, and a text
        // as long as the limit still opens.
        options.maxCharacters = 1200;
        options.blockSize = 64;
        TextFile::ReadResult r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(r.ok);
        QCOMPARE(r.text.size(), 1200);
        // The file's 600 bytes are below this limit, but its 1200 characters are not: what counts
        // is the length of the text after the line rule.
        options.maxCharacters = 1000;
        r = TextFile::Read(FileName::fromPath(path), options);
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(u"It is too large to open"_s));
    }
};

QUILLET_TEST_GUILESS_MAIN(TestTextReader)
#include "tst_textreader.moc"

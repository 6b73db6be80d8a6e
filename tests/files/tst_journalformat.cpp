/*
 * Pins down the journal format: a base, made of header lines, the text and a check value, followed
 * by edit and view records that are appended later. The tests encode an entry, or build its bytes
 * by hand, then cut, change or extend them and compare what decoding gives back. The base's check
 * value ties the two parts together: it is the seed of a record's own check, so it must be known
 * before a record can be encoded. A damaged base is refused as a whole, while a damaged record
 * only ends the replay. `Difference` is tested as the source of edits made of a position, a
 * removed count and inserted text, and the last tests work on a file on disk.
 */
#include "platform/CheckValue.h"
#include "files/JournalFormat.h"
#include "files/JournalWriter.h"
#include "support/Files.h"
#include "textbox/TextBuffer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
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

// The text is 15 UTF-16 units long and, being ASCII, 15 bytes in UTF-8. Other tests rely on that:
// they look for the line end "utf-8 15 15" in the encoded base and use 15 as the position of the
// end of the text. Changing the text means changing those numbers too.
Journal::Entry sample() {
    Journal::Entry e;
    e.filePath = FileName::fromPath(u"/home/ünï/notes.txt"_s);
    e.fileTitle = u"notes.txt"_s;
    e.slot = 2;
    e.text = u"one\r\ntwo\rthree\n"_s;
    return e;
}

} // namespace

// The tests share no fields, so they can run singly or in any order; each `_data` slot fills the
// table for the slot it is named after.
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
        // The mark is a character of the text here, while the encoding is UTF-8 without a mark. A
        // decoder that took it for a byte order mark would return "mark", one unit short.
        QTest::newRow("a mark at the start stays")
            << u"\uFEFFmark"_s << 0 << QString() << QString() << utf8 << int(LineEnds::CrLf);
        // A high surrogate before a letter, two low ones in a row and a high one at the very end.
        // None has a valid UTF-8 form, so a plain conversion to UTF-8 would bring back replacement
        // characters.
        QTest::newRow("lone surrogates") << chars({'a', 0xD800, 'b', 0xDC00, 0xDE00, 0xD83D}) << 0
                                         << QString() << QString() << utf8 << int(LineEnds::CrLf);
        // The cut at 3 leaves 'a', 'b' and the high surrogate in the first piece and starts the
        // second with the low one. Encoding the pieces separately would see two lone surrogates
        // instead of one character.
        QTest::newRow("surrogate pair split between pieces")
            << u"ab\U0001F600cd"_s << 3 << QString() << QString() << utf8 << int(LineEnds::CrLf);
        // The 524287 letters put the high surrogate at index 524287 and the low one at 524288, so
        // the pair lies across a boundary of 512 Ki units.
        QTest::newRow("surrogate pair across encoding blocks")
            << QString(512 * 1024 - 1, u'x') + u"\U0001F600\r\nend"_s << 0 << QString() << QString()
            << utf8 << int(LineEnds::CrLf);
        // The header is made of lines, so a raw line break in the path or title would end the
        // field early. The percent sign has to come back as itself, whatever is done to the line
        // break.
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
        e.filePath = FileName::fromPath(path);
        e.fileTitle = title;
        e.encoding = Encoding(encoding);
        e.lineEnds = LineEnds(lineEnds);
        e.slot = 7;
        if (splitAt > 0) {
            TextControl::TextBuffer b;
            b.setText(text.left(splitAt));
            b.replace(splitAt, 0, text.mid(splitAt)); // two pieces, split inside the pair
            // The snapshot goes in as it is; going through a QString first would lose the cut that
            // this case is about.
            e.text = b.snapshot();
        } else {
            e.text = text;
        }
        QString error;
        const auto back = Journal::Decode(Journal::Encode(e), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->text.toString(), text);
        QCOMPARE(back->filePath.path(), path);
        QCOMPARE(back->fileTitle, title);
        QCOMPARE(int(back->encoding), encoding);
        QCOMPARE(int(back->lineEnds), lineEnds);
        QCOMPARE(back->slot, short(7));
    }

    // How Save is to write the line breaks comes back too, whatever the file's own line ends
    // were, and a change of it alone is a change of the document (a new base holds it).
    void lineEndsChoiceRoundTrip_data() {
        QTest::addColumn<int>("choice");
        QTest::newRow("as read") << int(TextFile::LineEndsChoice::AsRead);
        QTest::newRow("CR LF") << int(TextFile::LineEndsChoice::CrLf);
        QTest::newRow("LF") << int(TextFile::LineEndsChoice::Lf);
        QTest::newRow("CR") << int(TextFile::LineEndsChoice::Cr);
    }
    void lineEndsChoiceRoundTrip() {
        QFETCH(int, choice);
        Journal::Entry e = sample();
        e.lineEnds = LineEnds::Mixed;
        e.lineEndsChoice = TextFile::LineEndsChoice(choice);
        QString error;
        const auto back = Journal::Decode(Journal::Encode(e), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(int(back->lineEndsChoice), choice);
        QCOMPARE(back->lineEnds, LineEnds::Mixed);
        QCOMPARE(back->text.toString(), sample().text.toString());
        // Only the choice differs between the two entries. LF is swapped for CR and the other
        // choices for LF, so the new value is never the one under test.
        Journal::Entry other = e;
        other.lineEndsChoice = TextFile::LineEndsChoice(
            choice == int(TextFile::LineEndsChoice::Lf) ? int(TextFile::LineEndsChoice::Cr)
                                                        : int(TextFile::LineEndsChoice::Lf));
        QVERIFY(!e.sameDocument(other));
    }

    // The file as the document knew it comes back as it was: nothing, a free name, or a file.
    void diskIdentityRoundTrip_data() {
        QTest::addColumn<std::optional<FileIdentity>>("identity");
        QTest::newRow("nothing remembered") << std::optional<FileIdentity>();
        QTest::newRow("a free name") << std::optional<FileIdentity>(FileIdentity::Absent());
        // The inode, size and time are all beyond 32 bits, so a field narrowed on the way out or
        // in would not compare equal.
        QTest::newRow("a file") << std::optional<FileIdentity>(
            FileIdentity{dev_t(0xfd01), ino_t(0xffffffffffffULL), 12345678901LL,
                         1798000000123456789LL, false, {}});
        // The check value has its top bit set, so it comes back only if it is written and read as
        // an unsigned 64-bit number.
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
        // Two optionals are equal only if both are empty or both hold equal values, so "nothing
        // remembered" must not come back as a free name, nor the other way round.
        QVERIFY(back->diskIdentity == identity);
        QCOMPARE(back->text.toString(), sample().text.toString());
    }

    // A base cut short anywhere, with a length that does not match, or with any byte changed is
    // refused rather than read as another text; so are lengths past the end of the bytes.
    void damagedBasesAreRefused() {
        const QByteArray whole = Journal::Encode(sample());
        // The closing line is 12 characters of "end-of-base ", 16 hex digits and a line break, 29
        // in all. `baseEnd` is therefore the offset just after the base, and the shortest cut that
        // decodes.
        const qsizetype baseEnd = whole.indexOf("end-of-base ") + 29;
        QCOMPARE(whole[baseEnd - 1], '\n');
        // Covers each proper prefix, from no bytes at all to a base that lacks only its final line
        // break.
        for (qsizetype n = 0; n < baseEnd; ++n) {
            QString error;
            QVERIFY2(!Journal::Decode(whole.left(n), &error), qPrintable(QString::number(n)));
            QVERIFY(!error.isEmpty());
        }
        // `baseEnd - 17` is where the 16 check digits and their line break begin. The flips run
        // from the path line through the text to the words "end-of-base ", and leave the first
        // line and the digits alone.
        for (qsizetype n = whole.indexOf("path "); n < baseEnd - 17; ++n) {
            QByteArray flipped = whole;
            flipped[n] = char(flipped[n] ^ 0x01);
            QString error;
            QVERIFY2(!Journal::Decode(flipped, &error), qPrintable(QString::number(n)));
        }
        QString error;
        // The first number counts UTF-16 units, the second bytes. The cases are a unit short, a
        // byte short, a UTF-16 form needing 30 bytes where the text has 15, two numbers near the
        // limits of 64 bits, and a negative length. The check value is not recomputed, so it does
        // not match either; `countsTheBytesCannotHoldAreRefused` tests counts under a correct one.
        for (const char* lengths : {"utf-8 14 15\n", "utf-8 15 14\n", "utf-16le 15 30\n",
                                    "utf-8 15 9223372036854775807\n",
                                    "utf-16le 4611686018427387904 15\n", "utf-8 15 -1\n"}) {
            QByteArray wrong = whole;
            wrong.replace("utf-8 15 15\n", lengths);
            QVERIFY2(!Journal::Decode(wrong, &error), lengths);
        }
        // A file of another kind, told by its first line.
        QVERIFY(!Journal::Decode("QUILLET-INPLACE-BACKUP 1\n/x\nold", &error));
        QByteArray unknown = whole;
        // This change also breaks the check value, so the exact message below fixes which of the
        // two problems is reported: the unknown encoding, by name.
        unknown.replace("encoding utf-8\n", "encoding utf-7\n");
        QVERIFY(!Journal::Decode(unknown, &error));
        QCOMPARE(error, u"Its encoding \"utf-7\" is unknown"_s);
        Journal::Entry withDisk = sample();
        withDisk.diskIdentity = FileIdentity{1, 2, 3, 4, false, {}};
        QByteArray badDisk = Journal::Encode(withDisk);
        // The four numbers are written as one line when there is no check value of the file's
        // bytes; a field that is not a number refuses the base.
        badDisk.replace("disk 1 2 3 4\n", "disk 1 2 x 4\n");
        QVERIFY(!Journal::Decode(badDisk, &error));
    }

    // Appended records replay in order; one that a write cut off, or one that does not match
    // its check value, ends the journal there: the records before it stay, none after it counts,
    // and the reader says where it stopped.
    void recordsReplayUpToATornOne() {
        const Journal::Entry e = sample(); // "one\r\ntwo\rthree\n"
        QByteArray bytes = Journal::Encode(e);
        QVERIFY(Journal::Decode(bytes, nullptr));
        // The 16 hex digits after "end-of-base ". Records are all seeded with this same value, not
        // with the check of the record before, so one can be encoded knowing only its base.
        const quint64 check =
            bytes.mid(bytes.indexOf("end-of-base ") + 12, 16).toULongLong(nullptr, 16);
        struct Step {
            QByteArray record;
            QString text; // after it
        };
        // In turn: three letters replaced at the start, a view that leaves the text alone, an
        // insertion at 15, the end of the text, and the four units "two\r" at 5 replaced by a lone
        // low surrogate, which has no valid UTF-8 form.
        const QList<Step> steps = {
            {Journal::EncodeEdit({0, 3, u"ONE"_s}, check), u"ONE\r\ntwo\rthree\n"_s},
            {Journal::EncodeView({4, 2, 0, 17}, check), u"ONE\r\ntwo\rthree\n"_s},
            {Journal::EncodeEdit({15, 0, u"\U0001F600 four"_s}, check),
             u"ONE\r\ntwo\rthree\n\U0001F600 four"_s},
            {Journal::EncodeEdit({5, 4, QString(QChar(0xDC00))}, check),
             u"ONE\r\n"_s + QChar(0xDC00) + u"three\n\U0001F600 four"_s},
        };
        // `ends[0]` is the end of the base and `ends[i]` the end of record i, counted from 1.
        QList<qsizetype> ends{bytes.size()};
        for (const Step& s : steps) {
            bytes += s.record;
            ends << bytes.size();
        }
        for (qsizetype n = ends.first(); n <= bytes.size(); ++n) {
            // The number of complete records in the first `n` bytes. With `n` five bytes past
            // `ends[1]`, the first larger end is `ends[2]`, so 2 - 1 = 1 record; with `n` exactly
            // at `ends[1]` the answer is 1 as well, since that record is complete.
            const qsizetype whole = std::upper_bound(ends.begin(), ends.end(), n) - ends.begin() - 1;
            QString error;
            qsizetype readTo = -1;
            const auto back = Journal::Decode(bytes.left(n), &error, &readTo);
            QVERIFY2(back, qPrintable(error));
            QCOMPARE(readTo, ends[whole]); // short of `n` where a record is cut
            QCOMPARE(back->text.toString(), whole == 0 ? e.text.toString() : steps[whole - 1].text);
            // The view is the second record, so it shows only once two are whole, and the edits
            // after it must leave it as it is.
            QCOMPARE(back->view == (Journal::View{4, 2, 0, 17}), whole >= 2);
        }
        // A record whose bytes changed, or one from a journal with another base.
        QByteArray changed = bytes;
        changed[ends[2] + 30] = 'X'; // inside the third record
        qsizetype readTo = -1;
        // The fourth record is untouched, yet it must not be applied: its position counts on a
        // text that the third has already changed. So the text stays as after the second record,
        // and reading stops at `ends[2]`.
        QCOMPARE(Journal::Decode(changed, nullptr, &readTo)->text.toString(), steps[1].text);
        QCOMPARE(readTo, ends[2]);
        // The record itself is whole; only the seed differs, as it would for a record made for
        // another base.
        QByteArray foreign = bytes.left(ends[0]) + Journal::EncodeEdit({0, 0, u"x"_s}, check ^ 1);
        QCOMPARE(Journal::Decode(foreign, nullptr)->text.toString(), e.text.toString());
        // An edit outside the text is not applied.
        QByteArray outside = bytes.left(ends[0]) + Journal::EncodeEdit({16, 0, u"x"_s}, check);
        // The text has 15 units, so 15 is still a place to insert and 16 is not. The record's
        // check value is right, which leaves the position as the only reason to stop.
        QCOMPARE(Journal::Decode(outside, nullptr)->text.toString(), e.text.toString());
    }

    // The edit found between two snapshots turns the first into the second, and holds only the
    // characters that differ, also where the pieces of the two are cut differently.
    void difference_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<qsizetype>("pos");
        QTest::addColumn<qsizetype>("removed");
        QTest::addColumn<QString>("inserted");
        // The position is the length of the common start, so equal texts give 3, their length,
        // with nothing removed or inserted, rather than 0.
        QTest::newRow("same") << u"abc"_s << u"abc"_s << qsizetype(3) << qsizetype(0) << QString();
        QTest::newRow("typed at the end") << u"abc"_s << u"abcd"_s << qsizetype(3) << qsizetype(0)
                                          << u"d"_s;
        QTest::newRow("typed at the start") << u"abc"_s << u"xabc"_s << qsizetype(0)
                                            << qsizetype(0) << u"x"_s;
        QTest::newRow("replaced in the middle") << u"abcdef"_s << u"abXYef"_s << qsizetype(2)
                                                << qsizetype(2) << u"XY"_s;
        QTest::newRow("deleted") << u"abcdef"_s << u"af"_s << qsizetype(1) << qsizetype(4)
                                 << QString();
        // The new letter could stand at any of five places. The common start is taken first and
        // uses up all four old letters, which gives position 4. The common end must then stop at
        // 0, because counting the same letters twice would make the removed count negative.
        QTest::newRow("repeated letters") << u"aaaa"_s << u"aaaaa"_s << qsizetype(4)
                                          << qsizetype(0) << u"a"_s;
        QTest::newRow("everything") << u"abc"_s << u"xyz"_s << qsizetype(0) << qsizetype(3)
                                    << u"xyz"_s;
        QTest::newRow("from empty") << QString() << u"new"_s << qsizetype(0) << qsizetype(0)
                                    << u"new"_s;
        QTest::newRow("to empty") << u"old"_s << QString() << qsizetype(0) << qsizetype(3)
                                  << QString();
    }
    void difference() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(qsizetype, pos);
        QFETCH(qsizetype, removed);
        QFETCH(QString, inserted);
        // As plain strings, and as a buffer edited into the second text, sharing its pieces.
        TextControl::TextBuffer b;
        b.setText(before);
        // Held across the edit below: the snapshot must go on showing the old text, since it is
        // the "before" of the second pair.
        const TextControl::TextSnapshot first = b.snapshot();
        // Uses the expected numbers of the row, so the comparison after it proves the row right
        // before `Difference` is judged by it.
        b.replace(pos, removed, inserted);
        QCOMPARE(b.snapshot().toString(), after);
        for (const auto& [x, y] :
             {std::pair(TextControl::TextSnapshot(before), TextControl::TextSnapshot(after)),
              std::pair(first, b.snapshot())}) {
            const TextControl::TextEdit d = TextControl::Difference(x, y);
            QCOMPARE(d.pos, pos);
            QCOMPARE(d.removed, removed);
            QCOMPARE(d.inserted, inserted);
        }
    }

    // Many edits all over a large text: the edit found always takes the old text to the new.
    void differenceAfterScatteredEdits() {
        TextControl::TextBuffer b;
        b.setText(QString(100000, u'x'));
        // A fixed seed gives the same edits in each run, so a failure can be repeated.
        QRandomGenerator rng(3);
        for (int i = 0; i < 300; ++i) {
            const TextControl::TextSnapshot before = b.snapshot();
            // `bounded` excludes its limit, so `pos` lies before the end and at least one unit
            // follows it. The next limit is thus 1 or more, and the removed count is 0 to 4. The
            // buffer never runs empty: 300 rounds take at most 1200 of the 100000 units.
            const qsizetype pos = rng.bounded(int(b.length()));
            const qsizetype removed = rng.bounded(int(std::min<qsizetype>(5, b.length() - pos)));
            // Inserts 0 to 3 copies of one letter. When `i % 26` is 23 that letter is 'x', the
            // same as the filling, so the edit found may be smaller than the one made here.
            b.replace(pos, removed, QString(rng.bounded(4), QChar(u'a' + i % 26)));
            const TextControl::TextEdit d = TextControl::Difference(before, b.snapshot());
            QString replayed = before.toString();
            replayed.replace(d.pos, d.removed, d.inserted);
            QCOMPARE(replayed, b.snapshot().toString());
            // The edit found may be smaller than the one made but not larger, so the limits are
            // those of the random edit: 3 units inserted, 4 removed.
            QVERIFY(d.inserted.size() <= 3 && d.removed <= 4);
        }
    }

    // A count of code units larger than the bytes that hold them is refused before anything is
    // computed from it: the largest would overflow as a count of UTF-16 bytes. A base whose
    // count is wrong is refused; an edit whose count is wrong ends the journal before it. The
    // check values are right, so nothing but the count is wrong.
    void countsTheBytesCannotHoldAreRefused_data() {
        QTest::addColumn<bool>("inBase");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<bool>("fits");
        for (const bool inBase : {true, false}) {
            // 30 bytes in the base, 2 in the edit.
            const QByteArray utf16Fit = inBase ? "15" : "1", utf8Fit = inBase ? "30" : "2";
            // In UTF-8 a unit takes at least one byte, and a surrogate pair four bytes for two
            // units, so 31 units in 30 bytes, or 3 in 2, cannot be.
            const QByteArray oneMore = QByteArray::number((inBase ? 30 : 2) + 1);
            const char* where = inBase ? "base" : "edit";
            QTest::addRow("%s, UTF-16, fits", where)
                << inBase << QByteArray("utf-16le") << utf16Fit << true;
            QTest::addRow("%s, UTF-8, fits", where)
                << inBase << QByteArray("utf-8") << utf8Fit << true;
            // Two bytes a unit makes this 2^63, one more than a signed 64-bit number holds, so the
            // count must be compared with the bytes without being doubled first.
            QTest::addRow("%s, UTF-16, 2^62", where)
                << inBase << QByteArray("utf-16le") << QByteArray("4611686018427387904") << false;
            QTest::addRow("%s, UTF-16, 2^63 - 1", where)
                << inBase << QByteArray("utf-16le") << QByteArray("9223372036854775807") << false;
            QTest::addRow("%s, UTF-8, 2^63 - 1", where)
                << inBase << QByteArray("utf-8") << QByteArray("9223372036854775807") << false;
            QTest::addRow("%s, UTF-8, one more than the bytes hold", where)
                << inBase << QByteArray("utf-8") << oneMore << false;
        }
    }
    void countsTheBytesCannotHoldAreRefused() {
        QFETCH(bool, inBase);
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, units);
        QFETCH(bool, fits);
        // Check values are written as exactly 16 digits; without the zeros in front, a small value
        // would give a shorter line.
        const auto hex = [](quint64 v) {
            return QByteArray::number(v, 16).rightJustified(16, '0');
        };
        // Written by hand, since the encoder would count correctly. When the edit is under test
        // the base gets a correct "utf-8 30", so that the edit alone can fail.
        const QByteArray base = "QUILLET-JOURNAL 2\npath \ntitle \nencoding utf-8\n"
                                "line-ends crlf\nslot 1\nbase " +
                                (inBase ? form + ' ' + units : QByteArray("utf-8 30")) + " 30\n" +
                                QByteArray(30, 'a');
        // Covers everything from the first line to the last byte of the text, but not the
        // "end-of-base" line that carries it.
        const quint64 seed = CheckValue::of(base);
        QByteArray bytes = base + "end-of-base " + hex(seed) + '\n';
        if (!inBase) {
            const QByteArray line = "edit 0 0 " + form + ' ' + units + " 2";
            // Goes on from the base's value, then takes in the record's line up to its byte count
            // and the inserted bytes. The space, the digits and the line break between them are
            // left out, so the order here has to match that of the decoder.
            CheckValue check(seed);
            check.add(line);
            check.add("bb");
            bytes += line + ' ' + hex(check.value()) + "\nbb";
        }
        QString error;
        const std::optional<Journal::Entry> e = Journal::Decode(bytes, &error);
        if (inBase && !fits) {
            QVERIFY(!e);
            QCOMPARE(error, u"Its text is damaged"_s);
            return;
        }
        // From here decoding must succeed, also for an edit with a wrong count: it ends the
        // journal before it, and the base stays readable.
        QVERIFY2(e, qPrintable(error));
        const bool utf8 = form == "utf-8";
        // Two 'a' bytes read as one UTF-16 unit give 0x6161, so 30 bytes make 15 units. In the
        // same way "bb" below becomes the single unit 0x6262.
        const QString baseText = inBase && !utf8 ? QString(15, QChar(0x6161)) : QString(30, u'a');
        const QString bs = utf8 ? u"bb"_s : QString(QChar(0x6262));
        // The base stands alone when there is no edit or when its count is refused; otherwise the
        // edit at position 0 puts its text in front.
        QCOMPARE(e->text.toString(), inBase || !fits ? baseText : bs + baseText);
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
        // Set before the call, so the write finds itself cancelled from the start.
        cancel = true;
        const Journal::WriteResult cancelled = Journal::WriteFile(file, e, cancel);
        // Both flags are needed: a cancelled write is not `ok` but says `cancelled`, while the
        // failed one further down is neither.
        QVERIFY(!cancelled.ok && cancelled.cancelled);
        QCOMPARE(TestFiles::read(file), first);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"doc.journal"_s});

        cancel = false;
        QVERIFY(Journal::WriteFile(file, e, cancel).ok);
        QString error;
        QCOMPARE(Journal::Decode(TestFiles::read(file), &error)->text.toString(), u"replaced"_s);

        // A missing folder is not created; the write fails instead.
        const Journal::WriteResult failed =
            Journal::WriteFile(dir.filePath(u"missing/doc.journal"_s), e, cancel);
        QVERIFY(!failed.ok && !failed.cancelled);
        // The system's reason comes last, after a colon; what stands before it is left open here.
        // `reason`, as tested for `Append`, holds the system's words alone.
        QVERIFY2(failed.error.endsWith(u": No such file or directory"_s), qPrintable(failed.error));
    }

    // Records go after the bytes known to be whole: what a failed append left there goes first.
    void appendAfterWholeBytes() {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"doc.journal"_s);
        std::atomic_bool cancel{false};
        const Journal::WriteResult base = Journal::WriteFile(file, sample(), cancel);
        QVERIFY(base.ok);
        QCOMPARE(base.length, QFileInfo(file).size());
        const QByteArray edit = Journal::EncodeEdit({0, 0, u"1"_s}, base.base.check);
        // Leaves the first 9 bytes of the record after the base, as an append that was cut off
        // would.
        QVERIFY(TestFiles::write(file, TestFiles::read(file) + edit.left(9)));
        const Journal::WriteResult appended = Journal::Append(file, base.length, edit, true);
        QVERIFY2(appended.ok, qPrintable(appended.error));
        // The length is the base plus one record, without the 9 bytes: they were dropped, not
        // written after. Left in place, they would end the replay before the new record was
        // reached.
        QCOMPARE(appended.length, base.length + edit.size());
        QCOMPARE(QFileInfo(file).size(), appended.length);
        QCOMPARE(Journal::Decode(TestFiles::read(file), nullptr)->text.toString(),
                 u"1"_s + sample().text.toString());
        // Appending needs a file that is already there, even at length 0, because a record without
        // its base cannot be read.
        const Journal::WriteResult gone =
            Journal::Append(dir.filePath(u"gone.journal"_s), 0, edit, false);
        QVERIFY(!gone.ok);
        QCOMPARE(gone.reason, u"No such file or directory"_s);
    }
};

QUILLET_TEST_APPLESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"

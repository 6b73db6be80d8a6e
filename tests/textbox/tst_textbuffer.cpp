#include "textbox/TextBuffer.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

// Line starts computed the slow, obvious way.
std::vector<qsizetype> naiveLineStarts(const QString& s) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 >= s.size() || s[i + 1] != u'\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

// The first of the longest lines, breaks included, the slow, obvious way.
qsizetype naiveLongestLine(const QString& s) {
    const std::vector<qsizetype> starts = naiveLineStarts(s);
    qsizetype best = 0, bestLength = -1;
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : s.size();
        if (end - starts[i] > bestLength) {
            bestLength = end - starts[i];
            best = qsizetype(i);
        }
    }
    return best;
}

std::vector<qsizetype> lineStarts(const TextBuffer& b) {
    std::vector<qsizetype> out;
    for (qsizetype i = 0; i < b.lineCount(); ++i)
        out.push_back(b.lineStart(i));
    return out;
}

QString randomText(QRandomGenerator& rng, int maxLen) {
    static const char16_t alphabet[] = {u'a', u'b', u'\r', u'\n', u' ', u'\t', 0, 0xD83D, 0xDE00};
    QString s;
    const int n = rng.bounded(maxLen + 1);
    for (int i = 0; i < n; ++i)
        s += QChar(alphabet[rng.bounded(int(std::size(alphabet)))]);
    return s;
}

} // namespace

class TestTextBuffer : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("firstContent");
        QTest::newRow("empty") << QString() << 1 << QString();
        QTest::newRow("CR LF") << u"ab\r\ncd"_s << 2 << u"ab"_s;
        QTest::newRow("lone CR") << u"ab\rcd"_s << 2 << u"ab"_s;
        QTest::newRow("lone LF") << u"ab\ncd"_s << 2 << u"ab"_s;
        QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << 3 << u"a"_s;
        QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << 3 << u"a"_s;
        QTest::newRow("trailing break gives empty line") << u"a\r\n"_s << 2 << u"a"_s;
        QTest::newRow("trailing lone CR") << u"a\r"_s << 2 << u"a"_s;
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, firstContent);
        TextBuffer b;
        b.setText(text);
        QCOMPARE(b.lineCount(), qsizetype(lines));
        QCOMPARE(b.mid(0, b.lineContentEnd(0)), firstContent);
        QCOMPARE(b.lineEnd(b.lineCount() - 1), b.length());
    }

    // A large text's index is built in stretches side by side: breaks right at and around the
    // places where one stretch ends and the next begins (a CR LF cut in two, a lone CR or LF on
    // either side) are indexed as in a small text, in one piece or in many.
    void largeTextIndexedAcrossStretches_data() {
        QTest::addColumn<bool>("inPieces");
        QTest::newRow("one piece") << false;
        QTest::newRow("many pieces") << true;
    }
    void largeTextIndexedAcrossStretches() {
        QFETCH(bool, inPieces);
        constexpr qsizetype Stretch = qsizetype(2) << 20;
        QString text(5 * Stretch + 12345, u'x');
        for (int k = 1; k <= 4; ++k) {
            const qsizetype edge = k * Stretch;
            const char16_t* around[] = {u"\r\n", u"\r", u"\n", u"\r\r\n"};
            const QString breaks = QString::fromUtf16(around[k - 1]);
            const qsizetype at = edge - (k % 2); // the break ends at the edge or crosses it
            for (qsizetype i = 0; i < breaks.size(); ++i)
                text[at + i] = breaks[i];
        }
        for (qsizetype i = 80; i < text.size(); i += 1000)
            text[i] = i % 3000 == 80 ? u'\r' : u'\n';
        TextBuffer b;
        b.setText(text);
        QString model = text;
        if (inPieces) {
            QRandomGenerator rng(5);
            for (int i = 0; i < 200; ++i) {
                const qsizetype pos = rng.bounded(int(model.size()));
                const QString piece = i % 2 ? u"\r"_s : u"ab\n"_s;
                b.replace(pos, 0, piece);
                model.insert(pos, piece);
            }
            TextBuffer again;
            again.setText(b.snapshot()); // indexed anew, over all its pieces
            QCOMPARE(lineStarts(again), naiveLineStarts(model));
            QCOMPARE(again.longestLine(), naiveLongestLine(model));
        }
        QCOMPARE(lineStarts(b), naiveLineStarts(model));
        QCOMPARE(b.longestLine(), naiveLongestLine(model));
    }

    // The longest line, known with the index of the whole text, is the first of the longest
    // wherever it lies: in the first or last line, across the stretches a large text is indexed
    // in, or tied with a later one.
    void longestLineOfAWholeText_data() {
        QTest::addColumn<QString>("text");
        constexpr qsizetype Stretch = qsizetype(2) << 20;
        QString stretches = u"ab\n"_s.repeated(2 * Stretch); // long enough to index in parallel
        stretches.replace(2 * Stretch - 40, 80, QString(80, u'x')); // across a stretch's edge
        QTest::newRow("empty") << QString();
        QTest::newRow("one line") << u"abc"_s;
        QTest::newRow("the first") << u"abcd\r\nab\r\n"_s;
        QTest::newRow("the last, without a break") << u"ab\r\nabcd"_s;
        QTest::newRow("the empty last line of a text of breaks") << u"\n\n"_s;
        QTest::newRow("a tie goes to the first") << u"a\nbcd\nefg\n"_s;
        QTest::newRow("across stretches") << stretches;
        QTest::newRow("the last of a large text") << u"ab\n"_s.repeated(3 * Stretch) + u"abcd"_s;
    }
    void longestLineOfAWholeText() {
        QFETCH(QString, text);
        TextBuffer b;
        b.setText(text);
        QCOMPARE(b.longestLine(), naiveLongestLine(text));
    }

    // An index made beside the text is taken as it is; one that belongs to another text is
    // not, and the text is indexed anew.
    void takesAnIndexMadeBesideTheText() {
        const QString text = u"ab\r\ncdef\rg\n"_s;
        LineIndex made;
        made.starts = {0, 4, 9, 11};
        made.longest = 1;
        made.length = text.size();
        TextBuffer b;
        b.setText(text, LineIndex(made));
        QCOMPARE(lineStarts(b), std::vector<qsizetype>({0, 4, 9, 11}));
        QCOMPARE(b.longestLine(), qsizetype(1));
        b.replace(0, 0, u"xxxxxxxxx"_s); // found again after an edit
        QCOMPARE(b.longestLine(), qsizetype(0));
        QCOMPARE(lineStarts(b), naiveLineStarts(b.text()));

        made.starts = {0, 1}; // of some longer text
        made.length = text.size() + 1;
        TextBuffer other;
        other.setText(text, std::move(made));
        QCOMPARE(lineStarts(other), naiveLineStarts(text));
        QCOMPARE(other.longestLine(), qsizetype(1));
    }

    void editsJoiningAndSplittingBreaks() {
        TextBuffer b;
        b.setText(u"a\rb"_s);
        b.replace(2, 1, u"\n"_s); // the CR and the new LF become one break
        QCOMPARE(b.text(), u"a\r\n"_s);
        QCOMPARE(lineStarts(b), std::vector<qsizetype>({0, 3}));
        b.replace(2, 0, u"x"_s); // between CR and LF: two breaks again
        QCOMPARE(lineStarts(b), std::vector<qsizetype>({0, 2, 4}));
        b.replace(2, 1, QString());
        QCOMPARE(lineStarts(b), std::vector<qsizetype>({0, 3}));
        QCOMPARE(b.lineOf(2), qsizetype(0)); // between CR and LF belongs to the first line
        QCOMPARE(b.lineOf(3), qsizetype(1));
    }

    // Random edits against a plain string: the text, line index and content ends agree.
    void randomEditsMatchPlainString() {
        QRandomGenerator rng(20261222);
        for (int round = 0; round < 300; ++round) {
            QString model = randomText(rng, 40);
            TextBuffer b;
            b.setText(model);
            for (int step = 0; step < 40; ++step) {
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                const qsizetype removed = rng.bounded(int(model.size() - pos) + 1) / 2;
                const QString ins = randomText(rng, 6);
                model.replace(pos, removed, ins);
                b.replace(pos, removed, ins);
                QCOMPARE(b.length(), model.size());
                QCOMPARE(lineStarts(b), naiveLineStarts(model));
                QCOMPARE(b.longestLine(), naiveLongestLine(model));
                const qsizetype probe = rng.bounded(int(model.size()) + 1);
                QCOMPARE(b.mid(probe, 5), model.mid(probe, 5));
            }
            QCOMPARE(b.text(), model);
            QVERIFY(b.equals(model));
            for (qsizetype l = 0; l < b.lineCount(); ++l) {
                const QString content = b.mid(b.lineStart(l), b.lineContentEnd(l) - b.lineStart(l));
                QVERIFY(!content.contains(u'\r') && !content.contains(u'\n'));
            }
        }
    }

    // The piece-wise search agrees with a search of the whole string, matches across piece
    // boundaries included.
    void searchAgreesWithPlainString() {
        QRandomGenerator rng(31337);
        for (int round = 0; round < 300; ++round) {
            QString model;
            TextBuffer b;
            for (int step = 0; step < 12; ++step) { // many small pieces
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                QString ins;
                for (int k = rng.bounded(6); k > 0; --k)
                    ins += QChar(u"aAbB"[rng.bounded(4)]);
                model.insert(pos, ins);
                b.replace(pos, 0, ins);
            }
            for (const QString& what : {u"ab"_s, u"aab"_s, u"Ba"_s, u"b"_s, QString()}) {
                for (const auto cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                    for (qsizetype from = 0; from <= model.size() + 1; ++from) {
                        const qsizetype expected =
                            from > model.size() ? -1 : model.indexOf(what, from, cs);
                        QCOMPARE(b.indexOf(what, from, cs), expected);
                        // Bounded: only an occurrence that begins before the bound counts.
                        const qsizetype before = from + rng.bounded(8);
                        QCOMPARE(b.indexOf(what, from, cs, before),
                                 expected >= 0 && expected < before ? expected : -1);
                    }
                }
            }
        }
    }

    // Snapshots taken between random edits keep their text whatever the buffer does next, and
    // a buffer given a snapshot edits on without touching it or the buffer it came from.
    void snapshotsKeepTheirText() {
        QRandomGenerator rng(4242);
        for (int round = 0; round < 100; ++round) {
            QString model = randomText(rng, 30);
            TextBuffer b;
            b.setText(model);
            std::vector<std::pair<TextSnapshot, QString>> taken;
            for (int step = 0; step < 30; ++step) {
                if (rng.bounded(3) == 0)
                    taken.emplace_back(b.snapshot(), model);
                const qsizetype pos = rng.bounded(int(model.size()) + 1);
                const qsizetype removed = rng.bounded(int(model.size() - pos) + 1) / 2;
                // Now and then an insertion long enough to be shared instead of copied.
                const QString ins = rng.bounded(8) == 0 ? QString(5000, u'L') : randomText(rng, 4);
                model.replace(pos, removed, ins);
                b.replace(pos, removed, ins);
            }
            for (const auto& [snap, text] : taken) {
                QCOMPARE(snap.size(), text.size());
                QString joined;
                for (QStringView chunk : snap) {
                    QVERIFY(!chunk.isEmpty());
                    joined += chunk;
                }
                QCOMPARE(joined, text);
                QVERIFY(snap == text);
            }
            if (taken.empty())
                continue;
            // Back to an old snapshot, then typing: the other buffer and the snapshot stay.
            const auto& [snap, text] = taken.front();
            TextBuffer back;
            back.setText(snap);
            QCOMPARE(lineStarts(back), naiveLineStarts(text));
            back.replace(back.length(), 0, u"z\r"_s);
            back.replace(0, qMin<qsizetype>(1, back.length()), u"y"_s);
            QCOMPARE(snap.toString(), text);
            QCOMPARE(b.text(), model);
            QString edited = text;
            edited += u"z\r"_s;
            edited.replace(0, qMin<qsizetype>(1, text.size()), u"y"_s);
            QCOMPARE(back.text(), edited);
            QCOMPARE(lineStarts(back), naiveLineStarts(edited));
        }
    }

    // A snapshot read on another thread and dropped there, with nothing else passing between
    // the threads (as when the journal's worker lets go of its text): the edits that follow
    // must not write what that thread read. The thread sanitizer reports it if they do.
    void snapshotDroppedOnAnotherThread() {
        TextBuffer b;
        QString model = u"one\r\ntwo"_s;
        b.setText(model);
        for (int round = 0; round < 50; ++round) {
            std::atomic_bool dropped{false};
            QString seen;
            std::thread reader([&dropped, &seen, s = b.snapshot()]() mutable {
                for (QStringView chunk : s)
                    seen += chunk;
                s.clear();
                dropped.store(true, std::memory_order_relaxed); // no ordering on purpose
            });
            while (!dropped.load(std::memory_order_relaxed))
                std::this_thread::yield();
            const QString before = model;
            const qsizetype pos = round % (model.size() + 1);
            b.replace(pos, 0, u"x"_s);
            model.insert(pos, u'x');
            reader.join();
            QCOMPARE(seen, before);
            QCOMPARE(b.text(), model);
        }
    }

    // A long insertion (a paste) is kept in the inserted string itself, and a snapshot of the
    // result holds that string's characters, not a copy of them.
    void longInsertionIsSharedNotCopied() {
        const QString paste(100000, u'p');
        TextBuffer b;
        b.setText(u"head tail"_s);
        b.replace(5, 0, paste);
        bool found = false;
        for (QStringView chunk : b.snapshot())
            found |= chunk.data() == paste.constData();
        QVERIFY(found);
        QCOMPARE(b.text(), u"head "_s + paste + u"tail"_s);
    }

    void unchangedTextIsShared() {
        QString s(1000, u'x');
        TextBuffer b;
        b.setText(s);
        QVERIFY(b.text().isSharedWith(s));
        QVERIFY(b.equals(s));
        b.replace(0, 0, u"y"_s);
        QVERIFY(!b.equals(s));
    }
};

QUILLET_TEST_APPLESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"

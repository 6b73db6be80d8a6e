// What a start makes of a file that an in-place save was cut off in: from the lengths and block
// values of the old and the new bytes, and the file's own bytes. Only a new prefix followed by
// the old rest is torn; anything else is someone's work and must be left alone.
#include "files/CutOffSave.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using CutOffSave::Found;

Q_DECLARE_METATYPE(CutOffSave::Found)

namespace {

CutOffSave::Reader readerOf(const QByteArray& bytes) {
    return [bytes](qint64 offset, qint64 size, QByteArray& out) {
        out = bytes.mid(offset, size);
        return true;
    };
}

CutOffSave::Verdict judge(const QByteArray& old, const QByteArray& fresh, const QByteArray& file,
                           qint64 blockSize) {
    const CutOffSave::Sides sides{old.size(), fresh.size(),
                                  CutOffSave::BlockValues(old, blockSize),
                                  CutOffSave::BlockValues(fresh, blockSize)};
    return CutOffSave::Decide(sides, file.size(), readerOf(file), readerOf(old), readerOf(fresh),
                              blockSize);
}

// What the in-place save leaves when cut off after `k` new bytes.
QByteArray tornAt(const QByteArray& old, const QByteArray& fresh, qint64 k) {
    return fresh.left(k) + old.mid(k);
}

} // namespace

class TestCutOffSave : public QObject {
    Q_OBJECT

private slots:
    // Blocks of four bytes, so that a tear can fall on a block's edge, inside a block, at the old
    // end and past it.
    void decide_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Found>("found");
        QTest::addColumn<qint64>("tear"); // for Torn: where the new bytes end

        const QByteArray old = "abcdefghij";         // 10 bytes, a short last block
        const QByteArray longer = "ABCDEFGHIJKLMN";  // 14
        const QByteArray shorter = "ABCDEF";         // 6
        QTest::newRow("completed") << old << longer << longer << Found::Completed << qint64(14);
        QTest::newRow("completed, shorter") << old << shorter << shorter << Found::Completed
                                            << qint64(6);
        QTest::newRow("untouched") << old << longer << old << Found::Untouched << qint64(0);
        for (qint64 k : {1, 3, 4, 6, 8, 9, 10, 12, 13})
            QTest::addRow("torn after %lld of a longer text", k)
                << old << longer << tornAt(old, longer, k) << Found::Torn << k;
        for (qint64 k : {1, 4, 5, 6}) // 6: every new byte written, the cut to length not done
            QTest::addRow("torn after %lld of a shorter text", k)
                << old << shorter << tornAt(old, shorter, k) << Found::Torn << k;

        // Someone else's bytes, whatever they share with ours.
        QTest::newRow("old, one byte changed later")
            << old << longer << QByteArray("abcdefgXij") << Found::Other << qint64(-1);
        QTest::newRow("new prefix, then the old rest changed")
            << old << longer << QByteArray("ABCDefgXij") << Found::Other << qint64(-1);
        QTest::newRow("changed inside the tear's block")
            << old << longer << QByteArray("ABCxefghij") << Found::Other << qint64(-1);
        QTest::newRow("old before new (not how a save writes)")
            << old << longer << QByteArray("abcdEFGHij") << Found::Other << qint64(-1);
        QTest::newRow("new, one byte more") << old << longer << longer + "!" << Found::Other
                                            << qint64(-1);
        QTest::newRow("new, then the old end") << old << shorter << shorter + "ij" << Found::Other
                                               << qint64(-1);
        QTest::newRow("shorter than the old bytes")
            << old << longer << QByteArray("ABCDEFG") << Found::Other << qint64(-1);
        QTest::newRow("emptied") << old << longer << QByteArray() << Found::Other << qint64(-1);
        QTest::newRow("a second save of other text")
            << old << longer << QByteArray("Hello there") << Found::Other << qint64(-1);
        QTest::newRow("new past the old end, changed")
            << old << longer << QByteArray("ABCDEFGHIJKx") << Found::Other << qint64(-1);

        // Where the old and the new bytes agree, a tear there reads as either.
        QTest::newRow("alike at the tear")
            << QByteArray("abcdXYgh") << QByteArray("ABCDXYGH") << QByteArray("ABCDXYgh")
            << Found::Torn << qint64(6);
        QTest::newRow("the same text saved") << old << old << old << Found::Completed
                                             << qint64(10);
        // An empty file saved, and a file saved empty.
        QTest::newRow("from empty, torn") << QByteArray() << shorter << QByteArray("ABC")
                                          << Found::Torn << qint64(3);
        QTest::newRow("from empty, untouched") << QByteArray() << shorter << QByteArray()
                                               << Found::Untouched << qint64(0);
        QTest::newRow("from empty, other") << QByteArray() << shorter << QByteArray("xyz")
                                           << Found::Other << qint64(-1);
        QTest::newRow("to empty, not yet cut") << QByteArray("abcdef") << QByteArray()
                                               << QByteArray("abcdef") << Found::Untouched
                                               << qint64(0);
        QTest::newRow("to empty, done") << QByteArray("abcdef") << QByteArray() << QByteArray()
                                        << Found::Completed << qint64(0);
    }
    void decide() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, fresh);
        QFETCH(QByteArray, file);
        QFETCH(Found, found);
        QFETCH(qint64, tear);
        const CutOffSave::Verdict v = judge(old, fresh, file, 4);
        QCOMPARE(v.found, found);
        if (found == Found::Torn)
            QCOMPARE(v.tear, tear);
    }

    // At the real block size, over blocks that are mostly alike: a tear anywhere is found from
    // the block values and one block's bytes, and one changed byte anywhere is someone else's.
    void decideLargeBlocks() {
        QByteArray old(300 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(30);
        for (char& c : old)
            c = char(rng.bounded(2) ? 'a' : 'b');
        QByteArray fresh = old;
        for (qsizetype i = 0; i < fresh.size(); i += 7)
            fresh[i] = 'N';
        fresh += "tail";
        for (qint64 k : {qint64(1), CutOffSave::BlockSize, 2 * CutOffSave::BlockSize + 5,
                         qint64(old.size()), qint64(fresh.size() - 1)}) {
            const CutOffSave::Verdict v = judge(old, fresh, tornAt(old, fresh, k),
                                                 CutOffSave::BlockSize);
            QCOMPARE(v.found, Found::Torn);
            QVERIFY(v.tear >= k && v.tear < k + 7); // as far as the new bytes differ from the old
        }
        QByteArray changed = tornAt(old, fresh, 100000);
        changed[250000] = 'x';
        QCOMPARE(judge(old, fresh, changed, CutOffSave::BlockSize).found, Found::Other);
        QCOMPARE(judge(old, fresh, fresh, CutOffSave::BlockSize).found, Found::Completed);
    }

    // A file that cannot be read through, or values that do not fit the lengths: never torn.
    void unreadableIsOther() {
        const QByteArray old = "abcdefgh", fresh = "ABCDEFGH";
        CutOffSave::Sides sides{8, 8, CutOffSave::BlockValues(old, 4),
                                CutOffSave::BlockValues(fresh, 4)};
        const CutOffSave::Reader failing = [](qint64, qint64, QByteArray&) { return false; };
        QCOMPARE(CutOffSave::Decide(sides, 8, failing, readerOf(old), readerOf(fresh), 4).found,
                 Found::Other);
        const QByteArray torn = "ABCdefgh";
        QCOMPARE(CutOffSave::Decide(sides, 8, readerOf(torn), failing, failing, 4).found,
                 Found::Other);
        sides.newBlocks.removeLast();
        QCOMPARE(CutOffSave::Decide(sides, 8, readerOf(fresh), readerOf(old), readerOf(fresh), 4)
                     .found,
                 Found::Other);
    }
};

QTEST_APPLESS_MAIN(TestCutOffSave)
#include "tst_cutoffsave.moc"

/*
 * Checks the matcher against QStringView::indexOf with Qt::CaseInsensitive, which serves as the
 * reference, so the tables hold no expected positions. Both tests go through one helper that
 * compares the two from every start: one on chosen texts, the other on random ones drawn from the
 * tricky characters.
 */
#include "textbox/CaseInsensitiveMatcher.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

// Characters whose case forms are more than a pair or not what a reader expects: Kelvin sign,
// long s, the three sigmas, dotted and dotless i, sharp s, Deseret letters (outside the BMP),
// and line ends.
const QString Tricky =
    u"aAkK\u212AsS\u017F\u03C3\u03C2\u03A3iI\u0130\u0131\u00DF\U00010400\U00010428\r\n"_s;

// Every start that the matcher gives from `from` on equals QStringView::indexOf's.
QString firstDifference(QStringView text, QStringView what) {
    const CaseInsensitiveMatcher matcher(what);
    // Goes one past the text's length, so starts at the end and beyond it are compared too.
    for (qsizetype from = 0; from <= text.size() + 1; ++from) {
        const qsizetype expected = text.indexOf(what, from, Qt::CaseInsensitive);
        const qsizetype got = matcher.indexIn(text, from);
        if (got != expected)
            return u"from %1: %2 instead of %3"_s.arg(from).arg(got).arg(expected);
    }
    // An empty result means no difference, which is what both tests look for.
    return {};
}

} // namespace

class TestCaseInsensitiveMatcher : public QObject {
    Q_OBJECT

private slots:
    void sameMatchesAsQt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        // Each copy's closing "needl" runs straight into the next "Needle", so a match fails on
        // its last letter just where a real one begins.
        QTest::newRow("plain letters, many matches")
            << u"Needle needle NEEDLE nEeDlE needl"_s.repeated(5) << u"needle"_s;
        QTest::newRow("Kelvin sign is a k") << u"ok \u212Aelvin OK kelvin"_s << u"KE"_s;
        QTest::newRow("long s is an s") << u"\u017Fs Ss ss"_s << u"ss"_s;
        QTest::newRow("three sigmas")
            << u"\u03C3\u03C2 \u03A3\u03A3 \u03C2\u03C3"_s << u"\u03C3\u03C3"_s;
        QTest::newRow("dotted and dotless i") << u"Ii \u0130i \u0131I ii"_s << u"ii"_s;
        QTest::newRow("sharp s is not ss") << u"stra\u00DFe strasse"_s << u"\u00DFe"_s;
        QTest::newRow("outside the BMP, first")
            << u"x\U00010400\U00010428y\U00010428"_s << u"\U00010428"_s;
        QTest::newRow("outside the BMP, later")
            << u"ab\U00010400 AB\U00010428"_s << u"ab\U00010428"_s;
        QTest::newRow("one character") << u"aAbBa"_s << u"a"_s;
        QTest::newRow("at the very end") << u"0123456789abcdefXY"_s << u"xy"_s;
        QTest::newRow("longer than the text") << u"ab"_s << u"abc"_s;
        // The second match starts at 5: the CR at 4 is followed by another CR, not by LF.
        QTest::newRow("line ends") << u"a\r\nb\r\r\n"_s << u"\r\n"_s;
    }
    void sameMatchesAsQt() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QCOMPARE(firstDifference(text, what), QString());
    }

    void sameMatchesAsQtOnRandomTexts() {
        // A fixed seed gives the same texts on each run, so a reported round can be repeated.
        QRandomGenerator rng(1234);
        for (int round = 0; round < 1000; ++round) {
            QString text;
            const int n = int(rng.bounded(200));
            // Picks single code units, so Deseret letters also turn up as lone surrogate halves.
            for (int i = 0; i < n; ++i)
                text += Tricky[qsizetype(rng.bounded(int(Tricky.size())))];
            // An empty text has no position to cut a needle from.
            if (text.isEmpty())
                continue;
            const qsizetype start = rng.bounded(int(text.size()));
            // One to four units, fewer near the end, but never none, since the start lies inside
            // the text.
            QString what = text.mid(start, 1 + rng.bounded(4));
            // The changed needle need not match where it was cut: dotless i becomes I, which folds
            // to the dotted i. Hence the comparison with Qt rather than with the cutting position.
            for (QChar& c : what) // another case form where there is one
                c = rng.bounded(2) ? c.toUpper() : c.toLower();
            const QString diff = firstDifference(text, what);
            QVERIFY2(diff.isEmpty(), qPrintable(u"round %1: %2"_s.arg(round).arg(diff)));
        }
    }
};

QUILLET_TEST_MAIN(TestCaseInsensitiveMatcher)
#include "tst_caseinsensitivematcher.moc"

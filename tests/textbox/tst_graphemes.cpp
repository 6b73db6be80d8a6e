// Characters as the user sees them (grapheme clusters): where the caret stops, what End and
// Backspace do on them, and that no row, run or accessible piece begins inside one.
#include "support/ShownTextBox.h"
#include "support/TestMain.h"
#include "textbox/Graphemes.h"
#include "textbox/TextBox.h"
#include "textbox/TextBuffer.h"
#include "textbox/TextSegments.h"

#include <QFontDatabase>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

const QString Accent = u"e\u0301"_s;                                    // e + combining acute
const QString Family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // joined by ZWJ
const QString Thumb = u"\U0001F44D\U0001F3FD"_s;                        // with a skin tone
const QString Flag = u"\U0001F1E9\U0001F1EA"_s;                         // two regional letters
const QString Jamo = u"\u1100\u1161\u11A8"_s;                           // one Hangul syllable

// Every boundary of `text` as Qt finds it over the whole string.
QList<qsizetype> qtBoundaries(const QString& text) {
    QList<qsizetype> b{0};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = f.toNextBoundary(); p > 0; p = f.toNextBoundary())
        b << p;
    return b;
}

QList<qsizetype> stopsForward(QStringView text) {
    QList<qsizetype> s{0};
    for (qsizetype p = 0; p < text.size();)
        s << (p = Graphemes::next(text, p));
    return s;
}

QList<qsizetype> stopsBackward(QStringView text) {
    QList<qsizetype> s{text.size()};
    for (qsizetype p = text.size(); p > 0;)
        s.prepend(p = Graphemes::previous(text, p));
    return s;
}

struct WrapBox : ShownTextBox {
    explicit WrapBox(int columns) {
        QFont font(u"DejaVu Sans Mono"_s);
        font.setPixelSize(14);
        box->setFont(font);
        ViewOptions v = box->viewOptions();
        v.wordWrap = true;
        box->setViewOptions(v);
        const int want = int(6 + 1 + (columns + 0.5) * box->metrics().advance(u'x'));
        window.resize(window.width() + want - box->viewport()->width(), window.height());
    }
};

// The positions where a new visual row starts, told by the caret's rectangle.
QList<qsizetype> rowStarts(TextBox* box) {
    QList<qsizetype> starts;
    double y = -1;
    for (qsizetype pos = 0; pos <= box->length(); ++pos) {
        const double py = box->positionRect(pos).y();
        if (py != y && pos < box->length())
            starts << pos;
        y = py;
    }
    return starts;
}

} // namespace

class TestGraphemes : public QObject {
    Q_OBJECT

private slots:
    // The stops walked forward, walked back and asked one by one all agree with the clusters
    // themselves; a run longer than 32 code points stops at each code point.
    void stops_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("stops");
        QTest::newRow("accents") << Accent + Accent << QList<qsizetype>{0, 2, 4};
        QTest::newRow("family") << u"a"_s + Family + u"b"_s << QList<qsizetype>{0, 1, 9, 10};
        QTest::newRow("skin tone") << u"x"_s + Thumb + u"y"_s << QList<qsizetype>{0, 1, 5, 6};
        QTest::newRow("two flags") << Flag + Flag << QList<qsizetype>{0, 4, 8};
        QList<qsizetype> flags;
        for (qsizetype i = 0; i <= 30; ++i)
            flags << 4 * i;
        // Longer than a window: their pairing is still seen from the run's start.
        QTest::newRow("thirty flags") << Flag.repeated(30) << flags;
        QTest::newRow("hangul jamo") << Jamo + u"a"_s << QList<qsizetype>{0, 3, 4};
        QTest::newRow("CR LF") << u"a\r\nb"_s << QList<qsizetype>{0, 1, 3, 4};
        QTest::newRow("lone CR, lone LF") << u"a\r\r\n\n"_s << QList<qsizetype>{0, 1, 2, 4, 5};
        QList<qsizetype> every;
        for (qsizetype i = 0; i <= 41; ++i)
            every << i;
        QTest::newRow("a and 40 accents") << u"a"_s + QString(40, QChar(0x301)) << every;
        // Qt 6.4 follows Unicode 14 here: a conjunct is two clusters.
        const QString ksha = u"\u0915\u094D\u0937"_s;
        QTest::newRow("devanagari") << ksha << qtBoundaries(ksha);
    }
    void stops() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, stops);
        QCOMPARE(stopsForward(text), stops);
        QCOMPARE(stopsBackward(text), stops);
        for (qsizetype p = 0; p <= text.size(); ++p)
            QCOMPARE(Graphemes::isStop(text, p), stops.contains(p));
        // The same deep inside a long text, where only a window around each place is read.
        const QString pad(500, u'x');
        const QString long_ = pad + text + pad;
        for (qsizetype p = 0; p <= text.size(); ++p)
            QCOMPARE(Graphemes::isStop(long_, pad.size() + p), stops.contains(p));
    }

    // Backspace takes an emoji sequence, a flag or a skin-tone pair whole, and one code point
    // of any other cluster; a line break goes whole.
    void backspace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left");
        QTest::newRow("accent") << u"a"_s + Accent << u"ae"_s;
        QTest::newRow("family") << u"a"_s + Family << u"a"_s;
        QTest::newRow("skin tone") << u"a"_s + Thumb << u"a"_s;
        QTest::newRow("flag") << Flag + Flag << Flag;
        QTest::newRow("jamo") << Jamo << u"\u1100\u1161"_s;
        QTest::newRow("surrogate pair") << u"a\U0001F600"_s << u"a"_s;
        QTest::newRow("CR LF") << u"a\r\n"_s << u"a"_s;
    }
    void backspace() {
        QFETCH(QString, text);
        QFETCH(QString, left);
        ShownTextBox shown;
        shown.box->SetText(text);
        shown.box->SetSelStart(text.size());
        QTest::keyClick(shown.box, Qt::Key_Backspace);
        QCOMPARE(shown.box->Text(), left);
    }

    // With Word Wrap, rows of clusters: no row starts inside one; End on a row that goes on
    // below stops before the row's last character, whole, so that typing there keeps every
    // cluster as it was; Left and Right step over whole characters.
    void wrappedClusters_data() {
        QTest::addColumn<QString>("unit");
        QTest::newRow("accent") << Accent;
        QTest::newRow("skin tone") << Thumb;
        QTest::newRow("family") << Family;
        QTest::newRow("flag") << Flag;
        QTest::newRow("jamo") << Jamo;
    }
    void wrappedClusters() {
        QFETCH(QString, unit);
        const QString text = unit.repeated(40);
        const QList<qsizetype> clusters = qtBoundaries(text);
        WrapBox shown(10);
        TextBox* box = shown.box;
        box->SetText(text);
        const QList<qsizetype> starts = rowStarts(box);
        QVERIFY2(starts.size() > 2, "the line is cut into rows");
        for (const qsizetype s : starts)
            QVERIFY2(clusters.contains(s), qPrintable(u"a row starts at %1"_s.arg(s)));

        box->SetSelStart(0);
        QTest::keyClick(box, Qt::Key_End);
        const qsizetype end = box->SelStart();
        QVERIFY(clusters.contains(end));
        QVERIFY(end < starts[1]);
        QTest::keyClicks(box, u"Y"_s);
        QCOMPARE(box->Text(), QString(text).insert(end, u'Y'));

        box->SetText(text);
        box->SetSelStart(0);
        for (int i = 1; i <= 3; ++i) {
            QTest::keyClick(box, Qt::Key_Right);
            QCOMPARE(box->SelStart(), clusters[i]);
        }
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(box->SelLength(), clusters[4] - clusters[3]);
        QTest::keyClick(box, Qt::Key_Left);
        QCOMPARE(box->SelStart(), clusters[3]);
    }

    // With a colour emoji font, a family joined by zero-width joiners is drawn as one glyph,
    // a skin-tone thumb and a flag too: one blot of ink each, as wide as the caret says.
    void emojiDrawnWhole_data() {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("single"); // one code point of it, drawn alone
        QTest::newRow("family") << Family << u"\U0001F468"_s;
        QTest::newRow("skin tone") << Thumb << u"\U0001F44D"_s;
        QTest::newRow("flag") << Flag << u"\U0001F600"_s;
    }
    void emojiDrawnWhole() {
        QFETCH(QString, emoji);
        QFETCH(QString, single);
        if (!QFontDatabase::families().contains(u"Noto Color Emoji"_s))
            QSKIP("no colour emoji font here (Debian's fonts-noto-color-emoji)");
        ShownTextBox shown;
        QFont font(u"DejaVu Sans Mono"_s);
        font.setPixelSize(24);
        shown.box->setFont(font);
        auto widthOf = [&](const QString& s) {
            shown.box->SetText(u"a"_s + s + u"b"_s);
            return shown.box->positionRect(1 + s.size()).x() - shown.box->positionRect(1).x();
        };
        const double one = widthOf(single);
        const double whole = widthOf(emoji);
        QVERIFY2(whole < 1.5 * one,
                 qPrintable(u"%1 wide where one glyph is %2"_s.arg(whole).arg(one)));
        // The blots of ink between the caret places before and after it.
        const QImage image = shown.box->viewport()->grab().toImage();
        const QRect r = shown.box->positionRect(1).toAlignedRect();
        const int x0 = r.x() + 1, x1 = int(shown.box->positionRect(1 + emoji.size()).x()) - 1;
        const QRgb paper = image.pixel(r.x() - 2 > 0 ? 1 : 0, image.height() - 2);
        int blots = 0;
        bool inInk = false;
        for (int x = x0; x < x1; ++x) {
            bool ink = false;
            for (int y = r.top(); y < r.bottom() && !ink; ++y)
                ink = image.pixel(x, y) != paper;
            blots += ink && !inInk;
            inInk = ink;
        }
        QCOMPARE(blots, 1);
    }

    // A screen reader reading a long line gets pieces of about 4,096 characters; none starts
    // inside a character, and together they still tile the text.
    void accessiblePiecesWhole() {
        const QString text = u"cafe\u0301 "_s.repeated(40960 / 6) + Family.repeated(2000);
        TextBuffer b;
        b.setText(text);
        const QList<qsizetype> clusters = qtBoundaries(text);
        qsizetype pos = 0, pieces = 0;
        while (pos < text.size()) {
            const TextSegment s = segmentAt(b, QAccessible::LineBoundary, pos);
            QCOMPARE(s.start, pos);
            QVERIFY2(clusters.contains(s.end), qPrintable(u"a piece ends at %1"_s.arg(s.end)));
            pos = s.end;
            ++pieces;
        }
        QVERIFY(pieces > 5);
    }
};

QUILLET_TEST_MAIN(TestGraphemes)
#include "tst_graphemes.moc"

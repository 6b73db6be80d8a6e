// How the control shows its text beyond the characters: zoom, line numbers, white space marks,
// and the X11 ways of selecting (triple click, PRIMARY, middle click).
#include "support/ShownTextBox.h"
#include "textbox/LineNumberGutter.h"
#include "textbox/PrimarySelection.h"
#include "textbox/TextBox.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace TextControl;
using namespace Qt::StringLiterals;

namespace {

using Fixture = ShownTextBox;

LineNumberGutter* gutter(TextBox* box) {
    return box->findChild<LineNumberGutter*>(QString(), Qt::FindDirectChildrenOnly);
}

void setView(TextBox* box, bool ViewOptions::*flag, bool on) {
    ViewOptions v = box->viewOptions();
    v.*flag = on;
    box->setViewOptions(v);
}

QImage shot(TextBox* box, const QRectF& r) {
    return box->viewport()->grab(r.toAlignedRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

// True when something is drawn on the background `base`.
bool holdsInk(const QImage& img, QRgb base) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != base)
                return true;
    return false;
}

void wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods) {
    const QPointF at(10, 10);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestTextBoxView : public QObject {
    Q_OBJECT

private slots:
    // The zoom moves in steps and stops at its limits; only the drawn font changes.
    void zoomStepsAndLimits_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("steps"); // up when positive
        QTest::addColumn<int>("expected");
        QTest::newRow("one up") << 100 << 1 << 110;
        QTest::newRow("three up") << 100 << 3 << 150;
        QTest::newRow("one down") << 100 << -1 << 90;
        QTest::newRow("up stops at 500") << 400 << 5 << 500;
        QTest::newRow("down stops at 25") << 50 << -5 << 25;
        QTest::newRow("from between steps up") << 105 << 1 << 110;
        QTest::newRow("from between steps down") << 105 << -1 << 100;
    }
    void zoomStepsAndLimits() {
        QFETCH(int, from);
        QFETCH(int, steps);
        QFETCH(int, expected);
        int z = from;
        for (int i = 0; i < std::abs(steps); ++i)
            z = steps > 0 ? Zoom::larger(z) : Zoom::smaller(z);
        QCOMPARE(z, expected);
    }

    void zoomScalesTheDrawnFontOnly_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        QTest::newRow("200") << 200 << 200;
        QTest::newRow("50") << 50 << 50;
        QTest::newRow("above the largest") << 1000 << 500;
        QTest::newRow("below the smallest") << 5 << 25;
    }
    void zoomScalesTheDrawnFontOnly() {
        QFETCH(int, asked);
        QFETCH(int, shown);
        Fixture f;
        QFont font(u"DejaVu Sans"_s, 10);
        f.box->setFont(font);
        f.box->SetText(u"one\r\ntwo"_s);
        const double plainHeight = f.box->metrics().lineHeight();
        const double plainX = f.box->positionRect(3).x();
        QSignalSpy changed(f.box, &TextBox::viewChanged);
        ViewOptions v;
        v.zoom = asked;
        f.box->setViewOptions(v);
        QCOMPARE(f.box->viewOptions().zoom, shown);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.box->font(), font); // what Format > Font reads and writes stays as it was
        QCOMPARE(f.box->metrics().font().pointSizeF(), 10.0 * shown / 100);
        const double ratio = shown / 100.0;
        QVERIFY2(std::abs(f.box->metrics().lineHeight() / plainHeight - ratio) < 0.25 * ratio,
                 qPrintable(QString::number(f.box->metrics().lineHeight())));
        QVERIFY(std::abs(f.box->positionRect(3).x() - 3 - (plainX - 3) * ratio) < 3 * ratio + 1);
        QCOMPARE(f.box->Text(), u"one\r\ntwo"_s);
        // A new font keeps the zoom.
        f.box->setFont(QFont(u"DejaVu Sans"_s, 20));
        QCOMPARE(f.box->metrics().font().pointSizeF(), 20.0 * shown / 100);
        // Asking for the same again changes nothing and says nothing.
        f.box->setViewOptions(f.box->viewOptions());
        QCOMPARE(changed.count(), 1);
    }

    // The caret's line stays in view through zooming in and out and back to normal, at the
    // end of a long text, in the middle of one and on a long line, wrapped or not.
    void zoomKeepsTheCaretInView_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("line");
        QTest::newRow("last line") << false << 1999;
        QTest::newRow("middle") << false << 1000;
        QTest::newRow("last line, wrapped") << true << 1999;
        QTest::newRow("middle, wrapped") << true << 1000;
    }
    void zoomKeepsTheCaretInView() {
        QFETCH(bool, wrap);
        QFETCH(int, line);
        Fixture f;
        ViewOptions v;
        v.wordWrap = wrap;
        f.box->setViewOptions(v);
        QString text;
        for (int i = 0; i < 2000; ++i)
            text += u"line %1 of a text long enough to need a scroll bar either way\r\n"_s.arg(i);
        f.box->SetText(text);
        f.box->SetSelStart(f.box->buffer().lineStart(line) + 40);
        auto caretShown = [&] {
            return f.box->viewport()->rect().contains(f.box->caretRect().center().toPoint());
        };
        QVERIFY(caretShown());
        for (const int zoom : {300, 500, 100, 25, 100}) {
            v.zoom = zoom;
            f.box->setViewOptions(v);
            QVERIFY2(caretShown(), qPrintable(u"at %1%"_s.arg(zoom)));
        }
    }

    void ctrlWheelZooms() {
        Fixture f;
        QSignalSpy changed(f.box, &TextBox::viewChanged);
        wheel(f.box->viewport(), 120, Qt::ControlModifier);
        QCOMPARE(f.box->viewOptions().zoom, 110);
        // A fine wheel zooms once its turns add up to a notch.
        wheel(f.box->viewport(), 60, Qt::ControlModifier);
        QCOMPARE(f.box->viewOptions().zoom, 110);
        wheel(f.box->viewport(), 60, Qt::ControlModifier);
        QCOMPARE(f.box->viewOptions().zoom, 125);
        wheel(f.box->viewport(), -240, Qt::ControlModifier);
        QCOMPARE(f.box->viewOptions().zoom, 100);
        QCOMPARE(changed.count(), 3);
        // Without Ctrl the wheel scrolls, as before.
        QString many;
        for (int i = 0; i < 100; ++i)
            many += u"line\r\n"_s;
        f.box->SetText(many);
        wheel(f.box->viewport(), -120, Qt::NoModifier);
        QVERIFY(f.box->verticalScrollBar()->value() > 0);
        QCOMPARE(f.box->viewOptions().zoom, 100);
    }

    // Numbered as the lines are counted: CR LF, a lone CR and a lone LF each end one line.
    void gutterNumbersEveryLineEndKind_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("CR LF") << u"a\r\nb\r\nc"_s << 3;
        QTest::newRow("lone CR and lone LF") << u"a\rb\nc"_s << 3;
        QTest::newRow("LF then CR is two breaks") << u"a\n\rb"_s << 3;
        QTest::newRow("CR LF is one break") << u"\r\n"_s << 2;
        QTest::newRow("break at the end: an empty last line") << u"a\r"_s << 2;
        QTest::newRow("empty text") << QString() << 1;
    }
    void gutterNumbersEveryLineEndKind() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        Fixture f;
        f.box->SetText(text);
        setView(f.box, &ViewOptions::lineNumbers, true);
        const auto numbers = gutter(f.box)->numbers();
        QCOMPARE(qsizetype(numbers.size()), qsizetype(lines));
        for (int i = 0; i < lines; ++i) {
            QCOMPARE(numbers[size_t(i)].second, qsizetype(i + 1));
            QCOMPARE(numbers[size_t(i)].first, i * f.box->metrics().lineHeight());
        }
    }

    void gutterFollowsScrollEditsAndToggle() {
        Fixture f;
        const QPoint textOrigin = f.box->viewport()->pos();
        QString many;
        for (int i = 0; i < 99; ++i)
            many += u"line\r\n"_s;
        f.box->SetText(many); // 100 lines
        setView(f.box, &ViewOptions::lineNumbers, true);
        LineNumberGutter* g = gutter(f.box);
        QVERIFY(g->isVisible());
        // The text moves right of the gutter; positions stay what they are.
        QCOMPARE(f.box->viewport()->x(), textOrigin.x() + g->width());
        f.box->verticalScrollBar()->setValue(40);
        QCOMPARE(g->numbers().front().second, qsizetype(41));
        // The hundredth line asked for three digits already; the thousandth asks for four.
        const int threeDigits = g->width();
        QString more;
        for (int i = 0; i < 900; ++i)
            more += u"\r\n"_s;
        f.box->SetSelStart(f.box->length());
        f.box->SetSelText(more);
        QVERIFY2(g->width() > threeDigits, qPrintable(QString::number(g->width())));
        QCOMPARE(f.box->viewport()->x(), textOrigin.x() + g->width());
        setView(f.box, &ViewOptions::lineNumbers, false);
        QVERIFY(!g->isVisible());
        QCOMPARE(f.box->viewport()->pos(), textOrigin);
    }

    // Spaces, tabs and each kind of line end get a mark of their own, in the palette's faint
    // ink; with the marks off the view is as before.
    void whiteSpaceMarks() {
        Fixture f;
        QPalette pal = f.box->palette();
        pal.setColor(QPalette::PlaceholderText, Qt::red); // a colour nothing else draws in
        f.box->setPalette(pal);
        const QRgb base = pal.color(QPalette::Base).rgb();
        const double lh = f.box->metrics().lineHeight();
        const QString text = u"a b\tc\r\nd\re\nf"_s;
        f.box->SetText(text);
        const QImage plain = shot(f.box, f.box->viewport()->rect());
        auto cell = [&](qsizetype pos, double width) {
            const QRectF at = f.box->positionRect(pos);
            return shot(f.box, QRectF(at.x() + 1, at.y(), width - 1, lh));
        };
        const double spaceWidth = f.box->positionRect(2).x() - f.box->positionRect(1).x();
        const double tabWidth = f.box->positionRect(4).x() - f.box->positionRect(3).x();
        QVERIFY(!holdsInk(cell(1, spaceWidth), base));
        QVERIFY(!holdsInk(cell(3, tabWidth), base));
        QVERIFY(!holdsInk(cell(6, lh * 0.6), base));
        setView(f.box, &ViewOptions::whiteSpace, true);
        QVERIFY(holdsInk(cell(1, spaceWidth), base));
        QVERIFY(holdsInk(cell(3, tabWidth), base));
        const QImage crlf = cell(6, lh * 0.6), cr = cell(9, lh * 0.6), lf = cell(11, lh * 0.6);
        for (const QImage& mark : {crlf, cr, lf})
            QVERIFY(holdsInk(mark, base));
        QVERIFY(crlf != cr && cr != lf && crlf != lf);
        QCOMPARE(f.box->Text(), text);
        setView(f.box, &ViewOptions::whiteSpace, false);
        QVERIFY(shot(f.box, f.box->viewport()->rect()) == plain);
    }

    void tripleClickSelectsTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clickAt");
        QTest::addColumn<QString>("selected");
        QTest::newRow("a line ended by CR LF, its break included")
            << u"first line\r\nsecond line\r\nthird"_s << 15 << u"second line\r\n"_s;
        QTest::newRow("the last line, without a break") << u"one\r\ntwo words"_s << 8
                                                        << u"two words"_s;
        QTest::newRow("a line ended by a lone CR") << u"a b\rc d"_s << 1 << u"a b\r"_s;
    }
    void tripleClickSelectsTheLine() {
        QFETCH(QString, text);
        QFETCH(int, clickAt);
        QFETCH(QString, selected);
        Fixture f;
        f.box->SetText(text);
        QWidget* vp = f.box->viewport();
        const QPoint at = f.box->positionRect(clickAt).center().toPoint() + QPoint(2, 0);
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(f.box->SelLength() > 0 && f.box->SelText() != selected); // a word
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f.box->SelText(), selected);
        // A fourth click is a single click again: the caret, nothing selected.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f.box->SelLength(), qsizetype(0));
    }

    // The offer keeps the text as it was selected and builds it only when asked.
    void selectionOfferKeepsTheSelectedText() {
        Fixture f;
        f.box->SetText(u"alpha \U0001F600 beta\r\ngamma"_s);
        SelectionOffer offer(f.box->Snapshot(), 6, 7);
        QVERIFY(offer.hasText());
        QCOMPARE(offer.formats(), QStringList{u"text/plain"_s});
        f.box->SetSelStart(0);
        f.box->SetSelText(u"changed "_s);
        QCOMPARE(offer.text(), u"\U0001F600 beta"_s);
        QCOMPARE(offer.data(u"text/plain"_s), u"\U0001F600 beta"_s.toUtf8());
        QVERIFY(!offer.hasFormat(u"text/html"_s));
        // Across the pieces an edit leaves behind.
        offer.set(f.box->Snapshot(), 4, 12);
        QCOMPARE(offer.text(), f.box->Text().mid(4, 12));
    }

    void selectionBecomesPrimary() {
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no PRIMARY selection; the end-to-end run checks it under X11");
        Fixture f;
        f.box->SetText(u"hello world"_s);
        f.box->SetSelStart(6);
        f.box->SetSelLength(5);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), u"world"_s);
        f.box->SetSelStart(0); // an empty selection leaves the offer standing
        QCOMPARE(PrimarySelectionText(), std::optional<QString>(u"world"_s));
    }

    // The control asks its owner to paste, who takes the undo snapshot first; it pastes nothing
    // on its own.
    void middleClickAsksToPasteAtTheClickedPlace() {
        Fixture f;
        f.box->SetText(u"one two"_s);
        QSignalSpy asked(f.box, &TextBox::primaryPasteRequested);
        QTest::mouseClick(f.box->viewport(), Qt::MiddleButton, Qt::NoModifier,
                          f.box->positionRect(4).topLeft().toPoint() + QPoint(1, 3));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.front().front().value<qsizetype>(), qsizetype(4));
        QCOMPARE(f.box->Text(), u"one two"_s);
    }
};

QUILLET_TEST_MAIN(TestTextBoxView)
#include "tst_textboxview.moc"

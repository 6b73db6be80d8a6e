#include "dialogs/Form2.h"
#include "editing/Form3.h"
#include "platform/Clipboard.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "textbox/TextBox.h"
#include "textbox/TextSegments.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

using namespace TextControl;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace {

// Qt's generic answers over a plain string: the reference for short texts, away from the
// places where it fails (the end of the text, where it never returns).
class PlainText final : public QAccessibleTextInterface {
public:
    explicit PlainText(QString s) : m_text(std::move(s)) {}
    void selection(int, int* a, int* b) const override { *a = *b = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int a, int b) const override { return m_text.mid(a, b - a); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return 0; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

private:
    QString m_text;
};

enum class Ask { At, Before, After };

// One answer as "start-end:text", its offsets moved back by `shift`.
QString ask(const QAccessibleTextInterface* t, Ask what, int offset,
            QAccessible::TextBoundaryType type, int shift = 0) {
    int a = -2, b = -2;
    const QString s = what == Ask::At       ? t->textAtOffset(offset, type, &a, &b)
                      : what == Ask::Before ? t->textBeforeOffset(offset, type, &a, &b)
                                            : t->textAfterOffset(offset, type, &a, &b);
    if (a < 0 || b < 0)
        return u"none"_s + (s.isEmpty() ? QString() : u" with text "_s + s);
    return u"%1-%2:%3"_s.arg(a - shift).arg(b - shift).arg(s);
}

QAccessibleTextInterface* textOf(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->textInterface() : nullptr;
}

QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void recordTextEvent(QAccessibleEvent* e);

// The caret and selection events sent for one object, as "caret N" and "selection A-B".
QStringList* recorded = nullptr;
QObject* recordedObject = nullptr;
void recordEvent(QAccessibleEvent* e) {
    recordTextEvent(e);
    if (!recorded || e->object() != recordedObject)
        return;
    if (e->type() == QAccessible::TextCaretMoved)
        *recorded << u"caret %1"_s.arg(
            static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition());
    else if (e->type() == QAccessible::TextSelectionChanged) {
        const auto* s = static_cast<QAccessibleTextSelectionEvent*>(e);
        *recorded << u"selection %1-%2"_s.arg(s->selectionStart()).arg(s->selectionEnd());
    }
}

// The text change events sent for one object, as "insert P:N", "remove P:N" and
// "update P:-R+I" (positions and numbers of characters).
QStringList* recordedText = nullptr;
void recordTextEvent(QAccessibleEvent* e) {
    if (!recordedText || e->object() != recordedObject)
        return;
    if (e->type() == QAccessible::TextInserted) {
        const auto* t = static_cast<QAccessibleTextInsertEvent*>(e);
        *recordedText << u"insert %1:%2"_s.arg(t->changePosition()).arg(t->textInserted().size());
    } else if (e->type() == QAccessible::TextRemoved) {
        const auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
        *recordedText << u"remove %1:%2"_s.arg(t->changePosition()).arg(t->textRemoved().size());
    } else if (e->type() == QAccessible::TextUpdated) {
        const auto* t = static_cast<QAccessibleTextUpdateEvent*>(e);
        *recordedText << u"update %1:-%2+%3"_s.arg(t->changePosition())
                             .arg(t->textRemoved().size())
                             .arg(t->textInserted().size());
    }
}

// Counts the presses of keys other than modifiers delivered to one object through the application, where Qt's bridge
// to assistive tools takes them: a key a shortcut took never arrives there.
class KeyPressLog : public QObject {
public:
    explicit KeyPressLog(QObject* target) : m_target(target) { qApp->installEventFilter(this); }
    ~KeyPressLog() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != m_target || e->type() != QEvent::KeyPress || !e->spontaneous())
            return false;
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Control: // the modifiers' own presses come before the key's
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            ++presses;
        }
        return false;
    }

private:
    QObject* m_target;
};

// Turns on Qt's accessibility as a listening screen reader does, for one test.
struct ActiveAccessibility {
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    ActiveAccessibility() {
        if (platform)
            platform->setActive(true);
    }
    ~ActiveAccessibility() {
        if (platform)
            platform->setActive(false);
    }
};

// 50 MB of one short line again and again.
const QString RepeatedLine = u"Alpha beta. Gamma delta\r\n"_s;

} // namespace

class TestTextBoxAccessible : public QObject {
    Q_OBJECT

    QAccessible::UpdateHandler m_previousHandler = nullptr;

private slots:
    void initTestCase() { m_previousHandler = QAccessible::installUpdateHandler(recordEvent); }
    void cleanupTestCase() { QAccessible::installUpdateHandler(m_previousHandler); }

    // Where Qt's generic answers are sound, ours are the same, for every offset.
    void segmentsAsQtGivesThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QAccessible::TextBoundaryType>("type");
        const QString texts[] = {
            u"hello world"_s,
            u"Hello, world!  How are you? Fine, thanks"_s,
            u"one\r\ntwo three\r\n\r\nfour"_s,
            u"lone\rcarriage and\nfeed"_s,
            u"x\U0001F600y e\u0301z \U0001F1E9\U0001F1EA flag"_s,
            u"tab\tand  spaces\tend"_s,
            u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 abc"_s,
        };
        const std::pair<const char*, QAccessible::TextBoundaryType> types[] = {
            {"char", QAccessible::CharBoundary},
            {"word", QAccessible::WordBoundary},
            {"sentence", QAccessible::SentenceBoundary},
        };
        for (int i = 0; i < int(std::size(texts)); ++i)
            for (const auto& [name, type] : types)
                QTest::addRow("%s %d", name, i) << texts[i] << type;
    }
    void segmentsAsQtGivesThem() {
        QFETCH(QString, text);
        QFETCH(QAccessible::TextBoundaryType, type);
        TextBox box;
        box.SetText(text);
        QAccessibleTextInterface* ours = textOf(&box);
        QVERIFY(ours);
        const PlainText qt(text);
        const int n = int(text.size());
        for (int i = 0; i <= n; ++i) {
            if (i < n) // Qt's own never returns at the end
                QCOMPARE(ask(ours, Ask::At, i, type), ask(&qt, Ask::At, i, type));
            QCOMPARE(ask(ours, Ask::Before, i, type), ask(&qt, Ask::Before, i, type));
            QCOMPARE(ask(ours, Ask::After, i, type), ask(&qt, Ask::After, i, type));
        }
    }

    // Without boundaries a short text is one segment, wherever it is asked for.
    void noBoundaryIsTheWholeShortText() {
        TextBox box;
        box.SetText(u"one\r\ntwo"_s);
        const QAccessibleTextInterface* t = textOf(&box);
        for (int offset : {0, 4, 8, -1})
            QCOMPARE(ask(t, Ask::At, offset, QAccessible::NoBoundary), u"0-8:one\r\ntwo"_s);
        QCOMPARE(ask(t, Ask::Before, 8, QAccessible::NoBoundary), u"none"_s);
        QCOMPARE(ask(t, Ask::After, 0, QAccessible::NoBoundary), u"none"_s);
    }

    // Lines end after CR LF, a lone CR and a lone LF, their break included.
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString t = u"ab\r\ncd\ref\ngh\r\n"_s;
        QTest::newRow("start") << t << 0 << u"0-4:ab\r\n"_s << u"none"_s << u"4-7:cd\r"_s;
        QTest::newRow("on CR") << t << 2 << u"0-4:ab\r\n"_s << u"none"_s << u"4-7:cd\r"_s;
        QTest::newRow("inside CR LF") << t << 3 << u"0-4:ab\r\n"_s << u"none"_s << u"4-7:cd\r"_s;
        QTest::newRow("after lone CR")
            << t << 7 << u"7-10:ef\n"_s << u"4-7:cd\r"_s << u"10-14:gh\r\n"_s;
        QTest::newRow("last line with text")
            << t << 12 << u"10-14:gh\r\n"_s << u"7-10:ef\n"_s << u"none"_s;
        QTest::newRow("end after break")
            << t << 14 << u"14-14:"_s << u"10-14:gh\r\n"_s << u"none"_s;
        QTest::newRow("end given as -1")
            << t << -1 << u"14-14:"_s << u"10-14:gh\r\n"_s << u"none"_s;
        QTest::newRow("past the end") << t << 15 << u"none"_s << u"none"_s << u"none"_s;
        QTest::newRow("end of a line without break")
            << u"one\r\ntwo"_s << 8 << u"5-8:two"_s << u"0-5:one\r\n"_s << u"none"_s;
        QTest::newRow("empty text") << QString() << 0 << u"0-0:"_s << u"none"_s << u"none"_s;
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        TextBox box;
        box.SetText(text);
        const QAccessibleTextInterface* t = textOf(&box);
        for (auto type : {QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
            QCOMPARE(ask(t, Ask::At, offset, type), at);
            QCOMPARE(ask(t, Ask::Before, offset, type), before);
            QCOMPARE(ask(t, Ask::After, offset, type), after);
        }
    }

    // At the start, the end and the middle of an empty and of a 50 MB text every kind of
    // segment is answered, and answered as on a short text of the same lines.
    void everyBoundaryOnEmptyAndHugeText_data() {
        QTest::addColumn<QAccessible::TextBoundaryType>("type");
        QTest::newRow("char") << QAccessible::CharBoundary;
        QTest::newRow("word") << QAccessible::WordBoundary;
        QTest::newRow("sentence") << QAccessible::SentenceBoundary;
        QTest::newRow("line") << QAccessible::LineBoundary;
        QTest::newRow("paragraph") << QAccessible::ParagraphBoundary;
    }
    void everyBoundaryOnEmptyAndHugeText() {
        QFETCH(QAccessible::TextBoundaryType, type);
        TextBox empty;
        const QAccessibleTextInterface* e = textOf(&empty);
        for (int offset : {0, -1}) {
            QVERIFY(ask(e, Ask::At, offset, type).startsWith(u"0-0:"_s));
            QCOMPARE(ask(e, Ask::Before, offset, type), u"none"_s);
            QCOMPARE(ask(e, Ask::After, offset, type), u"none"_s);
        }
        QCOMPARE(ask(e, Ask::At, 1, type), u"none"_s);

        static TextBox* huge = nullptr;
        if (!huge) {
            huge = new TextBox;
            huge->SetText(RepeatedLine.repeated(50 * 1024 * 1024 / RepeatedLine.size()));
        }
        TextBox small;
        small.SetText(RepeatedLine.repeated(5));
        const QAccessibleTextInterface* h = textOf(huge);
        const QAccessibleTextInterface* s = textOf(&small);
        const int hugeLen = int(huge->length()), smallLen = int(small.length());
        const int line = int(RepeatedLine.size());
        const int middle = (hugeLen / 2 / line) * line; // start of a line near the middle
        struct Place {
            int huge;
            int small;
        };
        const Place places[] = {{0, 0},
                                {4, 4},
                                {middle - 3, 2 * line - 3},
                                {middle + 8, 2 * line + 8},
                                {middle + 23, 2 * line + 23}, // inside CR LF
                                {hugeLen - 9, smallLen - 9},
                                {hugeLen - 1, smallLen - 1},
                                {hugeLen, smallLen}};
        for (const Place& p : places)
            for (Ask what : {Ask::At, Ask::Before, Ask::After})
                QCOMPARE(ask(h, what, p.huge, type, p.huge - p.small), ask(s, what, p.small, type));
    }

    // A word or line of millions of characters is given in pieces around the offset.
    void longSegmentsComeInPieces() {
        TextBox box;
        const QString word(8 * 1024 * 1024, u'x');
        box.SetText(word);
        const QAccessibleTextInterface* t = textOf(&box);
        const int mid = int(word.size() / 2);
        for (auto type : {QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                          QAccessible::LineBoundary, QAccessible::NoBoundary}) {
            int a = -1, b = -1;
            const QString at = t->textAtOffset(mid, type, &a, &b);
            QVERIFY2(a > 0 && a <= mid && b > mid && b < word.size(),
                     qPrintable(u"%1-%2"_s.arg(a).arg(b)));
            QCOMPARE(at.size(), b - a);
            // The pieces join up: the one before ends where this one starts.
            int c = -1, d = -1;
            t->textBeforeOffset(mid, type, &c, &d);
            QCOMPARE(d, a);
            t->textAfterOffset(mid, type, &c, &d);
            QCOMPARE(c, b);
        }
        // At the end, the last piece of the line.
        int a = -1, b = -1;
        const QString last = t->textAtOffset(int(word.size()), QAccessible::LineBoundary, &a, &b);
        QVERIFY(a > 0);
        QCOMPARE(b, int(word.size()));
        QCOMPARE(last.size(), b - a);
    }

    // Reading a long unit piece by piece, forwards as a screen reader's say-all does (the
    // piece at an offset, then at its end) and backwards (the piece before), covers the text
    // exactly once: each piece starts where the last ended, and both ways give the same pieces.
    void longUnitsTileExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QAccessible::TextBoundaryType>("type");
        const QString longLine = u"Some words. "_s + QString(40960, u'x') + u" and the end"_s;
        QTest::newRow("word") << longLine << QAccessible::WordBoundary;
        QTest::newRow("sentence") << longLine << QAccessible::SentenceBoundary;
        QTest::newRow("line") << longLine + u"\r\nnext\r\n"_s << QAccessible::LineBoundary;
        QTest::newRow("whole text") << longLine << QAccessible::NoBoundary;
        QTest::newRow("unit just over two pieces")
            << u"ab "_s + QString(2 * SegmentWindow + 5, u'y') + u" cd"_s
            << QAccessible::WordBoundary;
        QTest::newRow("line of surrogate pairs")
            << u"a"_s + u"\U0001F600"_s.repeated(20000) + u"\r\nb"_s << QAccessible::LineBoundary;
    }
    void longUnitsTileExactly() {
        QFETCH(QString, text);
        QFETCH(QAccessible::TextBoundaryType, type);
        TextBox box;
        box.SetText(text);
        const QAccessibleTextInterface* t = textOf(&box);
        const int len = int(text.size());
        auto splitsPair = [&](int q) {
            return q > 0 && q < len &&
                   ((text[q - 1] == u'\r' && text[q] == u'\n') ||
                    (text[q - 1].isHighSurrogate() && text[q].isLowSurrogate()));
        };
        QList<QPair<int, int>> forwards;
        qsizetype read = 0;
        for (int offset = 0; offset < len;) {
            int a = -1, b = -1;
            const QString piece = t->textAtOffset(offset, type, &a, &b);
            QCOMPARE(a, offset);
            QVERIFY2(b > a, qPrintable(u"%1-%2"_s.arg(a).arg(b)));
            QCOMPARE(piece, text.mid(a, b - a));
            QVERIFY2(!splitsPair(b), qPrintable(QString::number(b)));
            // Every offset inside the piece names the same piece.
            for (int inside = a; inside < b; inside += 97) {
                int c = -1, d = -1;
                t->textAtOffset(inside, type, &c, &d);
                QCOMPARE(QPair(c, d), QPair(a, b));
            }
            forwards << QPair(a, b);
            read += piece.size();
            offset = b;
        }
        QCOMPARE(read, text.size());
        QVERIFY(forwards.size() > 1 || type == QAccessible::CharBoundary);

        QList<QPair<int, int>> backwards;
        int a = -1, b = -1;
        t->textAtOffset(forwards.last().first, type, &a, &b);
        backwards << QPair(a, b);
        while (a > 0) {
            int c = -1, d = -1;
            t->textBeforeOffset(a, type, &c, &d);
            QCOMPARE(d, a);
            backwards.prepend(QPair(c, d));
            a = c;
        }
        QCOMPARE(backwards, forwards);
        for (qsizetype i = 0; i + 1 < forwards.size(); ++i) {
            t->textAfterOffset(forwards[i].first, type, &a, &b);
            QCOMPARE(QPair(a, b), forwards[i + 1]);
        }
    }

    // Typing, caret keys, the mouse, the control's undo and Find's hit tell where the caret
    // and the selection went.
    void caretAndSelectionEvents() {
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (!platform)
            QSKIP("this Qt platform has no accessibility to turn on");
        platform->setActive(true); // as when a screen reader listens
        AppFixture app;
        TextBox* box = app.text(1);
        QStringList events;
        recorded = &events;
        recordedObject = box;
        auto step = [&](const char* what, auto&& act, const QStringList& expected) {
            events.clear();
            act();
            QVERIFY2(events == expected,
                     qPrintable(QString::fromLatin1(what) + u": "_s + events.join(u", "_s)));
        };
        step("typing", [&] { QTest::keyClicks(box, u"ab"_s); }, {u"caret 1"_s, u"caret 2"_s});
        step("Shift+Left", [&] { QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier); },
             {u"selection 1-2"_s, u"caret 1"_s});
        step("Shift+Home", [&] { QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier); },
             {u"selection 0-2"_s, u"caret 0"_s});
        step("Shift+End", [&] { QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier); },
             {u"selection 2-2"_s, u"caret 2"_s});
        step("Shift+Left again", [&] { QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier); },
             {u"selection 1-2"_s, u"caret 1"_s});
        step("Right drops the selection", [&] { QTest::keyClick(box, Qt::Key_Right); },
             {u"selection 2-2"_s, u"caret 2"_s});
        step("Return", [&] { QTest::keyClick(box, Qt::Key_Return); }, {u"caret 4"_s});
        step("Backspace", [&] { QTest::keyClick(box, Qt::Key_Backspace); }, {u"caret 2"_s});
        step("undo", [&] { box->Undo(); }, {u"caret 4"_s, u"selection 2-4"_s});

        box->SetText(u"hello world"_s);
        box->SetSelStart(0);
        QWidget* vp = box->viewport();
        const QPoint atW = box->positionRect(6).center().toPoint();
        step("click", [&] { QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, atW); },
             {u"caret 6"_s});
        step("double click", [&] { QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, atW); },
             {u"selection 6-11"_s, u"caret 11"_s});
        step("shift click",
             [&] {
                 QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier,
                                   box->positionRect(3).topLeft().toPoint() + QPoint(1, 3));
             },
             {u"selection 3-6"_s, u"caret 3"_s});
        step("drag",
             [&] {
                 QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier,
                                   box->positionRect(0).topLeft().toPoint() + QPoint(1, 3));
                 QMouseEvent move(QEvent::MouseMove, box->positionRect(5).topLeft() + QPointF(0, 3),
                                  vp->mapToGlobal(box->positionRect(5).topLeft() + QPointF(0, 3)),
                                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(vp, &move);
                 QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier,
                                     box->positionRect(5).topLeft().toPoint() + QPoint(0, 3));
             },
             {u"selection 0-0"_s, u"caret 0"_s, u"selection 0-5"_s, u"caret 5"_s});

        Module1::FindText = u"world"_s;
        step("Find's hit", [&] { app.run("mnuFindNext"); },
             {u"selection 6-6"_s, u"caret 6"_s, u"selection 6-11"_s, u"caret 11"_s});
        step("assigned text", [&] { box->SetText(u"new"_s); }, {u"selection 0-0"_s, u"caret 0"_s});
        recorded = nullptr;
        platform->setActive(false);
    }

    // Every key of the menu table, typed in the text, is delivered as a key press where
    // assistive tools listen, and runs its menu item (the menu acts, the control does not);
    // so is such a press when the bridge hands it on again after asking the screen reader.
    void menuKeysAreHeardAndRunTheMenu() {
        ActiveAccessibility accessibility;
        AppFixture app;
        TextBox* box = app.text(1);
        box->SetText(u"abc"_s);
        box->SetSelStart(1);
        box->setFocus();
        // A press handed on again, as Qt's bridge does once the screen reader has seen it.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(box, &again);
        QCOMPARE(box->SelLength(), qsizetype(3));
        box->SetSelStart(1);

        KeyPressLog log(box);
        int keys = 0;
        for (QAction* a : app.main.findChildren<QAction*>()) {
            if (a->shortcuts().isEmpty())
                continue;
            // Counted without running the command, so only the key's way is tested.
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            QSignalSpy triggered(a, &QAction::triggered);
            for (const QKeySequence& key : a->shortcuts()) {
                const QString name = a->objectName() + u' ' + key.toString();
                log.presses = 0;
                QTest::keyClick(box, key[0].key(), key[0].keyboardModifiers());
                QVERIFY2(log.presses == 1, qPrintable(name + u": the press is heard %1 times"_s.arg(log.presses)));
                QVERIFY2(triggered.count() == 1, qPrintable(name + u": the menu did not run"_s));
                QCOMPARE(box->Text(), u"abc"_s);
                QCOMPARE(box->SelStart(), qsizetype(1));
                triggered.clear();
                ++keys;
            }
        }
        QVERIFY2(keys >= 20, qPrintable(QString::number(keys)));

    }

    // Undo of a one-character paste into a large text is told as that one character removed,
    // with the caret where the character was, and Redo as it inserted again.
    void undoIsToldAsWhatChanged() {
        ActiveAccessibility accessibility;
        if (!accessibility.platform)
            QSKIP("this Qt platform has no accessibility to turn on");
        AppFixture app;
        TextBox* box = app.text(1);
        const QString big = RepeatedLine.repeated(40000); // 1 MB
        box->SetText(big);
        const qsizetype at = big.size() / 2 + 3;
        box->SetSelStart(at);
        Platform::Clipboard::SetText(u"x"_s);
        app.run("mnuPaste");
        QCOMPARE(box->length(), big.size() + 1);
        QStringList text, caret;
        recordedObject = box;
        recordedText = &text;
        recorded = &caret;
        app.run("mnuUndo");
        QCOMPARE(text, QStringList{u"remove %1:1"_s.arg(at)});
        // The removal says where; a caret move beside it would only make a tool read again.
        QVERIFY2(caret.isEmpty(), qPrintable(caret.join(u", "_s)));
        QVERIFY(box->Text() == big);
        QCOMPARE(box->caretPosition(), at);
        QVERIFY(box->viewport()->rect().contains(box->caretRect().center().toPoint()));
        text.clear();
        app.run("mnuRedo");
        QCOMPARE(text, QStringList{u"insert %1:1"_s.arg(at)});
        QVERIFY2(caret.isEmpty(), qPrintable(caret.join(u", "_s)));
        recordedText = nullptr;
        recorded = nullptr;
    }

    // Commands that set the text, the caret or the selection in steps are heard as the one
    // change they make: Select All as one selection and no caret move (a tool that hears a
    // caret move inside a selection of 50 MB reads it all), a Reload of an unchanged file as
    // nothing, a Reload of a changed one as the range that differs.
    void commandsAreHeardOnce() {
        ActiveAccessibility accessibility;
        if (!accessibility.platform)
            QSKIP("this Qt platform has no accessibility to turn on");
        QTemporaryDir dir;
        const QString file = dir.filePath(u"big.txt"_s);
        const QString big = RepeatedLine.repeated(2 << 20); // 50 MB
        QVERIFY(TestFiles::write(file, big.toLatin1()));
        AppFixture app;
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        TextBox* box = app.text(1);
        QCOMPARE(box->length(), big.size());
        box->SetSelStart(100);
        QStringList text, caret;
        recordedObject = box;
        recordedText = &text;
        recorded = &caret;
        app.run("mnuSelectAll");
        QCOMPARE(caret, QStringList{u"selection 0-%1"_s.arg(big.size())});
        QVERIFY(text.isEmpty());

        caret.clear();
        app.run("mnuReload");
        QVERIFY2(text.isEmpty(), qPrintable(text.join(u", "_s)));

        QByteArray changed = big.toLatin1();
        changed[10] = 'X';
        QVERIFY(TestFiles::write(file, changed));
        box->SetSelStart(0);
        caret.clear();
        app.run("mnuReload");
        QCOMPARE(text, QStringList{u"update 10:-1+1"_s});
        QVERIFY2(caret.isEmpty(), qPrintable(caret.join(u", "_s)));
        recordedText = nullptr;
        recorded = nullptr;
    }

    // Calls from a tool with positions outside the text change nothing and answer nothing.
    void outOfRangeCallsDoNothing() {
        TextBox box;
        box.SetText(u"hello world"_s);
        box.SetSelStart(3);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
        QAccessibleTextInterface* t = iface->textInterface();
        QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
        edit->insertText(7, QString()); // what an insertion of length -5 arrives as
        t->addSelection(-4, 2);
        t->setSelection(0, 5, 99);
        t->setCursorPosition(-2);
        t->setCursorPosition(50);
        t->scrollToSubstring(-1, 4);
        QCOMPARE(box.SelStart(), qsizetype(3));
        QCOMPARE(box.SelLength(), qsizetype(0));
        QCOMPARE(box.Text(), u"hello world"_s);
        QCOMPARE(t->characterRect(-1), QRect());
        QCOMPARE(t->characterRect(12), QRect());
        QVERIFY(!t->characterRect(0).isEmpty());
    }

    // The offset at a point is the character drawn there, on either half of it.
    void offsetAtPointIsTheCharacterUnderIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("across"); // where in the character's box, 0 to 1
        QTest::newRow("left half") << u"abc"_s << 1 << 0.25;
        QTest::newRow("right half") << u"abc"_s << 1 << 0.75;
        QTest::newRow("right half of the last") << u"abc"_s << 2 << 0.8;
        QTest::newRow("tab") << u"a\tb"_s << 1 << 0.8;
        QTest::newRow("wide emoji") << u"a\U0001F600b"_s << 1 << 0.8;
        QTest::newRow("Hebrew, right half") << u"\u05E9\u05DC\u05D5\u05DD"_s << 1 << 0.8;
        QTest::newRow("Hebrew, left half") << u"\u05E9\u05DC\u05D5\u05DD"_s << 2 << 0.2;
        QTest::newRow("second line") << u"ab\r\ncd"_s << 5 << 0.7;
    }
    void offsetAtPointIsTheCharacterUnderIt() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(double, across);
        AppFixture app;
        TextBox* box = app.text(1);
        box->SetText(text);
        const QRectF r = box->characterRect(offset);
        const QPoint inside(int(r.left() + r.width() * across), int(r.center().y()));
        QCOMPARE(textOf(box)->offsetAtPoint(box->viewport()->mapToGlobal(inside)), offset);
        // Beyond the end of a line, its end.
        const QPoint beyond(box->viewport()->width() - 5, int(box->positionRect(0).center().y()));
        QCOMPARE(textOf(box)->offsetAtPoint(box->viewport()->mapToGlobal(beyond)),
                 int(box->buffer().lineContentEnd(0)));
    }

    // Tools edit through the control's own path: Change is raised, the document is marked
    // changed, and the control's undo takes the edit back.
    void editsFromAssistiveTools() {
        AppFixture app;
        TextBox* box = app.text(1);
        box->SetText(u"hello world"_s);
        Module1::Modified[1] = false;
        QAccessibleEditableTextInterface* edit =
            QAccessible::queryAccessibleInterface(box)->editableTextInterface();
        QVERIFY(edit);
        QSignalSpy changes(box, &TextBox::Change);
        edit->insertText(5, u","_s);
        QCOMPARE(box->Text(), u"hello, world"_s);
        QCOMPARE(changes.count(), 1);
        QVERIFY(Module1::Modified[1]);
        QVERIFY(app.doc(1)->windowTitle().startsWith(u'*'));
        edit->replaceText(7, 12, u"there"_s);
        QCOMPARE(box->Text(), u"hello, there"_s);
        edit->deleteText(0, 7);
        QCOMPARE(box->Text(), u"there"_s);
        box->Undo();
        QCOMPARE(box->Text(), u"hello, there"_s);
        // Ranges outside the text change nothing.
        edit->deleteText(3, 99);
        edit->insertText(-1, u"x"_s);
        edit->replaceText(4, 2, u"x"_s);
        QCOMPARE(box->Text(), u"hello, there"_s);
        QCOMPARE(changes.count(), 4);
    }

    // A tool's selection is the control's; adding one where there is none selects it, which is
    // how Qt's bridge tells the tool it succeeded.
    void selectionsFromAssistiveTools() {
        TextBox box;
        box.SetText(u"hello world"_s);
        QAccessibleTextInterface* t = textOf(&box);
        const int before = t->selectionCount();
        t->setSelection(before, 6, 11);
        QCOMPARE(t->selectionCount(), before + 1);
        QCOMPARE(box.SelText(), u"world"_s);
        t->addSelection(11, 0);
        QCOMPARE(box.SelText(), u"hello world"_s);
        int a = -1, b = -1;
        t->selection(0, &a, &b);
        QCOMPARE(QPair(a, b), QPair(0, 11));
        t->removeSelection(0);
        QCOMPARE(t->selectionCount(), 0);
    }

    void dialogControlsAreNamedByTheirLabels() {
        AppFixture app;
        app.run("mnuFind");
        Form3* find = app.main.Form3Instance;
        QVERIFY(find);
        QCOMPARE(accessibleName(find->Text1), u"Find What:"_s);

        Form2 font(app.dialogs, &app.main);
        QCOMPARE(accessibleName(font.List1), u"Font Face:"_s);
        QCOMPARE(accessibleName(font.Text1), u"Font Size:"_s);
        QCOMPARE(accessibleName(font.List2), u"Font Size:"_s);
    }
};

QUILLET_TEST_MAIN(TestTextBoxAccessible)

#include "tst_textboxaccessible.moc"

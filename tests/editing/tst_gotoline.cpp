#include "support/AppFixture.h"
#include "support/IsolatedHome.h"

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

IsolatedHome home; // before the application object

// Four lines, one for each way a line ends, the last with none.
const QString Lines = u"one\r\ntwo\rthree\nfour"_s;
constexpr qsizetype Untouched = 2; // where the caret stands before the command

} // namespace

class TestGoToLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<qsizetype>("caret");
        auto row = [](const char* name, std::optional<QString> answer, qsizetype caret) {
            QTest::newRow(name) << answer << caret;
        };
        row("first line", u"1"_s, 0);
        row("after CR LF", u"2"_s, 5);
        row("after a lone CR", u"3"_s, 9);
        row("after a lone LF", u"4"_s, 15);
        row("blanks around", u" 3 "_s, 9);
        row("leading zeros", u"002"_s, 5);
        row("past the end: the last line", u"5"_s, 15);
        row("far past the end", u"99999999999999999999999999"_s, 15);
        row("empty", u""_s, Untouched);
        row("zero", u"0"_s, Untouched);
        row("negative", u"-1"_s, Untouched);
        row("a word", u"two"_s, Untouched);
        row("a number with more after it", u"2x"_s, Untouched);
        row("not a whole number", u"2.5"_s, Untouched);
        row("Cancel", std::nullopt, Untouched);
    }
    void answers() {
        QFETCH(std::optional<QString>, answer);
        QFETCH(qsizetype, caret);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(Lines);
        t->SetSelStart(Untouched);
        app.dialogs.expectInput(answer);
        app.run("mnuGoToLine");
        const auto& asked = app.dialogs.shown().back();
        QCOMPARE(asked.title, u"Go to Line"_s);
        QCOMPARE(asked.text, u"Line number (1 - 4):"_s);
        QVERIFY(!asked.secret);
        QCOMPARE(t->SelStart(), caret);
        QCOMPARE(t->SelLength(), qsizetype(0));
        // Nothing of the text or its undo changes.
        QCOMPARE(t->Text(), Lines);
        QVERIFY(UndoText[1].isEmpty() && !UndoGuard);
    }

    void scrollsTheLineIntoView() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QString text;
        for (int i = 1; i <= 2000; ++i)
            text += u"line %1\r\n"_s.arg(i);
        t->SetText(text);
        app.dialogs.expectInput(u"1500"_s);
        app.run("mnuGoToLine");
        QCOMPARE(app.dialogs.shown().back().text, u"Line number (1 - 2001):"_s);
        QCOMPARE(t->SelStart(), t->buffer().lineStart(1499));
        QVERIFY(t->viewport()->rect().contains(t->caretRect().toRect()));
        QVERIFY(t->caretRect().left() >= 0);
    }

    void withNoDocumentOpenItWorksOnANewOne() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        app.dialogs.expectInput(u"1"_s);
        app.run("mnuGoToLine");
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.dialogs.shown().back().text, u"Line number (1 - 1):"_s);
    }
};

QTEST_MAIN(TestGoToLine)
#include "tst_gotoline.moc"

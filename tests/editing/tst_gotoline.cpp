/*
 * Tests the Go to Line command and the number box it uses. Most tests script the answer with
 * expectNumber, run the command, then check what the recorded dialog asked and where the caret
 * went; one drives the real Qt input dialog instead. Line numbers start at 1, and CR LF, a lone CR
 * and a lone LF each end a line. A number past the last line goes to the last line, and Cancel
 * leaves the caret where it was.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"
#include "platform/QtDialogs.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {


// Four lines, one for each way a line ends, the last with none.
const QString Lines = u"one\r\ntwo\rthree\nfour"_s;
constexpr qsizetype Untouched = 2; // where the caret stands before the command

} // namespace

class TestGoToLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data() {
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<qsizetype>("caret");
        // QTest needs each value in exactly its column's type. The parameters turn the plain
        // numbers into optional<int> and qsizetype before they are streamed.
        auto row = [](const char* name, std::optional<int> answer, qsizetype caret) {
            QTest::newRow(name) << answer << caret;
        };
        row("first line", 1, 0);
        // "one" with CR LF fills offsets 0 to 4, "two" with its CR 5 to 8, and "three" with its LF
        // 9 to 14, so the lines start at 0, 5, 9 and 15.
        row("after CR LF", 2, 5);
        row("after a lone CR", 3, 9);
        row("after a lone LF", 4, 15);
        row("past the end: the last line", 5, 15);
        row("the largest number", std::numeric_limits<int>::max(), 15);
        row("Cancel", std::nullopt, Untouched);
    }
    void answers() {
        QFETCH(std::optional<int>, answer);
        QFETCH(qsizetype, caret);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        t->SetText(Lines);
        t->SetSelStart(Untouched);
        app.dialogs.expectNumber(answer);
        app.run("mnuGoToLine");
        const auto& asked = app.dialogs.shown().back();
        QCOMPARE(asked.kind, ScriptedDialogs::Kind::Number);
        QCOMPARE(asked.title, u"Go to Line"_s);
        QCOMPARE(asked.text, u"Line number (1 - 4):"_s);
        QCOMPARE(asked.minimum, 1);
        // The prompt names 4 as the last line, but the box takes larger numbers too: they are
        // brought down to the last line after the answer instead of being refused.
        QCOMPARE(asked.maximum, std::numeric_limits<int>::max());
        QCOMPARE(t->SelStart(), caret);
        QCOMPARE(t->SelLength(), qsizetype(0));
        // Nothing of the text or its undo changes.
        QCOMPARE(t->Text(), Lines);
        // Moving the caret is no edit, so no snapshot may be taken.
        QVERIFY(UndoText[1].isEmpty() && !UndoGuard);
    }

    // The box starts with the line the caret is on, as the status bar counts lines.
    void startsWithTheCaretsLine_data() {
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<int>("line");
        QTest::newRow("start") << qsizetype(0) << 1;
        QTest::newRow("end of the first line") << qsizetype(3) << 1;
        QTest::newRow("after CR LF") << qsizetype(5) << 2;
        QTest::newRow("after a lone CR") << qsizetype(9) << 3;
        QTest::newRow("the end") << Lines.size() << 4;
    }
    void startsWithTheCaretsLine() {
        QFETCH(qsizetype, caret);
        QFETCH(int, line);
        AppFixture app;
        app.text(1)->SetText(Lines);
        app.text(1)->SetSelStart(caret);
        // Cancel will do as the answer, since only the number the box opens with is checked.
        app.dialogs.expectNumber(std::nullopt);
        app.run("mnuGoToLine");
        QCOMPARE(app.dialogs.shown().back().value, line);
    }

    // The platform's number box: only a whole number in the range can be accepted.
    void numberBoxAcceptsOnlyNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // what the field holds then
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a number") << u"12"_s << u"12"_s << true;
        QTest::newRow("empty") << QString() << QString() << false;
        QTest::newRow("zero") << u"0"_s << u"0"_s << false;
        QTest::newRow("negative: the sign cannot be typed") << u"-3"_s << u"3"_s << true;
        QTest::newRow("text") << u"two"_s << QString() << false;
        QTest::newRow("a fraction: the point cannot be typed") << u"2.5"_s << u"25"_s << true;
        QTest::newRow("a point alone") << u"."_s << QString() << false;
    }
    void numberBoxAcceptsOnlyNumbers() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, accepted);
        QWidget parent;
        Platform::QtDialogs dialogs;
        // Starts out wrong on purpose: if the timer code never reaches the button, the comparison
        // below fails.
        bool okEnabled = !accepted;
        QString shownText, startText;
        // numberBox blocks in an event loop of its own, so the typing is queued beforehand and
        // runs inside that loop, once the box is the active modal widget.
        QTimer::singleShot(0, &parent, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto* field = box->findChild<QLineEdit*>();
            auto* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            startText = field->text();
            // The field opens with 7, which has to go first or it would mix with the typed
            // characters.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, typed);
            shownText = field->text();
            // Read before Return is pressed, because Return closes the box when the number is
            // valid.
            okEnabled = ok->isEnabled();
            QTest::keyClick(field, Qt::Key_Return); // what Enter does with it
            // Return was not accepted, so the box is dismissed here; otherwise numberBox would go
            // on waiting and the test would hang.
            if (box->isVisible())
                box->reject();
        });
        // The prompt is plain text and its 99 limits nothing; the range comes from the last two
        // arguments.
        const std::optional<int> got =
            dialogs.numberBox(&parent, u"Line number (1 - 99):"_s, u"Go to Line"_s, 7, 1,
                              std::numeric_limits<int>::max());
        QCOMPARE(startText, u"7"_s);
        QCOMPARE(okEnabled, accepted);
        QCOMPARE(got.has_value(), accepted);
        if (accepted)
            QCOMPARE(*got, shown.toInt());
        QCOMPARE(shownText, shown);
    }

    void scrollsTheLineIntoView() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QString text;
        for (int i = 1; i <= 2000; ++i)
            text += u"line %1\r\n"_s.arg(i);
        t->SetText(text);
        app.dialogs.expectNumber(1500);
        app.run("mnuGoToLine");
        QCOMPARE(app.dialogs.shown().back().text, u"Line number (1 - 2001):"_s);
        QCOMPARE(t->SelStart(), t->buffer().lineStart(1499));
        QVERIFY(t->viewport()->rect().contains(t->caretRect().toRect()));
        // toRect rounds, so a left edge a fraction below 0 could pass the check above; this one
        // looks at the unrounded value.
        QVERIFY(t->caretRect().left() >= 0);
    }

    void withNoDocumentOpenItWorksOnANewOne() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        app.dialogs.expectNumber(1);
        app.run("mnuGoToLine");
        QCOMPARE(app.openCount(), 1);
        // An empty document counts as one line.
        QCOMPARE(app.dialogs.shown().back().text, u"Line number (1 - 1):"_s);
    }
};

QUILLET_TEST_MAIN(TestGoToLine)
#include "tst_gotoline.moc"

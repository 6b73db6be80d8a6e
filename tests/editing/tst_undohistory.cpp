#include "editing/ReplaceDialog.h"
#include "editing/StateDifference.h"
#include "editing/UndoHistory.h"
#include "editing/UndoHistoryDialog.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

const QDateTime Moment(QDate(2027, 1, 5), QTime(14, 2, 9));

Platform::Clock fixedClock() {
    return Platform::Clock([] { return Moment; }, QLocale(QLocale::English, QLocale::UnitedStates));
}

UndoHistory& historyOf(AppFixture& app, short slot = 1) {
    UndoHistory* h = UndoHistory::of(app.doc(slot));
    Q_ASSERT(h);
    return *h;
}

// What made each state and its text, oldest first.
QStringList listed(const UndoHistory& h) {
    QStringList out;
    for (const UndoHistory::State& s : h.states())
        out << s.madeBy + u": "_s + s.text.toString();
    return out;
}

void replaceAll(AppFixture& app, const QString& what, const QString& with) {
    app.run("mnuReplace");
    ReplaceDialog* d = nullptr;
    for (ReplaceDialog* r : app.main.findChildren<ReplaceDialog*>())
        if (!r->isHidden())
            d = r;
    QVERIFY(d);
    d->Text1->setText(what);
    d->Text2->setText(with);
    d->Command3->click();
    d->close();
}

// A text of `n` characters in lines of 80, a fresh string each time.
QString lines(qsizetype n) {
    QString s;
    s.reserve(n);
    while (s.size() < n)
        s += (s.size() % 82 == 80) ? u"\r\n"_s : u"w"_s;
    s.resize(n);
    return s;
}

} // namespace

class TestUndoHistory : public QObject {
    Q_OBJECT

private slots:
    // Typing groups end at a line end and at a command; every command keeps the text it
    // started from and the text it made; Undo and Redo are changes like any other.
    void statesThroughTypingCommandsUndoAndRedo() {
        AppFixture app(fixedClock());
        UndoHistory& h = historyOf(app);
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"one"_s);
        QVERIFY(h.states().empty()); // the group is still open
        QTest::keyClick(t, Qt::Key_Return);
        QTest::keyClicks(t, u"two"_s);
        QGuiApplication::clipboard()->setText(u" P"_s);
        app.run("mnuPaste");
        replaceAll(app, u"two"_s, u"2"_s);
        QTest::keyClicks(t, u"x"_s);
        app.run("mnuUndo");
        app.run("mnuRedo");
        QCOMPARE(listed(h), (QStringList{
                                u"typing: one\r\n"_s,
                                u"typing: one\r\ntwo"_s,
                                u"Paste: one\r\ntwo P"_s,
                                u"Replace All: one\r\n2 P"_s,
                                u"typing: x"_s + u"one\r\n2 P"_s, // the caret was at the start
                                u"Undo: one\r\ntwo P"_s,
                                u"Redo: x"_s + u"one\r\n2 P"_s,
                            }));
        QCOMPARE(h.states().back().made, Moment);
        // A command that changes nothing adds nothing; neither does a look at the history.
        app.run("mnuDelete");
        app.dialogs.expectModal([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        app.run("mnuUndoHistory");
        QCOMPARE(int(h.states().size()), 7);
    }

    // A menu command is named by its caption, a submenu's item by its submenu's.
    void commandsAreNamedByTheirMenu_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::newRow("Paste") << u"mnuPaste"_s << u"Paste"_s;
        QTest::newRow("Cut") << u"mnuCut"_s << u"Cut"_s;
        QTest::newRow("UnWebPagify") << u"mnuUnWebPagify"_s << u"UnWebPagify"_s;
        QTest::newRow("Insert > Date > Short") << u"mnuInsertDateShort"_s << u"Date"_s;
        QTest::newRow("Insert > Time > Long") << u"mnuInsertTimeLong"_s << u"Time"_s;
    }
    void commandsAreNamedByTheirMenu() {
        QFETCH(QString, item);
        QFETCH(QString, name);
        AppFixture app(fixedClock());
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"   indented"_s);
        t->SetSelStart(3);
        t->SetSelLength(2);
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        app.run(item.toLatin1().constData());
        const UndoHistory& h = historyOf(app);
        QCOMPARE(int(h.states().size()), 2);
        QCOMPARE(h.states().front().madeBy, u"typing"_s);
        QCOMPARE(h.states().back().madeBy, name);
        QCOMPARE(h.states().back().text.toString(), t->Text());
    }

    // A change no command named: one that took the undo snapshot first is a state of its own
    // (a middle-click paste, say), after the typing before it; a run of changes without one
    // (text streamed in) is one state.
    void changesNamedNowhere() {
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"ab"_s);
        for (const QString& s : {u"X"_s, u"Y"_s}) {
            TakeUndoSnapshot();
            t->SetSelText(s);
        }
        t->replaceRange(t->length(), 0, u"1"_s);
        t->replaceRange(t->length(), 0, u"2"_s);
        QCOMPARE(listed(historyOf(app)), (QStringList{u"typing: ab"_s, u"Edit: abX"_s,
                                                      u"Edit: abXY"_s, u"Edit: abXY12"_s}));
    }

    // A pause in the typing ends its group; the time of a group is that of its last key.
    void pauseEndsTheTypingGroup() {
        QDateTime clock = Moment;
        AppFixture app(Platform::Clock([&clock] { return clock; }, QLocale::c()));
        UndoHistory& h = historyOf(app);
        QCOMPARE(UndoHistory::TypingPause, std::chrono::milliseconds(2000));
        h.setTypingPause(std::chrono::milliseconds(5));
        QTest::keyClicks(app.text(1), u"ab"_s);
        clock = clock.addSecs(3);
        QTRY_COMPARE(int(h.states().size()), 1);
        QTest::keyClicks(app.text(1), u"cd"_s);
        QTRY_COMPARE(listed(h), (QStringList{u"typing: ab"_s, u"typing: abcd"_s}));
        QCOMPARE(h.states().front().made, Moment);
        QCOMPARE(h.states().back().made, Moment.addSecs(3));
    }

    // Only the document's own history grows; a command on another leaves it alone, and the
    // states go with the window.
    void eachDocumentHasItsOwn() {
        AppFixture app;
        QTest::keyClicks(app.text(1), u"first"_s);
        app.run("mnuNew");
        QTest::keyClicks(app.text(2), u"second"_s);
        app.run("mnuSelectAll");
        app.run("mnuDelete");
        QCOMPARE(listed(historyOf(app, 1)), QStringList{u"typing: first"_s});
        QCOMPARE(listed(historyOf(app, 2)),
                 (QStringList{u"typing: second"_s, u"Delete: "_s}));
        QPointer<UndoHistory> second = &historyOf(app, 2);
        Modified[2] = false;
        QVERIFY(AppFixture::closeWindow(app.doc(2)));
        QVERIFY(!second);
    }

    // The dialog: newest first, the text as it is now left out, each row with its time, what
    // made it, its size and where it differs.
    void dialogListsTheEarlierStates() {
        AppFixture app(fixedClock());
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"alpha beta"_s);
        QTest::keyClick(t, Qt::Key_Return);
        QGuiApplication::clipboard()->setText(u"gamma"_s);
        app.run("mnuPaste");
        t->SetSelStart(0);
        t->SetSelLength(5);
        app.run("mnuDelete");
        QStringList rows;
        app.dialogs.expectModal([&](QDialog& d) {
            auto* dialog = qobject_cast<UndoHistoryDialog*>(&d);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), u"Undo History"_s);
            QCOMPARE(dialog->Command1->text(), u"&Restore"_s);
            for (int i = 0; i < dialog->States->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = dialog->States->topLevelItem(i);
                rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}
                            .join(u" | "_s);
            }
            QCOMPARE(dialog->States->currentItem(), dialog->States->topLevelItem(0));
        });
        app.run("mnuUndoHistory");
        QCOMPARE(rows, (QStringList{
                           u"14:02:09 | Paste | 17 | Line 1: \"alpha\""_s,
                           u"14:02:09 | typing | 12 | Line 1: \"alpha beta\u21B5\""_s,
                       }));
    }

    // Enter or Restore puts the chosen row's state back as one change, which Undo takes back
    // and Redo brings again; Esc changes nothing.
    void restoreFromTheDialog_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("mouse"); // a click on the second row, then Restore
        QTest::addColumn<int>("row");    // restored, or -1
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << false << 0;
        QTest::newRow("Down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Enter} << false << 1;
        QTest::newRow("Down, Down, Up, Enter")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << false << 1;
        QTest::newRow("Esc") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << false << -1;
        QTest::newRow("mouse") << QList<int>{} << true << 1;
    }
    void restoreFromTheDialog() {
        QFETCH(QList<int>, keys);
        QFETCH(bool, mouse);
        QFETCH(int, row);
        AppFixture app;
        TextControl::TextBox* t = app.text(1);
        QTest::keyClicks(t, u"one"_s);
        QGuiApplication::clipboard()->setText(u" two"_s);
        app.run("mnuPaste");
        QGuiApplication::clipboard()->setText(u" three"_s);
        app.run("mnuPaste");
        QTest::keyClicks(t, u" four"_s);
        const QString now = t->Text();
        const QStringList rows{u"one two three"_s, u"one two"_s, u"one"_s};
        app.dialogs.expectModal([&](QDialog& d) {
            auto* dialog = qobject_cast<UndoHistoryDialog*>(&d);
            QVERIFY(dialog);
            QCOMPARE(dialog->States->topLevelItemCount(), 3);
            for (int k : keys)
                QTest::keyClick(dialog->States, Qt::Key(k));
            if (mouse) {
                QTreeWidget* list = dialog->States;
                const QRect r = list->visualItemRect(list->topLevelItem(1));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
                dialog->Command1->click();
            }
        });
        app.run("mnuUndoHistory");
        QVERIFY(app.dialogs.done());
        if (row < 0) {
            QCOMPARE(t->Text(), now);
            return;
        }
        QCOMPARE(t->Text(), rows[row]);
        QCOMPARE(historyOf(app).states().back().madeBy, u"Restore"_s);
        QCOMPARE(UndoText[1], now);
        app.run("mnuUndo");
        QCOMPARE(t->Text(), now);
        app.run("mnuRedo");
        QCOMPARE(t->Text(), rows[row]);
    }

    // At most so many states, and at most so much memory that the text now does not hold:
    // the oldest go first.
    void boundsDropTheOldest() {
        AppFixture app;
        UndoHistory& h = historyOf(app);
        h.setBounds(3, UndoHistory::MaxBytes);
        TextControl::TextBox* t = app.text(1);
        for (const QString& word : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}) {
            QTest::keyClicks(t, word);
            QTest::keyClick(t, Qt::Key_Return);
        }
        QCOMPARE(listed(h), (QStringList{u"typing: a\r\nb\r\nc\r\n"_s,
                                         u"typing: a\r\nb\r\nc\r\nd\r\n"_s,
                                         u"typing: a\r\nb\r\nc\r\nd\r\ne\r\n"_s}));

        // Pieces the text now still holds cost the history nothing but its piece lists.
        QVERIFY(h.bytesHeld() < 4096);

    }
    void boundOfMemory() {
        // Every Replace All makes a text of its own: the one before it is held by the history
        // alone.
        AppFixture app;
        UndoHistory& h = historyOf(app);
        const qsizetype n = 100'000; // 200 KB
        app.text(1)->SetText(lines(n) + u"x"_s);
        h.setBounds(UndoHistory::MaxStates, 500'000);
        replaceAll(app, u"x"_s, u"y"_s);
        QVERIFY2(h.bytesHeld() >= 2 * n && h.bytesHeld() < 3 * n,
                 qPrintable(QString::number(h.bytesHeld())));
        replaceAll(app, u"y"_s, u"z"_s);
        replaceAll(app, u"z"_s, u"x"_s); // three texts before it: over the bound
        QVERIFY(h.bytesHeld() <= 500'000);
        QCOMPARE(h.states().front().text.toString().right(1), u"y"_s);
        QCOMPARE(h.states().back().text.toString().right(1), u"x"_s);
    }

    // Where a state differs from the text now, as the dialog shows it.
    void preview_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("preview");
        QTest::newRow("replaced") << u"one two three"_s << u"one 2 three"_s
                                  << u"Line 1: one \"two\""_s;
        QTest::newRow("lacking") << u"one six"_s << u"one two six"_s
                                 << u"Line 1: one without \"two \""_s;
        QTest::newRow("at the start") << u"x"_s << u"y"_s << u"Line 1: \"x\""_s;
        QTest::newRow("lines")
            << u"a\r\nb\r\nold\r\nline\r\n"_s << u"a\r\nb\r\nnew\r\n"_s
            << u"Line 3: \"old\u21B5line\""_s;
        QTest::newRow("long line") << QString(30, u'w') + u"A"_s + QString(100, u'z')
                                   << QString(30, u'w') + u"B"_s + QString(100, u'z')
                                   << u"Line 1: …"_s + QString(20, u'w') + u"\"A\""_s;
        QTest::newRow("long difference") << u"k "_s + QString(70, u'q') << u"k "_s
                                         << u"Line 1: k \""_s + QString(60, u'q') + u"…\""_s;
    }
    void preview() {
        QFETCH(QString, state);
        QFETCH(QString, now);
        QFETCH(QString, preview);
        TextControl::TextBuffer b;
        b.setText(now);
        const TextControl::TextSnapshot current = b.snapshot();
        StateDifference difference(current);
        const TextControl::TextChange c = difference.of(state);
        const qsizetype line = b.lineOf(c.pos);
        QCOMPARE(DifferencePreview(state, current, c, line + 1, b.lineStart(line)), preview);
    }

    // The pieces a state shares with the text now are never read: after edits all over a
    // large text, the states cost their piece lists, not their characters.
    void sharedPiecesAreNotRead() {
        TextControl::TextBuffer b;
        b.setText(lines(4'000'000));
        std::vector<TextControl::TextSnapshot> states;
        for (int i = 0; i < 200; ++i) {
            b.replace(qsizetype(i) * 19'997, 0, u"edit"_s);
            states.push_back(b.snapshot());
        }
        StateDifference difference(b.snapshot());
        for (size_t i = 0; i < states.size(); ++i) {
            const TextControl::TextChange c = difference.of(states[i]);
            if (i + 1 == states.size()) { // the text now
                QCOMPARE(c.removed + c.inserted, qsizetype(0));
                break;
            }
            QCOMPARE(c.pos, qsizetype(i + 1) * 19'997); // where the next edit went
            QCOMPARE(c.inserted - c.removed, qsizetype(4 * (states.size() - 1 - i)));
        }
        QVERIFY2(difference.compared() < 10'000, qPrintable(QString::number(difference.compared())));

        // Texts in different memory are compared by their characters, once for all the states
        // that hold them.
        const QString original = lines(1'000'000);
        QString changed = original;
        changed[900'000] = u'#';
        StateDifference fresh{TextControl::TextSnapshot(changed)};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(fresh.of(TextControl::TextSnapshot(original)).pos, qsizetype(900'000));
        QVERIFY(fresh.compared() < 1'000'100);
    }
};

QUILLET_TEST_MAIN(TestUndoHistory)
#include "tst_undohistory.moc"

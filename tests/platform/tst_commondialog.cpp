/*
 * Runs CommonDialog against ScriptedDialogs, which supplies the user's answers. Each case queues
 * an answer with an expect call, then calls a Show method and checks the returned bool and the
 * dialog's public fields. The answer has to be queued before the Show call that uses it. Cases
 * that also check what was asked for read the latest request from shown().back().
 */
#include "platform/CommonDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/TestMain.h"

#include <QPrinter>
#include <QTest>

using namespace Platform;
using namespace Qt::StringLiterals;

class TestCommonDialog : public QObject {
    Q_OBJECT

private slots:
    void filterBecomesQtNameFilters() {
        // The extension is expected in both cases, as Qt name filters may be matched
        // case-sensitively, and *.* becomes *, which also matches names without a dot.
        QCOMPARE(CommonDialog::NameFilters(u"Text Files (*.TXT)|*.txt|All Files (*.*)|*.*"_s),
                 QStringList({u"Text Files (*.txt *.TXT)"_s, u"All Files (*)"_s}));
    }

    void chosenFileGivesNameAndTitle() {
        ScriptedDialogs dialogs;
        CommonDialog d(dialogs, nullptr);
        d.Filter = u"Text Files (*.TXT)|*.txt|All Files (*.*)|*.*"_s;
        d.Flags = CommonDialog::HideReadOnly;
        dialogs.expectFile(u"/tmp/some dir/notes.txt"_s);
        QVERIFY(d.ShowSave());
        QCOMPARE(d.FileName, u"/tmp/some dir/notes.txt"_s);
        QCOMPARE(d.FileTitle, u"notes.txt"_s);
        const auto& shown = dialogs.shown().back();
        QCOMPARE(shown.fileKind, FileDialogKind::Save);
        // Flags 4: no question before replacing, a typed name need not exist.
        QVERIFY(!shown.confirmOverwrite);
        QVERIFY(!shown.mustExist);
        QCOMPARE(shown.nameFilters.size(), 2);
    }

    void cancelAfterAnEarlierChoiceGivesEmptyName() {
        ScriptedDialogs dialogs;
        CommonDialog d(dialogs, nullptr);
        dialogs.expectFile(u"/tmp/a.txt"_s);
        QVERIFY(d.ShowOpen());
        // An empty optional plays the cancelled dialog.
        dialogs.expectFile(std::nullopt);
        QVERIFY(!d.ShowOpen());
        // The earlier /tmp/a.txt must not survive the cancel, so a caller that looks just at
        // FileName still sees that nothing was chosen.
        QVERIFY(d.FileName.isEmpty());
        QVERIFY(d.FileTitle.isEmpty());
        QCOMPARE(dialogs.shown().back().fileKind, FileDialogKind::Open);
    }

    void colorIsRgbWithRedLow() {
        ScriptedDialogs dialogs;
        CommonDialog d(dialogs, nullptr);
        dialogs.expectColor(QColor(0x12, 0x34, 0x56));
        QVERIFY(d.ShowColor());
        // Red fills the lowest byte, green the next and blue the third: 0x12 + (0x34 << 8) + (0x56
        // << 16) = 0x563412.
        QCOMPARE(d.Color, 0x563412u);
        // A cancelled colour dialog is reported as such and keeps the colour.
        dialogs.expectColor(std::nullopt);
        QVERIFY(!d.ShowColor());
        QCOMPARE(d.Color, 0x563412u);
    }

    void printerCopiesAndCancel() {
        ScriptedDialogs dialogs;
        CommonDialog d(dialogs, nullptr);
        QPrinter printer;
        // The callback plays the user's change in the printer dialog; the 3 it sets must come back
        // in Copies.
        dialogs.expectPrinter(true, [](QPrinter& p) { p.setCopyCount(3); });
        QVERIFY(d.ShowPrinter(printer));
        QCOMPARE(d.Copies, 3);
        dialogs.expectPrinter(false);
        QVERIFY(!d.ShowPrinter(printer));
    }
};

QUILLET_TEST_MAIN(TestCommonDialog)
#include "tst_commondialog.moc"

/*
 * Lists the states of an UndoHistory that differ from the current text and puts the chosen one
 * back. The menu command first closes the running group of typing, then builds the dialog, whose
 * constructor fills the list once. Each row has its snapshot at the same index in m_rows, which is
 * how Command1_Click gets from the current row to the text it hands to the history.
 */
#include "editing/UndoHistoryDialog.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/StateDifference.h"
#include "editing/UndoHistory.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The history is kept by reference and must outlive the dialog; the text box is read only while
// the list is filled.
UndoHistoryDialog::UndoHistoryDialog(UndoHistory& history, const TextControl::TextBox& text,
                                     QWidget* parent)
    : QDialog(parent), States(new QTreeWidget(this)),
      Command1(new QPushButton(u"&Restore"_s, this)), Command2(new QPushButton(u"Close"_s, this)),
      m_history(history) {
    setWindowTitle(u"Undo History"_s);
    setObjectName(u"UndoHistoryDialog"_s);
    States->setObjectName(u"States"_s);
    States->setAccessibleName(u"Earlier states"_s);
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    States->setColumnCount(4);
    States->setHeaderLabels({u"Time"_s, u"Made by"_s, u"Characters"_s, u"Where it differs"_s});
    States->setRootIsDecorated(false);
    States->setUniformRowHeights(true);
    States->setAllColumnsShowFocus(true);
    States->setSelectionMode(QAbstractItemView::SingleSelection);
    States->header()->setStretchLastSection(true);
    States->header()->setSectionResizeMode(QHeaderView::Interactive);
    Command1->setDefault(true); // Enter in the list
    // Otherwise Close would take over as the default button whenever it has focus.
    Command2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* column = new QVBoxLayout(this);
    column->addWidget(States, 1);
    column->addLayout(buttons);
    resize(760, 360);

    fill(text);
    connect(Command1, &QPushButton::clicked, this, &UndoHistoryDialog::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    // The slot reads the current item, which the first press of the double-click has already set.
    connect(States, &QTreeWidget::itemDoubleClicked, this, &UndoHistoryDialog::Command1_Click);
}

void UndoHistoryDialog::fill(const TextControl::TextBox& text) {
    const TextControl::TextSnapshot now = text.Snapshot();
    const TextControl::TextBuffer& buffer = text.buffer();
    // One object serves all the states, so pieces they share are compared once and the budget
    // covers the whole list.
    StateDifference difference(now);
    const QLocale locale = Module1::MainForm ? Module1::MainForm->clock().locale() : QLocale();
    const auto& states = m_history.states();
    QList<QTreeWidgetItem*> items;
    for (auto s = states.rbegin(); s != states.rend(); ++s) {
        const TextControl::TextChange change = difference.of(s->text);
        if (change.removed == 0 && change.inserted == 0)
            continue; // the text as it is now
        // The position counts equally in both texts, since all before it is the same, so the
        // current buffer can give its line. Lines count from 0 here and from 1 in the preview.
        const qsizetype line = buffer.lineOf(change.pos);
        // The day too for a state of another day than the newest (a run across midnight).
        const QString time = s->made.toString(
            s->made.date() == states.back().made.date() ? u"HH:mm:ss"_s : u"yyyy-MM-dd HH:mm:ss"_s);
        auto* item = new QTreeWidgetItem(
            QStringList{time, s->madeBy, locale.toString(s->text.size()),
                        DifferencePreview(s->text, now, change, line + 1, buffer.lineStart(line))});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items.push_back(item);
        // Added in the same pass as the item, so that skipped states shift neither list against
        // the other. The copy also keeps the text alive if the history drops that state.
        m_rows.push_back(s->text);
    }
    States->addTopLevelItems(items);
    // The fourth column is left out because it stretches over the remaining width.
    for (int c = 0; c < 3; ++c)
        States->resizeColumnToContents(c);
    if (!items.isEmpty())
        States->setCurrentItem(items.front());
    // The list is empty when there are no states or all equal the current text.
    Command1->setEnabled(!items.isEmpty());
    States->setFocus();
}

void UndoHistoryDialog::Command1_Click() {
    // Without a current item the index is -1, and nothing happens.
    const int row = States->indexOfTopLevelItem(States->currentItem());
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    // Restoring changes the document, which can add to the history and drop its oldest states; the
    // reference passed here is to the dialog's own copy and stays valid.
    m_history.restore(m_rows[size_t(row)]);
    accept();
}

void mnuUndoHistory_Click() {
    using namespace Module1;
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    UndoHistory* history = UndoHistory::of(Documents[a]);
    if (!history)
        return;
    // This must come before the dialog reads the states. A state added here equals the current
    // text, so the list leaves it out.
    history->endTyping(); // the typing up to now is a state of its own
    UndoHistoryDialog dialog(*history, *Documents[a]->Text1, MainForm);
    MainForm->dialogs().showModal(dialog);
}

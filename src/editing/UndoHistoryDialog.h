#pragma once

#include "textbox/TextSnapshot.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;
class UndoHistory;

namespace TextControl {
class TextBox;
}

// Edit > Undo History: the document's earlier states, newest first, each with its time, what
// made it, its size and where it differs from the text now. Up/Down and the mouse choose;
// Enter or Restore puts the chosen state back as one change; Esc closes.
class UndoHistoryDialog : public QDialog {
    Q_OBJECT

public:
    UndoHistoryDialog(UndoHistory& history, const TextControl::TextBox& text, QWidget* parent);

    QTreeWidget* States;
    QPushButton* Command1; // "&Restore"
    QPushButton* Command2; // "Close"

    // The rows' states, top to bottom.
    const std::vector<TextControl::TextSnapshot>& rows() const { return m_rows; }

private:
    void fill(const TextControl::TextBox& text);
    void Command1_Click();

    UndoHistory& m_history;
    std::vector<TextControl::TextSnapshot> m_rows;
};

// Shows the dialog for the active document.
void mnuUndoHistory_Click();

#pragma once

#include <QDialog>

#include <functional>

class ActiveDocumentWatch;
class MatchCount;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Search {
class Pattern;
}

// The Replace dialog: modeless, a window of its own beside the main window, sharing the search
// text and Match Case setting of the Find dialog. It is the quick finder: Enter is Find Next,
// Esc closes it, and it opens with its search text selected. Its options (Whole Word, Regular
// Expression) are kept for the session.
class ReplaceDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReplaceDialog(QWidget* mainWindow);

    // Brought forward again by Edit > Replace: the search text selected, ready to be typed over.
    void activate();

    QLabel* Label1;
    QLineEdit* Text1; // Find What
    QLabel* Label2;
    QLineEdit* Text2; // Replace With
    QCheckBox* Check1; // Match Case
    QCheckBox* Check2; // Whole Word
    QCheckBox* Check3; // Regular Expression
    QCheckBox* Check4; // In Selection: Replace All within the selection
    QPushButton* Command1; // Find Next
    QPushButton* Command5; // Find Previous
    QPushButton* Command2; // Replace
    QPushButton* Command3; // Replace All
    QPushButton* Command4; // Cancel
    QLabel* Label3; // why the regular expression is invalid
    MatchCount* Matches;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Form_Load();
    // Places the controls, grown to what the font needs, and sizes the dialog to hold them.
    void layOut();
    void Text1_Change();
    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void Command1_Click();
    void Command5_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    // The search as the boxes now say it.
    Search::Pattern pattern() const;
    // Names an invalid regular expression at once; nothing is searched until it is mended.
    void searchChanged();
    // In Selection is there only while something is selected.
    void selectionChanged();
    // Runs a search or replace of the buttons; In Selection follows the selection it leaves.
    void runCommand(const std::function<void()>& command);
    // The search can be run: the main window is there and the pattern is valid.
    bool canSearch() const;

    ActiveDocumentWatch* m_document;
    bool m_commandRunning = false;
};

// Edit > Replace: shows the Replace dialog, creating it when it is not open.
void mnuReplace_Click();

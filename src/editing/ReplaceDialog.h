#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Replace dialog: modeless, a window of its own beside the main window, searching as the
// Find dialog does and sharing its search text and Match Case setting.
class ReplaceDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReplaceDialog(QWidget* mainWindow);

    QLabel* Label1;
    QLineEdit* Text1; // Find What
    QLabel* Label2;
    QLineEdit* Text2; // Replace With
    QCheckBox* Check1;
    QPushButton* Command1; // Find Next
    QPushButton* Command2; // Replace
    QPushButton* Command3; // Replace All
    QPushButton* Command4; // Cancel

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Form_Load();
    void Text1_Change();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
};

// Edit > Replace: shows the Replace dialog, creating it when it is not open.
void mnuReplace_Click();

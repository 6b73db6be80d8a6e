#pragma once

#include <QDialog>

class MatchCount;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Find dialog: modeless, a window of its own beside the main window.
class Form3 : public QDialog {
    Q_OBJECT

public:
    explicit Form3(QWidget* mainWindow);

    QLabel* Label1;
    QLineEdit* Text1;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command2;
    MatchCount* Matches;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Form_Load();
    void Text1_Change();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
};

// Edit > Find: shows the Find dialog, creating it when it is not open.
void mnuFind_Click();

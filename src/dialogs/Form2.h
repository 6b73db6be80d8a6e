#pragma once

#include "platform/CommonDialog.h"

#include <QDialog>
#include <QFont>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Platform {
class Dialogs;
}

// The Font dialog: face, size, styles and text colour of one document, with a preview. It
// reads the document's font when it loads and writes it only on OK.
class Form2 : public QDialog {
    Q_OBJECT

public:
    Form2(Platform::Dialogs& dialogs, QWidget* parent);

    // The slot of the document the dialog edits.
    short DocIndex = -1;

    QLabel* Label1;
    QListWidget* List1;
    QLabel* Label2;
    QLineEdit* Text1;
    QListWidget* List2;
    QGroupBox* Frame1;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QCheckBox* Check4;
    QGroupBox* Frame2;
    QLabel* Label3; // the colour swatch
    QLabel* Label4; // the preview
    QPushButton* Command1;
    QPushButton* Command2;
    Platform::CommonDialog CommonDialog1;

    QColor previewColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void layOut();
    void Form_Load();
    void List1_Click();
    void List2_Click();
    void Text1_Change();
    void Label3_Click();
    void Command1_Click();
    void Command2_Click();
    void setPreviewFont(const QFont& f);
    void setPreviewStyle(void (QFont::*set)(bool), bool on);
    // The four styles in their order, each with its box.
    struct Style {
        bool (QFont::*get)() const;
        void (QFont::*set)(bool);
        QCheckBox* (*box)(Form2*);
    };
    static const std::array<Style, 4>& styles();
    void setSwatchColor(const QColor& c);
    void setPreviewColor(const QColor& c);

    // Set once a colour is confirmed in the colour dialog: OK then pins the document to it;
    // otherwise the document's text keeps the colour it follows.
    bool m_colorChosen = false;
};

// Format > Font.
void mnuFont_Click();

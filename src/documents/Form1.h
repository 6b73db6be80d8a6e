#pragma once

#include <QMdiSubWindow>

class QMdiArea;

namespace Platform {
class TextBox;
}

// A document window: one text area filling the window.
class Form1 : public QMdiSubWindow {
    Q_OBJECT

public:
    // Adds the window to `area`, which owns it.
    explicit Form1(QMdiArea* area);

    // The slot number in decimal, set once when the window is created.
    QString Tag;
    Platform::TextBox* Text1;

    short slot() const { return Tag.toShort(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Text1_Change();
    // The close path; sets `cancel` to keep the window open.
    void Form_Unload(bool& cancel);

    bool m_unloaded = false; // the slot is freed once, however often close is asked
};

#pragma once

#include <QLabel>

// A status bar field whose text may be long (a reason naming a folder): it takes the room the
// bar has and shows the text cut short in the middle where it does not fit, rather than making
// the window wider. Its text, what a screen reader reads and the tooltip stay whole.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

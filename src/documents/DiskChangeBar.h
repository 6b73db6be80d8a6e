#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The bar across the top of a document window that tells of a change to its file on disk,
// with the choice to read the file again or to go on with the text as it is. Hidden until told.
class DiskChangeBar : public QFrame {
    Q_OBJECT

public:
    explicit DiskChangeBar(QWidget* parent);

    // Shows the bar with `text`; `canReload` is false when there is no file to read.
    void tell(const QString& text, bool canReload);
    QString text() const;

signals:
    void reloadClicked();
    void ignoreClicked();

private:
    QLabel* m_text;
    QPushButton* m_reload;
    QPushButton* m_ignore;
};

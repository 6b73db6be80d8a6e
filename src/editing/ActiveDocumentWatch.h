#pragma once

#include <QObject>
#include <QPointer>

class Form1;
class QMdiArea;
namespace TextControl {
class TextBox;
}

// Follows the text control of the main window's current document, whichever it is as the user
// switches documents, also while a dialog of its own is the active window.
class ActiveDocumentWatch : public QObject {
    Q_OBJECT

public:
    explicit ActiveDocumentWatch(QObject* parent);

    // The current document's text control, or none.
    TextControl::TextBox* text() const;

signals:
    // Another document is current (or none).
    void documentChanged();
    // The current document's text changed.
    void textChanged();
    // The caret or the selection of the current document moved.
    void selectionChanged();

private:
    void follow();

    QPointer<QMdiArea> m_area;
    QPointer<Form1> m_form;
    QMetaObject::Connection m_change;
    QMetaObject::Connection m_selection;
};

#pragma once

#include "textbox/ViewOptions.h"

#include <QObject>

class QMdiArea;
namespace TextControl {
class TextBox;
}

// The view last chosen for each of its states (word wrap, line numbers, white space, zoom) in the
// document windows of one main window: a new document window starts with it. It lives as long as
// that main window's area, so nothing of it outlasts the program.
class RememberedView : public QObject {
    Q_OBJECT

public:
    // The one of `area`, made on first use and owned by the area.
    static RememberedView& of(QMdiArea* area);

    const TextControl::ViewOptions& options() const { return m_options; }
    // Gives `text` the remembered view, and remembers each state it changes from then on.
    void follow(TextControl::TextBox* text);

private:
    explicit RememberedView(QMdiArea* area);

    TextControl::ViewOptions m_options;
};

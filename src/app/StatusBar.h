#pragma once

#include "textbox/Columns.h"

#include <QPointer>
#include <QStatusBar>

class Form1;
namespace TextControl {
class TextBox;
}
class QLabel;
class QMdiArea;
class QMenuBar;

// The main window's status bar: where the caret of the active document is, how much is
// selected, and how Save encodes the document's file and ends its lines. The fields follow the
// document shown as current in `area`, also while another window (the Find dialog) is active.
//
// Every change it follows only asks for one refresh, made once the current event is done, so a
// keystroke costs one look-up in the control's line index however many signals it raises, and
// the file's encoding is shown after the command that set it has finished. The column counts
// characters (a surrogate pair is one); it is kept between refreshes, so a keystroke counts only
// the characters the caret passed, also on a very long line. Left of them, while the recovery
// journal of any document cannot be written, a field says so with the system's reason. A click on
// the encoding or the line ends opens the menu that changes them.
class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    // Follows the windows of `area` and refreshes after every command of `menu`.
    StatusBar(QMdiArea* area, QMenuBar* menu, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // Shows the fields of the current document.
    void refresh();
    // Follows the caret and the text of `form` (none: nothing is shown).
    void follow(Form1* form);
    // The characters selected in `text`, counted as the column counts them (an emoji is one)
    // and with a CR LF as one.
    qsizetype selectedCharacters(const TextControl::TextBox& text);
    // Shows whether every document's recovery journal is being written.
    void refreshProtection();

    QMdiArea* m_area;
    QMenuBar* m_menuBar;
    QPointer<Form1> m_form;
    TextControl::ColumnCounter m_column; // for m_form's text
    QMetaObject::Connection m_changeConnection;
    QMetaObject::Connection m_selectionConnection;
    bool m_refreshPending = false;
    // The selection last counted, and its count.
    struct SelectionKey {
        const TextControl::TextBox* text = nullptr;
        quint64 revision = 0;
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const SelectionKey&) const = default;
    };
    SelectionKey m_selectionKey;
    qsizetype m_selectedCharacters = 0;
    // Left to right; the selection comes and goes left of the position, which so stays put.
    QLabel* m_protection;
    QLabel* m_selection;
    QLabel* m_position;
    QLabel* m_encoding;
    QLabel* m_lineEnds;
    // How the document is shown, where that differs from the plain view: "Wrap", the zoom.
    QLabel* m_wrap;
    QLabel* m_zoom;
    QMetaObject::Connection m_viewConnection;
};

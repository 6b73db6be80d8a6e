#pragma once

#include <QtGlobal>

class QObject;

namespace TextControl {

// Makes TextBox's text, caret and selection available to assistive technology. Safe to call
// more than once.
void InstallTextBoxAccessibility();

// Tells assistive tools that the caret moved or the selection changed, as Qt's own text
// widgets do: a caret event whenever the caret moves, a selection event whenever the selected
// range changes (also when it becomes empty). Neither carries text: both are cheap enough to
// make on every move, and Qt drops them when no tool listens.
class CaretNotifier {
public:
    void update(QObject* box, qsizetype anchor, qsizetype caret);
    // While held, moves are only noted. The last release tells once of where they ended: the
    // selection where it changed (its event carries the caret), else the caret where it moved
    // and the text did not change (the text's own event says where the change was). A command
    // that sets the caret and the selection in steps is so heard as one change, and a screen
    // reader is not sent to fetch a whole selection at a caret move inside it.
    void hold();
    void release(QObject* box, bool textChanged);

private:
    // Both: each event that applies; One: the selection's, else the caret's; SelectionOnly.
    enum class Tell { Both, One, SelectionOnly };
    void tell(QObject* box, qsizetype anchor, qsizetype caret, Tell what);

    qsizetype m_caret = 0; // as last told
    qsizetype m_selStart = 0;
    qsizetype m_selEnd = 0;
    int m_holds = 0;
    bool m_pending = false; // a move noted while held
    qsizetype m_heldAnchor = 0;
    qsizetype m_heldCaret = 0;
};

} // namespace TextControl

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

private:
    qsizetype m_caret = 0;
    qsizetype m_selStart = 0;
    qsizetype m_selEnd = 0;
};

} // namespace TextControl

// Keys and input methods: what the control does with a key the menu has left to it, and what
// it tells an input method.
#include "textbox/Graphemes.h"
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

namespace TextControl {

using namespace TextBoxLayout;

bool TextBox::event(QEvent* e) {
    // Every key is taken from the shortcuts at first, so that its press is delivered as it is to
    // any text field, where assistive tools listen for it (a shortcut's key never arrives as a
    // key press). keyPressEvent gives it straight back to them: the menu's keys still reach
    // the menu first, whatever keys the menu has.
    if (e->type() == QEvent::ShortcutOverride) {
        e->setAccepted(!m_offeringKey);
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool TextBox::offerToShortcuts(QKeyEvent* e) {
    QWindow* window = this->window()->windowHandle();
    if (!window || m_offeringKey)
        return false;
    // The shortcut may close the window that holds the control.
    const QPointer<TextBox> self(this);
    m_offeringKey = true;
    const bool taken = QWindowSystemInterface::handleShortcutEvent(
        window, e->timestamp(), e->key(), e->modifiers(), e->nativeScanCode(),
        e->nativeVirtualKey(), e->nativeModifiers(), e->text(), e->isAutoRepeat(),
        ushort(e->count()));
    if (self)
        m_offeringKey = false;
    return taken;
}

bool TextBox::focusNextPrevChild(bool) {
    return false;
} // Tab is a character here

void TextBox::moveCaretByKey(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool hasSelection = m_caret != m_anchor;
    const qsizetype line = m_buffer.lineOf(m_caret);
    auto vertical = [&](qsizetype lines) {
        if (m_view.wordWrap) {
            moveCaretByRow(lines, shift);
            return;
        }
        if (m_desiredX < 0)
            m_desiredX = xOf(m_caret);
        const qsizetype target = std::clamp<qsizetype>(line + lines, 0, m_buffer.lineCount() - 1);
        const double keep = m_desiredX;
        setCaret(positionInLine(target, keep), shift);
        m_desiredX = keep;
    };
    switch (e->key()) {
    case Qt::Key_Left:
        m_desiredX = -1;
        if (hasSelection && !shift && !ctrl)
            setCaret(SelStart(), false);
        else
            setCaret(ctrl ? wordStep(m_caret, false) : graphemeStep(m_caret, false), shift);
        break;
    case Qt::Key_Right:
        m_desiredX = -1;
        if (hasSelection && !shift && !ctrl)
            setCaret(SelStart() + SelLength(), false);
        else
            setCaret(ctrl ? wordStep(m_caret, true) : graphemeStep(m_caret, true), shift);
        break;
    case Qt::Key_Up:
        vertical(-1);
        break;
    case Qt::Key_Down:
        vertical(1);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - int(visibleLineCount()));
        vertical(-visibleLineCount());
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(visibleLineCount()));
        vertical(visibleLineCount());
        break;
    case Qt::Key_Home:
        m_desiredX = -1;
        if (!ctrl && m_view.wordWrap)
            setCaret(rowStartPosition(rowOfPosition(m_caret)), shift); // of the visual row
        else
            setCaret(ctrl ? 0 : m_buffer.lineStart(line), shift);
        break;
    case Qt::Key_End:
        m_desiredX = -1;
        if (!ctrl && m_view.wordWrap) {
            // The end of the visual row; on a row that continues below, before its last
            // character, since the row's end is where the next row starts.
            const RowPos r = rowOfPosition(m_caret);
            const LineRows& rows = rowsOf(r.line, r.row + 1);
            const bool last = rows.complete() && r.row == rows.known() - 1;
            setCaret(
                last ? m_buffer.lineContentEnd(line)
                     : characterStopAtOrBefore(m_buffer.lineStart(line) + rows.rowEnd(r.row) - 1),
                shift);
        } else {
            setCaret(ctrl ? length() : m_buffer.lineContentEnd(line), shift);
        }
        break;
    default:
        break;
    }
}

void TextBox::keyPressEvent(QKeyEvent* e) {
    if (offerToShortcuts(e)) {
        e->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (alt)
            break;
        moveCaretByKey(e);
        e->accept();
        return;
    case Qt::Key_Backspace:
        if (alt)
            break;
        if (m_caret != m_anchor) {
            replace(SelStart(), SelLength(), QString(), EditKind::Typed);
        } else if (m_caret > 0) {
            qsizetype from = ctrl ? wordStep(m_caret, false) : graphemeStep(m_caret, false);
            if (!ctrl && m_caret - from > 1 &&
                m_buffer.lineStart(m_buffer.lineOf(m_caret)) < m_caret) {
                // A line break goes as one; of a character, what Backspace takes back.
                const QString cluster = m_buffer.mid(from, m_caret - from);
                from = m_caret - Graphemes::backspaceLength(cluster);
            }
            replace(from, m_caret - from, QString(), EditKind::Typed);
        }
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl || alt)
            break;
        replace(SelStart(), SelLength(), QStringLiteral("\r\n"), EditKind::Typed);
        e->accept();
        return;
    case Qt::Key_Tab:
        if (ctrl || alt)
            break;
        replace(SelStart(), SelLength(), QStringLiteral("\t"), EditKind::Typed);
        e->accept();
        return;
    default:
        break;
    }
    // Plain typing only. Everything with Ctrl or Alt, Delete and the function keys belongs to
    // the menu and is left to it.
    const QString t = e->text();
    const bool printable = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
        return c.isPrint() || c.isSurrogate() || c.unicode() == 0x200C || c.unicode() == 0x200D;
    });
    if (printable && !(ctrl && !alt) && !(alt && !ctrl) && e->key() != Qt::Key_Delete) {
        replace(SelStart(), SelLength(), t, EditKind::Typed);
        e->accept();
        return;
    }
    e->ignore();
}

void TextBox::inputMethodEvent(QInputMethodEvent* e) {
    const QString commit = e->commitString();
    if (!commit.isEmpty() || e->replacementLength() > 0) {
        qsizetype from = SelStart(), n = SelLength();
        if (e->replacementLength() > 0 && n == 0) {
            from = std::clamp<qsizetype>(m_caret + e->replacementStart(), 0, length());
            n = std::min<qsizetype>(e->replacementLength(), length() - from);
        }
        replace(from, n, commit, EditKind::Typed);
    }
    m_preedit = e->preeditString();
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp(a.start, 0, int(m_preedit.size()));
    viewport()->update();
    e->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is the caret's line, or a window of it for a long line.
    const qsizetype line = m_buffer.lineOf(m_caret);
    const qsizetype base = std::max(m_buffer.lineStart(line), m_caret - WordWindow);
    const qsizetype end = std::min(m_buffer.lineContentEnd(line), m_caret + WordWindow);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect().toAlignedRect();
    case Qt::ImFont:
        return m_metrics->font();
    case Qt::ImCursorPosition:
        return int(std::clamp(m_caret, base, end) - base);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, base, end) - base);
    case Qt::ImSurroundingText:
        return m_buffer.mid(base, end - base);
    case Qt::ImCurrentSelection:
        return SelLength() <= WordWindow * 4 ? SelText() : QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace TextControl

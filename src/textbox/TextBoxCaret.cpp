// The caret and the selection: their assignment, steps by character and by word, the mouse
// that places and drags them, and the blinking caret while the control has the focus.
#include "textbox/Graphemes.h"
#include "textbox/PrimarySelection.h"
#include "textbox/TextBox.h"
#include "textbox/TextBoxRuns.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace TextControl {

using namespace TextBoxLayout;

// The anchor is the fixed end and the caret the moving one, in either order. Anchor 9 with caret 4
// gives start 4 and length 5.
qsizetype TextBox::SelStart() const {
    return std::min(m_anchor, m_caret);
}

qsizetype TextBox::SelLength() const {
    return std::abs(m_caret - m_anchor);
}

void TextBox::SetSelStart(qsizetype start) {
    // A negative value means no remembered column, so the next vertical move measures the caret's
    // x afresh.
    m_desiredX = -1;
    setCaret(snap(std::clamp<qsizetype>(start, 0, length()), false), false);
}

void TextBox::SetSelLength(qsizetype n) {
    const qsizetype start = SelStart();
    // The end is held inside the text and moved outward from a split pair, so the pair is selected
    // whole. With 10 characters, start 8 and length 5 end at 10; a negative length selects
    // nothing.
    const qsizetype end =
        snap(std::clamp<qsizetype>(start + std::max<qsizetype>(n, 0), start, length()), true);
    // The anchor takes the lower end whatever the earlier direction, so a backward selection turns
    // into a forward one.
    m_anchor = start;
    m_caret = end;
    m_desiredX = -1;
    ensureCaretVisible();
    viewport()->update();
    noteSelection();
}

// Keeps a position from splitting a surrogate pair. With the pair at 3 and 4, position 4 becomes 5
// forward or 3 backward. Longer grapheme clusters are not considered here.
qsizetype TextBox::snap(qsizetype pos, bool forward) const {
    if (pos > 0 && pos < length() && m_buffer.at(pos).isLowSurrogate() &&
        m_buffer.at(pos - 1).isHighSurrogate())
        return forward ? pos + 1 : pos - 1;
    return pos;
}

// Steps by cluster within a line and crosses a line break in one move. In "ab\r\ncd", forward from
// 2 gives 4 and backward from 4 gives 2. At either end of the text the position comes back
// unchanged.
qsizetype TextBox::graphemeStep(qsizetype pos, bool forward) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    if (forward) {
        if (pos >= contentEnd)
            return line + 1 < m_buffer.lineCount() ? m_buffer.lineEnd(line) : pos;
    } else {
        if (pos > contentEnd)
            return contentEnd; // from between CR and LF
        if (pos == start)
            return line > 0 ? m_buffer.lineContentEnd(line - 1) : pos;
    }
    return forward ? Graphemes::next(m_buffer, start, contentEnd, pos)
                   : Graphemes::previous(m_buffer, start, contentEnd, pos);
}

// The End key uses this on a wrapped row, where the index before the row's end may fall inside a
// cluster.
qsizetype TextBox::characterStopAtOrBefore(qsizetype pos) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    if (pos > contentEnd)
        return pos; // inside a line break: no character there
    return Graphemes::stopAtOrBefore(m_buffer, m_buffer.lineStart(line), contentEnd, pos);
}

qsizetype TextBox::wordStep(qsizetype pos, bool forward) const {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    // Line breaks are left to graphemeStep, so the word search below stays within one line.
    if (forward && pos >= contentEnd)
        return graphemeStep(pos, true);
    if (!forward && (pos <= start || pos > contentEnd))
        return graphemeStep(pos, false);
    // Only a window around the position is copied, which bounds the work on a very long line.
    // Finder positions are relative to this start.
    const qsizetype from = std::max(start, pos - WordWindow);
    const qsizetype to = std::min(contentEnd, pos + WordWindow);
    const QString s = m_buffer.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
    f.setPosition(pos - from);
    // Stop at the start of a word, as desktop text areas do.
    for (;;) {
        const qsizetype b = forward ? f.toNextBoundary() : f.toPreviousBoundary();
        if (b < 0)
            return forward ? to : from;
        // In "one two", forward from 0 passes the boundary at 3, where a word ends, and stops at
        // 4. A window edge also counts as a stop, even inside a word.
        if (b == 0 || b == s.size() || (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            return from + b;
    }
}

void TextBox::selectWordAt(qsizetype pos) {
    const qsizetype line = m_buffer.lineOf(pos);
    const qsizetype start = m_buffer.lineStart(line);
    const qsizetype contentEnd = m_buffer.lineContentEnd(line);
    const qsizetype from = std::max(start, pos - WordWindow);
    const qsizetype to = std::min(contentEnd, pos + WordWindow);
    const QString s = m_buffer.mid(from, to - from);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, s);
    // A position between CR and LF lies past the copied text, so it is limited to the text's
    // length.
    f.setPosition(std::min(pos - from, s.size()));
    qsizetype a = f.isAtBoundary() ? f.position() : f.toPreviousBoundary();
    // The backward search may have moved the finder, so it is put back before the forward one.
    f.setPosition(std::min(pos - from, s.size()));
    qsizetype b = f.toNextBoundary();
    // The finder gives -1 when it has no boundary that way, and the window's edge then serves. At
    // the end of a line both ends meet and the selection is empty.
    if (a < 0)
        a = 0;
    if (b < 0)
        b = s.size();
    m_anchor = from + a;
    m_caret = from + b;
    viewport()->update();
    noteSelection();
}

// Neither clamps nor snaps, so callers must pass a valid position. The remembered column is left
// alone, since vertical moves set it again themselves.
void TextBox::setCaret(qsizetype pos, bool keepAnchor) {
    m_caret = pos;
    if (!keepAnchor)
        m_anchor = pos;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    // Comes after both ends are set, so listeners see the finished selection.
    noteSelection();
}

void TextBox::noteSelection() {
    if (m_anchor == m_notedAnchor && m_caret == m_notedCaret)
        return;
    // Recorded before anyone is told, so a listener that sets the same selection again stops at
    // the check above.
    m_notedAnchor = m_anchor;
    m_notedCaret = m_caret;
    m_caretNotifier.update(this, m_anchor, m_caret);
    // As on X11, what is selected is offered to other programs; an empty selection leaves the
    // last offer standing.
    if (m_caret != m_anchor)
        OfferPrimarySelection(m_buffer.snapshot(), SelStart(), SelLength());
    // Also raised for a plain caret move with nothing selected, because the check compares both
    // ends, not the selected range.
    emit selectionChanged();
}

void TextBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        setFocus(Qt::MouseFocusReason);
        // The caret stays where it is; the receiver of the signal gets the position under the
        // pointer.
        emit primaryPasteRequested(positionAt(e->position()));
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_desiredX = -1;
    // Qt delivers the third press as an ordinary one, so it is recognised by its time and distance
    // from the double click. Validity is tested first because an invalid timer has no meaningful
    // elapsed time.
    const bool tripleClick =
        m_doubleClickTime.isValid() &&
        m_doubleClickTime.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (e->position().toPoint() - m_doubleClickPoint).manhattanLength() <=
            QGuiApplication::styleHints()->startDragDistance();
    // Used up by any left press, so a fourth quick click places the caret again.
    m_doubleClickTime.invalidate();
    if (tripleClick) {
        selectLineAt(positionAt(e->position()));
        return;
    }
    setCaret(positionAt(e->position()), e->modifiers() & Qt::ShiftModifier);
    // Not reached after a triple click, so moving the mouse then leaves the selected line as it
    // is.
    m_selecting = true;
    m_lastDragPoint = e->position().toPoint();
}

void TextBox::mouseMoveEvent(QMouseEvent* e) {
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    m_lastDragPoint = e->position().toPoint();
    autoScrollTo(m_lastDragPoint);
    // A pointer resting outside sends no more move events, so a 50 ms timer repeats the scroll. It
    // is not restarted while active, or steady movement would keep postponing it.
    if (viewport()->rect().contains(m_lastDragPoint))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
}

void TextBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        m_selecting = false;
        m_autoScroll.stop();
    }
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    selectWordAt(positionAt(e->position()));
    m_doubleClickTime.start();
    // Time and place are kept for the next press, which may complete a triple click.
    m_doubleClickPoint = e->position().toPoint();
}

void TextBox::selectLineAt(qsizetype pos) {
    // The whole line with its break, as a triple click selects it in desktop text areas.
    const qsizetype line = m_buffer.lineOf(pos);
    m_anchor = m_buffer.lineStart(line);
    // The caret lands after the break, at the start of the next line if there is one, and the view
    // is not scrolled to it.
    m_caret = m_buffer.lineEnd(line);
    m_desiredX = -1;
    viewport()->update();
    noteSelection();
}

void TextBox::contextMenuEvent(QContextMenuEvent* e) {
    // Accepting keeps the event from going on to the parent widget.
    e->accept();
}

void TextBox::restartBlink() {
    m_caretOn = true;
    // The flash time covers a full on and off cycle, so 1000 ms toggles every 500. At zero no
    // timer runs and the caret stays shown.
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && period > 0)
        m_blink.start(period, this);
    else
        m_blink.stop();
}

void TextBox::focusInEvent(QFocusEvent* e) {
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TextBox::focusOutEvent(QFocusEvent* e) {
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void TextBox::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (e->timerId() == m_autoScroll.timerId()) {
        // Replays the last drag point, so scrolling goes on while the mouse is still.
        autoScrollTo(m_lastDragPoint);
    } else if (e->timerId() == m_refine.timerId()) {
        refineRows();
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

} // namespace TextControl

/*
 * Exposes a text box to assistive technology and reports its caret moves. Qt asks the factory for
 * an accessible object, which passes queries and edits on to the widget it wraps and keeps no copy
 * of text or selection. In the other direction, a notifier owned by the box compares the anchor
 * and caret with those last told and posts events for the differences. The factory has to be
 * installed before Qt can use it, and holds on the notifier have to be paired with releases.
 */
#include "textbox/TextBoxAccessible.h"

#include "textbox/TextBox.h"
#include "textbox/TextSegments.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace TextControl {
namespace {

// Positions are UTF-16 offsets into the buffer, narrowed to int because Qt's interfaces use int.
class TextBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit TextBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The unchecked cast relies on the factory, which builds this object only for the TextBox
    // class name.
    TextBox* box() const { return static_cast<TextBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Each interface is a separate base with its own address, so the pointer must be cast to
        // exactly that base before it becomes a void pointer.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // An empty selection or an index other than 0 leaves both results at 0, in step with
        // selectionCount.
        if (index == 0 && box()->SelLength() > 0) {
            *start = int(box()->SelStart());
            *end = int(box()->SelStart() + box()->SelLength());
        }
    }
    int selectionCount() const override { return box()->SelLength() > 0 ? 1 : 0; }
    // There is one selection: adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Positions outside the text are refused, changing nothing, as Qt's own text widgets do.
    bool inText(int offset) const { return offset >= 0 && offset <= characterCount(); }
    // SetSelStart collapses the selection, so passing the caret's own position drops the range and
    // leaves the caret in place.
    void removeSelection(int) override { box()->SetSelStart(box()->caretPosition()); }
    void setSelection(int, int start, int end) override {
        if (end == -1)
            end = characterCount();
        if (!inText(start) || !inText(end))
            return;
        // The start must go first, because setting it collapses the selection that the length then
        // extends. A call with 8 and 3 selects from 3 with length 5, so the caret ends at 8 and
        // the direction is not kept.
        box()->SetSelStart(std::min(start, end));
        box()->SetSelLength(std::abs(end - start));
    }
    int cursorPosition() const override { return int(box()->caretPosition()); }
    void setCursorPosition(int position) override {
        if (inText(position))
            box()->SetSelStart(position);
    }
    QString text(int start, int end) const override {
        if (end == -1)
            end = characterCount();
        // Clamping comes before the length is worked out: -3 to 4 reads four characters from 0,
        // not seven. A reversed range gives length 0.
        start = std::clamp(start, 0, characterCount());
        return box()->buffer().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(box()->length()); }
    QRect characterRect(int offset) const override {
        // The position after the last character is a valid caret place but has no character, so it
        // gets an empty rectangle.
        if (offset < 0 || offset >= characterCount())
            return QRect();
        const QRect area = box()->characterRect(offset).toAlignedRect();
        return QRect(box()->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPointF at = box()->viewport()->mapFromGlobal(QPointF(point));
        // A point outside the visible area belongs to no character, even where the text continues
        // beyond the edge.
        if (!box()->viewport()->rect().contains(at.toPoint()))
            return -1;
        return int(box()->characterAt(at));
    }
    void scrollToSubstring(int start, int end) override {
        if (!inText(start) || !inText(end) || end < start)
            return;
        // The range comes into view through the caret, which both setters scroll to, so it is also
        // left selected.
        box()->SetSelStart(start);
        box()->SetSelLength(end - start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = int(box()->length());
        // The whole text counts as one run without attributes, so the answer is the same for any
        // offset.
        Q_UNUSED(offset);
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return answer(segmentAt(box()->buffer(), type, offset), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return answer(segmentBefore(box()->buffer(), type, offset), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return answer(segmentAfter(box()->buffer(), type, offset), start, end);
    }

    // QAccessibleEditableTextInterface: edits as the user's own, raising Change.
    void deleteText(int start, int end) override { edit(start, end, QString()); }
    void insertText(int offset, const QString& text) override { edit(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { edit(start, end, text); }

private:
    QString answer(TextSegment s, int* start, int* end) const {
        *start = int(s.start);
        *end = int(s.end);
        // The range is written out even for a null segment; only the string then stays null.
        return s.isNull() ? QString() : box()->buffer().mid(s.start, s.end - s.start);
    }
    void edit(int start, int end, const QString& text) {
        if (end == -1)
            end = characterCount();
        // Only the end may be -1. In a text of 10, deleting 4 to -1 removes six characters, while
        // inserting at -1 is refused because the start stays negative.
        if (start < 0 || end < start || end > characterCount() || (start == end && text.isEmpty()))
            return; // nothing to change: the caret stays too
        box()->replaceRange(start, end - start, text);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Returning null lets Qt go on to other factories. The object made here passes to Qt, which
    // manages its lifetime.
    if (className == QLatin1String("TextControl::TextBox") && object && object->isWidgetType())
        return new TextBoxAccessible(static_cast<TextBox*>(object));
    return nullptr;
}

} // namespace

void InstallTextBoxAccessibility() {
    // A local static is initialised once, even with concurrent callers, so repeated calls do not
    // register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void CaretNotifier::update(QObject* box, qsizetype anchor, qsizetype caret) {
    if (m_holds > 0) {
        // Later moves overwrite earlier ones, so only the final position survives the hold.
        m_pending = true;
        m_heldAnchor = anchor;
        m_heldCaret = caret;
        return;
    }
    tell(box, anchor, caret, Tell::Both);
}

void CaretNotifier::hold() {
    // Only the outermost hold clears the note; a nested one must keep a move already noted.
    if (m_holds++ == 0)
        m_pending = false;
}

void CaretNotifier::release(QObject* box, bool textChanged) {
    // The order of the tests matters: an unmatched release returns before the count can go
    // negative, and an inner release lowers it without telling.
    if (m_holds <= 0 || --m_holds > 0 || !m_pending)
        return;
    m_pending = false;
    tell(box, m_heldAnchor, m_heldCaret, textChanged ? Tell::SelectionOnly : Tell::One);
}

void CaretNotifier::tell(QObject* box, qsizetype anchor, qsizetype caret, Tell what) {
    const qsizetype selStart = std::min(anchor, caret), selEnd = std::max(anchor, caret);
    // Two empty ranges count as equal wherever they lie: moving from 5 to 9 is no selection
    // change, but collapsing 3 to 7 onto 7 is one.
    const bool selectionChanged = (selStart != selEnd || m_selStart != m_selEnd) &&
                                  (selStart != m_selStart || selEnd != m_selEnd);
    const bool caretMoved = caret != m_caret;
    // Stored even when no event follows, so the next comparison starts from the actual position.
    m_caret = caret;
    m_selStart = selStart;
    m_selEnd = selEnd;
    if (selectionChanged) {
        QAccessibleTextSelectionEvent ev(box, int(selStart), int(selEnd));
        ev.setCursorPosition(int(caret));
        QAccessible::updateAccessibility(&ev);
    }
    const bool caretEvent = what == Tell::Both || (what == Tell::One && !selectionChanged);
    if (caretMoved && caretEvent) {
        QAccessibleTextCursorEvent ev(box, int(caret));
        QAccessible::updateAccessibility(&ev);
    }
}

} // namespace TextControl

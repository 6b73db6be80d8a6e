/*
 * Answers assistive technology's questions about a TextBox through Qt's accessibility interfaces.
 * A factory registered with Qt builds an adapter for a widget of that class, and the adapter
 * passes requests on to the widget, holding no text, caret or selection of its own. Qt gives
 * ranges as a start and an end, while the widget takes a start and then a length, so most of the
 * work is converting between the two and between viewport and screen coordinates.
 */
#include "platform/TextBoxAccessible.h"

#include "platform/TextBox.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace Platform {
namespace {

class TextBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    TextBox* box() const { return static_cast<TextBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // With several base classes the text interface lies at its own address within the object.
        // The cast adjusts the pointer before it becomes void*, where that can no longer be done.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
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
        // Index 0 is the one selection there can be, in step with selectionCount(); other indexes
        // and an empty selection give 0, 0.
        if (index == 0 && box()->SelLength() > 0) {
            *start = int(box()->SelStart());
            *end = int(box()->SelStart() + box()->SelLength());
        }
    }
    int selectionCount() const override { return box()->SelLength() > 0 ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { box()->SetSelStart(box()->caretPosition()); }
    void setSelection(int, int start, int end) override {
        // The ends may come in either order: 9 and 4 select 5 characters from 4.
        box()->SetSelStart(std::min(start, end));
        box()->SetSelLength(std::abs(end - start));
    }
    int cursorPosition() const override { return int(box()->caretPosition()); }
    void setCursorPosition(int position) override { box()->SetSelStart(position); }
    QString text(int start, int end) const override {
        return box()->buffer().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(box()->length()); }
    QRect characterRect(int offset) const override {
        const QRectF r = box()->positionRect(offset);
        const QRectF next = box()->positionRect(offset + 1);
        // The width is the distance to the next position when that lies further right on the same
        // row. At a row's end, or where the next position lies to the left, it is 1, so the
        // rectangle is not empty or negative.
        const double w = next.y() == r.y() && next.x() > r.x() ? next.x() - r.x() : 1.0;
        const QRect area = QRectF(r.x(), r.y(), w, r.height()).toAlignedRect();
        return QRect(box()->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return int(box()->positionAt(box()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override {
        box()->SetSelStart(start);
        box()->SetSelLength(end - start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = int(box()->length());
        Q_UNUSED(offset);
        return QString();
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Qt tries an object's own class name and then those of its base classes, so a subclass of
    // TextBox is matched too.
    if (className == QLatin1String("Platform::TextBox") && object && object->isWidgetType())
        return new TextBoxAccessible(static_cast<TextBox*>(object));
    return nullptr;
}

} // namespace

void InstallTextBoxAccessibility() {
    // The initialiser of a static local runs once, so later calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Platform

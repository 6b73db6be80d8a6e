/*
 * Supplies Qt with accessible interfaces for two kinds of widget: those marked as notices and MDI
 * sub-windows. Both public functions register one shared factory, which Qt consults when it first
 * needs an interface for an object; a null answer leaves the widget to Qt's defaults. Qt caches
 * what the factory returns, so a mark has to be in place before the interface is made, or the
 * cached one dropped.
 */
#include "platform/WidgetAccessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace Platform {
namespace {

constexpr char NoticeProperty[] = "quilletNotice";

class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}

    // An accessible name set on the widget wins over a label's own text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt's own answer for a sub-window, with `active` added: set while it is its area's active
// window and the area's window is the active one.
class SubWindowAccessible final : public QAccessibleWidget {
public:
    explicit SubWindowAccessible(QMdiSubWindow* w) : QAccessibleWidget(w, QAccessible::Window) {}

    QMdiSubWindow* subWindow() const { return static_cast<QMdiSubWindow*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // Qt's modified marker is cut from the title: "Notes[*]" is read as "Notes".
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return subWindow()->windowTitle().remove(QLatin1String("[*]"));
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        QMdiSubWindow* w = subWindow();
        QWidget* focus = QApplication::focusWidget();
        // Focus on a widget inside counts as the sub-window's own.
        s.focused = focus && (focus == w || w->isAncestorOf(focus));
        s.active = w->mdiArea() && w->mdiArea()->activeSubWindow() == w && w->isActiveWindow();
        s.movable = !w->isMaximized();
        s.sizeable = !w->isMaximized();
        return s;
    }

    // Only the window's widget, as Qt gives it: not the title bar's buttons nor its size grip.
    int childCount() const override { return subWindow()->widget() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QWidget* inner = subWindow()->widget();
        return index == 0 && inner ? QAccessible::queryAccessibleInterface(inner) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares objects, not interfaces. Without the null check, a child with no object would
        // match an empty sub-window and give 0 although childCount() is 0.
        return child && child->object() && child->object() == subWindow()->widget() ? 0 : -1;
    }
};

// Qt asks with the object's own class name first, then with each base class's, so classes derived
// from QMdiSubWindow are matched too. The mark is tested whatever the name, and so takes
// precedence.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (w->property(NoticeProperty).toBool())
        return new NoticeAccessible(w);
    if (className == QLatin1String("QMdiSubWindow"))
        return new SubWindowAccessible(static_cast<QMdiSubWindow*>(w));
    return nullptr;
}

void installFactory() {
    // The static's initializer runs once, however often and from whichever entry point this is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void MarkAsNotice(QWidget* widget) {
    installFactory();
    // Set before the query below, which may itself create the interface: that one then already has
    // the Notification role and is kept.
    widget->setProperty(NoticeProperty, true);
    // An answer made before (for a change of its text) would stay in Qt's cache.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && made->role() != QAccessible::Notification)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void InstallSubWindowAccessibility() {
    installFactory();
}

} // namespace Platform

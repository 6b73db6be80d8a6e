#include "app/MenuAccessKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>

#include <algorithm>
#include <vector>

namespace {

class SharedAccessKeys final : public QObject {
public:
    explicit SharedAccessKeys(QMenuBar* bar) : QObject(bar), m_bar(bar) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != m_bar)
            return false;
        if (e->type() == QEvent::Shortcut) {
            const QKeySequence key = static_cast<QShortcutEvent*>(e)->key();
            return key.count() == 1 && open(menusWith(key[0].key()), /*again=*/false);
        }
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier))
                return false;
            if (k->text().size() != 1)
                return false;
            return open(menusWith(Qt::Key(k->text().at(0).toUpper().unicode())), true);
        }
        return false;
    }

private:
    // The menus of the bar whose access key is `key`, in the bar's order.
    std::vector<QAction*> menusWith(Qt::Key key) const {
        std::vector<QAction*> found;
        for (QAction* a : m_bar->actions()) {
            if (!a->menu() || !a->isVisible() || !a->isEnabled())
                continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            if (mnemonic.count() == 1 && mnemonic[0].key() == key)
                found.push_back(a);
        }
        return found;
    }

    // Opens the first of `menus`, or with `again` the one after the menu open now.
    bool open(const std::vector<QAction*>& menus, bool again) {
        if (menus.size() < 2)
            return false;
        QAction* target = menus.front();
        QAction* current = m_bar->activeAction();
        const bool currentOpen = current && current->menu() && current->menu()->isVisible();
        if (again && currentOpen) {
            const auto it = std::find(menus.begin(), menus.end(), current);
            if (it == menus.end())
                return false; // another menu is open: Qt's handling
            if (it + 1 != menus.end())
                target = *(it + 1);
        }
        m_bar->setActiveAction(target);
        // As when Qt opens a menu from the keyboard: its first command is highlighted.
        QMenu* menu = target->menu();
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
                menu->setActiveAction(a);
                break;
            }
        }
        return true;
    }

    QMenuBar* m_bar;
};

} // namespace

void KeepSharedAccessKeysInOrder(QMenuBar* bar) {
    bar->installEventFilter(new SharedAccessKeys(bar));
}

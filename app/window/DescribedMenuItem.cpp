/*
 * Gives Qt an accessibility factory that answers for actions standing in a menu and returns null
 * for everything else, which leaves those to Qt. Each answer wraps one action and its menu, and
 * reads caption, state and place from them at every query instead of keeping copies. A press from
 * a screen reader goes through the action's own trigger, so it runs the same handlers as a click.
 */
#include "app/window/DescribedMenuItem.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace fm {

namespace {

// The caption as read: "&Door" is "Door", and "&&" an ampersand.
QString withoutMnemonic(QString text) {
    // The search resumes one past the removed character, so the second of a pair survives: "A&&B"
    // loses the ampersand at 1, and the search goes on from 2 in "A&B".
    for (qsizetype i = text.indexOf('&'); i >= 0; i = text.indexOf('&', i + 1)) {
        text.remove(i, 1);
    }
    return text;
}

// An item of a menu as Qt's own accessible menu item shows it, with the item's tooltip as its
// description.
class DescribedMenuItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DescribedMenuItem(QAction* action, QMenu* menu) : action_(action), menu_(menu) {}

    // Both pointers turn null when their object is destroyed, and the methods that read the item
    // or its menu dereference them unchecked, so this must hold before those are called.
    bool isValid() const override { return action_ && menu_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return menu_->windowHandle(); }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return withoutMnemonic(action_->text());
            case QAccessible::Description:
                return description();
            case QAccessible::Accelerator:
                return action_->shortcut().toString();
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        // actionGeometry counts from the menu's corner, a screen reader from the screen's: an item
        // at (0, 20) in a menu at (300, 400) lies at (300, 420).
        return menu_->actionGeometry(action_).translated(menu_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !menu_->isVisible() || !action_->isVisible();
        state.focused = menu_->activeAction() == action_;
        state.hotTracked = menu_->style()->styleHint(QStyle::SH_Menu_MouseTracking) != 0;
        state.disabled = action_->isSeparator() || !action_->isEnabled();
        state.checkable = action_->isCheckable();
        state.checked = action_->isChecked();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast moves the pointer to the second base's part of the object; a plain `this`
        // turned into void* would not point there.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        return action_->isSeparator() ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && action_->isEnabled()) {
            action_->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // An action's tooltip is its text unless one was set: that says nothing more.
    QString description() const {
        // Compared with the name once its mnemonic is gone: an item "Max" with no tooltip set
        // gives "Max" for both, hence an empty description.
        const QString toolTip = action_->toolTip();
        return toolTip == text(QAccessible::Name) ? QString() : toolTip;
    }

    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
};

QMenu* menuOf(QAction* action) {
    for (QObject* object : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object)) {
            return menu;
        }
    }
    return nullptr;
}

// An item that opens a menu of its own is left to Qt, which shows that menu as its child.
QAccessibleInterface* describedMenuItem(const QString& className, QObject* object) {
    // Qt asks with each class name up the inheritance chain, so an object of a QAction subclass is
    // met here too, when the turn comes to "QAction".
    auto* action = className == "QAction" ? qobject_cast<QAction*>(object) : nullptr;
    QMenu* menu = action && !action->menu<QMenu*>() ? menuOf(action) : nullptr;
    return menu ? new DescribedMenuItem(action, menu) : nullptr;
}

}  // namespace

void describeMenuItemsByTheirTooltips() {
    static const bool installed = [] {
        QAccessible::installFactory(describedMenuItem);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace fm

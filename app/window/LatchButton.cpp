/*
 * Draws a button as down and reports it as checked from one flag, without making the button
 * checkable. setLatched changes the flag, asks for a repaint and tells assistive tools; the style
 * option and the accessible state both read the flag afterwards. The first button constructed
 * installs the factory through which Qt finds that accessible state.
 */
#include "app/window/LatchButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyleOptionButton>

namespace fm {

namespace {

// The button as a screen reader meets it: a push button, pressed through its action as any
// other, whose checked state says whether it is latched.
class LatchButtonAccessible final : public QAccessibleWidget {
public:
    explicit LatchButtonAccessible(LatchButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->latched();
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
        } else if (button()->isEnabled()) {
            // This returns before the click is emitted, which follows on a timer, so a handler
            // that opens a modal box does not hold up the screen reader's call.
            button()->animateClick();
        }
    }

private:
    LatchButton* button() const { return static_cast<LatchButton*>(widget()); }
};

QAccessibleInterface* accessibleLatchButton(const QString&, QObject* object) {
    auto* button = qobject_cast<LatchButton*>(object);
    return button ? new LatchButtonAccessible(button) : nullptr;
}

}  // namespace

LatchButton::LatchButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    [[maybe_unused]] static const bool factoryInstalled =
        (QAccessible::installFactory(accessibleLatchButton), true);
}

void LatchButton::setLatched(bool latched) {
    if (latched == latched_) {
        return;
    }
    latched_ = latched;
    update();
    QAccessible::State changed;
    // The event names which state changed, not its new value, so the bit is set on unlatching too;
    // the value itself comes from state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void LatchButton::initStyleOption(QStyleOptionButton* option) const {
    QPushButton::initStyleOption(option);
    if (latched_) {
        option->state |= QStyle::State_On;
    }
}

}  // namespace fm

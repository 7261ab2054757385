#pragma once

#include <QPushButton>

namespace fm {

// A push button that stays down while what it stands for plays, as a car radio's buttons do: it
// is drawn checked while it is latched, and a screen reader meets a push button whose checked
// state is the latch. Only the window latches it: a click leaves it as it stands, for what it
// shows is the panel's state, which the click may fail to change.
class LatchButton final : public QPushButton {
    Q_OBJECT
public:
    LatchButton(const QString& caption, QWidget* parent);

    void setLatched(bool latched);
    bool latched() const { return latched_; }

protected:
    // A checkable QPushButton would be drawn so, but be a check box to a screen reader.
    void initStyleOption(QStyleOptionButton* option) const override;

private:
    bool latched_ = false;
};

}  // namespace fm

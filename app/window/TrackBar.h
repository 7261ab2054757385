#pragma once

#include <QSlider>

namespace fm {

// A slider that reports a change for every scroll action of the user (arrow keys, Page Up and
// Down, a click on the groove, the wheel, the end of a drag), even one that leaves the position
// as it was, and for a position set from code only when it moves.
class TrackBar final : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent = nullptr);

signals:
    void changed();

private:
    void reportUnmovedAction();
};

}  // namespace fm

#include "app/window/TrackBar.h"

namespace fm {

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QSlider::valueChanged, this, &TrackBar::changed);
    connect(this, &QSlider::actionTriggered, this, &TrackBar::reportUnmovedAction);
    connect(this, &QSlider::sliderReleased, this, &TrackBar::changed);
}

void TrackBar::reportUnmovedAction() {
    // An action that moves the thumb reaches valueChanged right after this; one that cannot
    // (an arrow key at the end of the range) would otherwise go unreported.
    if (sliderPosition() == value()) {
        emit changed();
    }
}

}  // namespace fm

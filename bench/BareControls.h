#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace fm::bench {

// The floor that the panel's start-up is measured against, in process and as a process: the
// panel's fourteen controls on a plain window, and nothing else.
inline void addBareControls(QWidget& window) {
    for (int i = 0; i < 11; ++i) {
        (new QPushButton(QString::number(i), &window))->setGeometry(24 * i, 0, 25, 25);
    }
    (new QLabel("Label1", &window))->move(8, 32);
    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setGeometry(0, 48, 521, 33);
    slider->setRange(1, 255);
    slider->setTickPosition(QSlider::TicksBelow);
    (new QLabel("    99 MHz   100 MHz  101 MHz  102 MHz   103 MHz  104 MHz   105 MHz  106 MHz  "
                "107 MHz   108 MHz",
                &window))
        ->move(8, 80);
}

}  // namespace fm::bench

// The floor of the start-up benchmark: a bare Qt window with the panel's fourteen controls and
// nothing else, no port, no preset file, no bus.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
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
    window.setGeometry(249, 139, 537, 132);
    window.show();
    return QApplication::exec();
}

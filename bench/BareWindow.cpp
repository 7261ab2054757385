// The floor of the start-up benchmark as a process: a bare Qt window with the panel's fourteen
// controls and nothing else, no port, no preset file, no bus.
#include <QApplication>
#include <QWidget>

#include "bench/BareControls.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
    fm::bench::addBareControls(window);
    window.setGeometry(249, 139, 537, 132);
    window.show();
    return QApplication::exec();
}

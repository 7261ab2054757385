#include <QApplication>
#include <QIcon>

#include <cstdlib>

#include "ErrorBox.h"
#include "PortError.h"
#include "PortSelection.h"
#include "TForm1.h"

namespace {

constexpr int kExitPortUnusable = 1;
constexpr int kExitBadSetting = 2;
constexpr int kExitRadioLeftOn = 1;

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(fm::kApplicationTitle);
    QApplication::setWindowIcon(QIcon::fromTheme("fm", QIcon(":/fm.svg")));

    fm::PortChoice choice;
    try {
        choice = fm::openPort(qEnvironmentVariable("FM_PORT").toStdString());
    } catch (const fm::PortSettingError& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitBadSetting;
    } catch (const std::exception& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitPortUnusable;
    }
    if (!choice.notice.empty()) {
        fm::showError(QString::fromStdString(choice.notice));
    }

    TForm1 Form1(*choice.port);
    Form1.show();
    const int status = QApplication::exec();
    // The user was told in a box; the exit status tells whoever started the panel.
    return Form1.panel().radioLeftOn() ? kExitRadioLeftOn : status;
}

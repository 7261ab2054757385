/*
 * Starts the windowed program in stages: command line, port, window, event loop. A stage that
 * fails or already answers the user ends the program with its own exit status.
 */
#include <QApplication>

#include <cstdlib>

#include "CommandLine.h"
#include "ErrorBox.h"
#include "PortError.h"
#include "PortSelection.h"
#include "PortSettingLookup.h"
#include "TForm1.h"

namespace {

constexpr int kExitPortUnusable = 1;
constexpr int kExitBadSetting = 2;

}  // namespace

int main(int argc, char* argv[]) {
    // Before the application object, which needs a display: help and version must not.
    const fm::CommandLine commandLine = fm::parseCommandLine(fm::argumentsOf(argc, argv));
    if (const auto status = fm::answerAtOnce(commandLine)) {
        return *status;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(fm::kApplicationTitle);

    // Declared outside the try block and before Form1, so it is destroyed after the window, which
    // is given the port by reference.
    fm::PortChoice choice;
    try {
        choice = fm::openPort(fm::lookUpPortSetting(commandLine.port));
    } catch (const fm::PortSettingError& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitBadSetting;
    } catch (const std::exception& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitPortUnusable;
    }
    // A notice does not stop the start: once it is answered, the window opens on the chosen port.
    if (!choice.notice.empty()) {
        fm::showError(QString::fromStdString(choice.notice));
    }

    TForm1 Form1(*choice.port);
    Form1.show();
    return QApplication::exec();
}

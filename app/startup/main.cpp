#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/mpris/MprisService.h"
#include "app/mpris/RunningPanel.h"
#include "app/startup/CommandLine.h"
#include "app/startup/EndOfPanel.h"
#include "app/startup/KeeperRelief.h"
#include "app/startup/PortSettingLookup.h"
#include "app/window/ErrorBox.h"
#include "app/window/TForm1.h"
#include "port/Keeper.h"
#include "port/PortError.h"
#include "port/PortSelection.h"
#include "port/PortSettingError.h"

namespace {

constexpr int kExitPortUnusable = 1;
constexpr int kExitBadSetting = 2;

}  // namespace

int main(int argc, char* argv[]) {
    // A reader that went away, as a closed pipe on standard error, is no reason to end the panel
    // with the radio on: the write fails and the panel goes on. Qt writes its first warnings
    // while the application object is made.
    std::signal(SIGPIPE, SIG_IGN);
    // Before the application object, which needs a display: help and version must not.
    const fm::CommandLine commandLine = fm::parseCommandLine(fm::argumentsOf(argc, argv));
    if (const auto status = fm::answerAtOnce(commandLine)) {
        return *status;
    }
    // The keeper is forked while the process has a single thread, before the toolkit starts;
    // a failure waits for the application object, which its box needs.
    fm::PortChoice choice;
    std::optional<fm::Keeper> keeper;
    std::exception_ptr portFailure;
    try {
        choice = fm::openPort(fm::lookUpPortSetting(commandLine.port));
        keeper.emplace(*choice.port);
    } catch (const std::runtime_error&) {
        portFailure = std::current_exception();
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(fm::kApplicationTitle);
    QApplication::setWindowIcon(QIcon::fromTheme("fm", QIcon(":/fm.svg")));

    try {
        if (portFailure) {
            std::rethrow_exception(portFailure);
        }
    } catch (const fm::PortSettingError& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitBadSetting;
    } catch (const fm::PortBusy& busy) {
        // The panel that holds the port comes to the front instead, where the bus reaches it.
        if (fm::raiseRunningPanel(busy.path())) {
            return EXIT_SUCCESS;
        }
        fm::showError(QString::fromLocal8Bit(busy.what()));
        return kExitPortUnusable;
    } catch (const std::runtime_error& error) {
        fm::showError(QString::fromLocal8Bit(error.what()));
        return kExitPortUnusable;
    }
    if (!choice.notice.empty()) {
        fm::showError(QString::fromStdString(choice.notice));
    }

    fm::EndOfPanel end;
    fm::KeeperRelief relief(*keeper);
    TForm1 Form1(*choice.port, [&end, &relief](fm::Panel& panel) {
        end.watch(panel);
        relief.watch(panel);
    });
    // A signal that came while a start-up box was open ended that box's loop only.
    if (end.signalled()) {
        return end.finish(0);
    }
    Form1.show();
    fm::MprisService mpris(Form1, end);
    return end.finish(QApplication::exec());
}

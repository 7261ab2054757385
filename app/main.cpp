#include <QApplication>

#include <csignal>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/command/Actions.h"
#include "app/command/CommandLine.h"
#include "app/command/RunningPanel.h"
#include "app/mpris/MprisService.h"
#include "app/process/EndOfPanel.h"
#include "app/process/ExitStatus.h"
#include "app/process/KeeperRelief.h"
#include "app/process/SleepTimer.h"
#include "app/process/StandardError.h"
#include "app/process/StandardErrorNotices.h"
#include "app/settings/PortSettingLookup.h"
#include "app/settings/Settings.h"
#include "app/settings/StationSettings.h"
#include "app/window/Activation.h"
#include "app/window/ErrorBox.h"
#include "app/window/NoDisplay.h"
#include "app/window/TForm1.h"
#include "app/window/WindowIcon.h"
#include "app/window/WindowSystem.h"
#include "panel/Panel.h"
#include "port/Keeper.h"
#include "port/PortError.h"
#include "port/PortSelection.h"
#include "port/PortSettingError.h"

namespace {

// What needs no window, made before the application object in this order: the settings, the
// display, then the keeper's program, the port and the keeper, which is spawned before the
// toolkit starts and has long held the port when the window switches the radio on. A failure is
// kept, not thrown: the box that reports it needs the application object, where there is a display.
struct WindowlessStart {
    explicit WindowlessStart(const fm::CommandLine& commandLine);

    fm::PortChoice choice;
    fm::Stations stations;
    std::optional<fm::Keeper> keeper;
    // What to report in place of the panel, if anything, and whether a box can show it.
    std::exception_ptr failure;
    bool display = true;
};

WindowlessStart::WindowlessStart(const fm::CommandLine& commandLine) {
    fm::PortSetting setting;
    try {
        const fm::Settings settings = fm::readUserSettings();
        setting = fm::lookUpPortSetting(commandLine.port, settings);
        stations = fm::stationsFrom(settings);
        fm::checkPortSetting(setting);
    } catch (const std::runtime_error&) {
        failure = std::current_exception();
    }
    try {
        fm::findWindowSystem({commandLine.platform, commandLine.display});
    } catch (const fm::NoDisplay&) {
        // A setting that failed says more than the display that is missing.
        display = false;
        failure = failure ? failure : std::current_exception();
        return;
    }
    if (failure) {
        return;
    }
    try {
        const std::string keeperProgram = fm::keeperProgram();
        choice = fm::openPort(setting);
        keeper.emplace(*choice.port, keeperProgram);
    } catch (const std::runtime_error&) {
        failure = std::current_exception();
    }
}

// Brings the panel that holds the port to the front in this one's place, and gives the status to
// end with; shows why the port could not be had through `show` where the bus cannot reach that
// panel, or it does not answer.
int raiseInsteadOf(const fm::PortBusy& busy, void (*show)(const QString&)) {
    const QString inUse = QString::fromLocal8Bit(busy.what());
    try {
        // The token that the launcher gave this start, for the compositor to give the running
        // panel's window the focus in its place.
        if (fm::raiseRunningPanel(busy.path(), qEnvironmentVariable("XDG_ACTIVATION_TOKEN"))) {
            return fm::kExitSuccess;
        }
        show(inUse);
    } catch (const fm::PanelSilent& silent) {
        show(inUse + ", and " + QString::fromStdString(silent.what()));
    }
    return fm::kExitFailure;
}

// Shows why the panel cannot start through `show`, and gives the status to end with: success
// where the panel that holds the port came to the front in this one's place.
int reportFailure(const std::exception_ptr& failure, void (*show)(const QString&)) {
    try {
        std::rethrow_exception(failure);
    } catch (const fm::NoDisplay& noDisplay) {
        fm::writeStandardError(QString::fromLocal8Bit(noDisplay.what()));
        return fm::kExitFailure;
    } catch (const fm::PortSettingError& error) {
        show(QString::fromLocal8Bit(error.what()));
        return fm::kUsageError;
    } catch (const fm::PortBusy& busy) {
        return raiseInsteadOf(busy, show);
    } catch (const std::runtime_error& error) {
        show(QString::fromLocal8Bit(error.what()));
        return fm::kExitFailure;
    }
}

// Where there is no display, what the box would say goes to standard error alone.
void tellWithoutBox(const QString& message) {
    fm::tellStandardError(message);
}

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
    // Actions are done without a window: by the panel that runs, or on the port itself.
    if (!commandLine.actions.empty()) {
        return fm::runActions(commandLine, argc, argv);
    }
    WindowlessStart start(commandLine);
    if (start.failure && !start.display) {
        return reportFailure(start.failure, tellWithoutBox);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(fm::kApplicationTitle);
    if (start.failure) {
        return reportFailure(start.failure, fm::showError);
    }
    // The window switches the radio on, which waits for the keeper to hold the port: it has long
    // said so by now. A keeper that ended without a word cannot switch the radio off.
    try {
        start.keeper->awaitHold();
    } catch (const fm::PortError&) {
        return reportFailure(std::current_exception(), fm::showError);
    }

    // The panel outlives everything that watches it. Whatever must follow it from its first
    // port write on watches it before the window, whose creation starts it up; the bus service
    // takes its names before the first box, where the calls that come are refused as any box
    // refuses them, and a second start brings the box to the front.
    fm::Panel panel(*start.choice.port, fm::kPresetFileName, start.stations);
    fm::EndOfPanel end;
    end.watch(panel);
    const fm::KeeperRelief relief(*start.keeper, panel);
    const fm::StandardErrorNotices notices(panel);
    fm::ErrorBoxDispatch dispatch;
    fm::MprisService mpris(panel, dispatch, end);
    QObject::connect(&mpris, &fm::MprisService::quitRequested, &end,
                     [&end] { end.endNow(fm::kExitSuccess); });
    const QMetaObject::Connection raiseBox =
        QObject::connect(&mpris, &fm::MprisService::raiseRequested, &fm::bringMessageToFront);
    if (!start.choice.notice.empty()) {
        fm::showNotice(QString::fromStdString(start.choice.notice));
    }
    TForm1 Form1(panel);
    // A signal or a Quit that came while a box was open ended that box's loop only.
    if (panel.ended()) {
        return end.finish(fm::kExitSuccess);
    }
    QObject::disconnect(raiseBox);
    QObject::connect(&mpris, &fm::MprisService::raiseRequested, &Form1, &TForm1::bringToFront);
    // The window's own icon, and none for the application: Qt's X11 platform writes the
    // application's icon into a window that it makes, and the widget then writes its own over
    // it; so the pixels go to the X server once.
    Form1.setWindowIcon(fm::windowIcon());
    Form1.show();
    const fm::SleepTimer sleepTimer(panel, dispatch);
    return end.finish(QApplication::exec());
}

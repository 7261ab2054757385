#include "app/command/Actions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/command/ActionTable.h"
#include "app/command/RunningPanel.h"
#include "app/process/ExitStatus.h"
#include "app/process/StandardError.h"
#include "app/settings/PortSettingLookup.h"
#include "app/settings/Settings.h"
#include "app/settings/StationSettings.h"
#include "panel/Panel.h"
#include "panel/PanelStatus.h"
#include "port/LockedFile.h"
#include "port/PortError.h"
#include "port/PortSelection.h"
#include "port/PortSettingError.h"
#include "presets/FileError.h"
#include "presets/IntegerText.h"

namespace fm {

namespace {

using Kind = Action::Kind;

// A value that the command line takes, but that the settings rule out.
class UsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool asks(const std::vector<Action>& actions, Kind kind) {
    return std::any_of(actions.begin(), actions.end(),
                       [kind](const Action& action) { return action.kind == kind; });
}

// The frequencies as the slider positions nearest them on `scale`. One that lies beyond either
// end by more than half a step is on no position.
std::vector<Action> onTheScale(std::vector<Action> actions, const FrequencyScale& scale) {
    for (Action& action : actions) {
        if (action.kind != Kind::Frequency) {
            continue;
        }
        if (!scale.reaches(action.mhz)) {
            throw UsageError("--frequency " + action.given + " lies off the scale, " +
                             decimalMegahertz(scale.first()) + " to " +
                             decimalMegahertz(scale.last()) + " MHz");
        }
        action = {Kind::Tune, scale.positionNearest(action.mhz)};
    }
    return actions;
}

void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

// Waits for `panel`, which is ending (it refused the call with `answer`, or it left the bus while
// it holds the port), to let go of the port at `busy`; throws where it holds on past the patience.
void awaitEnd(const PortBusy& busy, const RunningPanel& panel,
              const std::optional<QDBusMessage>& answer) {
    if (!awaitLetGo(busy.path(), *panel.process())) {
        throw std::runtime_error(answer ? answer->errorMessage().toStdString()
                                        : std::string(busy.what()) +
                                              ", and no session bus reaches it");
    }
}

// Each action through the panel that holds the port, which answers once it has acted. Gives the
// actions left for the port itself: none, or, where the panel has ended, those it did not do.
std::vector<Action> actThroughPanel(const PortBusy& busy, const std::vector<Action>& actions) {
    const RunningPanel panel(busy.path());
    if (!panel.process()) {
        return actions;
    }
    if (!panel.reachable()) {
        throw std::runtime_error(std::string(busy.what()) + ", and no session bus reaches it");
    }
    for (auto action = actions.begin(); action != actions.end(); ++action) {
        const auto answer = panel.callPanel([&action](FmPanelProxy& remote) {
            return entryOf(action->kind).call(remote, *action);
        });
        if (!answer || answer->errorName() == kPanelEndedError) {
            awaitEnd(busy, panel, answer);
            return {action, actions.end()};
        }
        if (answer->type() == QDBusMessage::ErrorMessage) {
            throw std::runtime_error(answer->errorMessage().toStdString());
        }
        if (action->kind == Kind::Status) {
            print(answer->arguments().value(0).toString().toStdString());
        }
    }
    return {};
}

// The kinds that decide by themselves whether the radio is on. Recalling a preset or tuning does
// not count, so after those alone actOnPort puts the radio back.
bool switches(Kind kind) {
    return kind == Kind::On || kind == Kind::Off || kind == Kind::Toggle;
}

void act(Panel& panel, const Action& action) {
    switch (action.kind) {
        case Kind::On:
            return panel.switchRadio(true);
        case Kind::Off:
            return panel.switchRadio(false);
        case Kind::Toggle:
            return panel.toggleRadio();
        case Kind::Preset:
            return panel.recallPreset(action.number);
        case Kind::Tune:
        case Kind::Frequency:
            return panel.followSlider(action.number);
        case Kind::Status:
            return print(statusOf(panel));
        case Kind::OffAfter:
            break;
    }
    // Only OffAfter gets here, and actAsTheBoardStands turns that down before it acts.
    throw std::logic_error("the sleep timer is the running panel's");
}

// The preset file by its full path, where the working folder has one.
std::string presetFileShown() {
    std::error_code noFolder;
    const auto file = std::filesystem::absolute(kPresetFileName, noFolder);
    return noFolder ? kPresetFileName : file.string();
}

// A command runs from cron or a script as well as from a terminal: its line says which folder's
// preset file failed, and which line of it, where the window's box keeps the designed text.
void loadPresetsNamingTheFile(Panel& panel) {
    try {
        panel.skaityt();
    } catch (const ConversionError& error) {
        throw std::runtime_error(presetFileShown() + ", line " + std::to_string(error.line()) +
                                 ": " + error.what());
    } catch (const FileError& error) {
        throw std::runtime_error(presetFileShown() + ": " + error.what());
    }
}

// --status names the preset of the station where it can, and says what it can without one: the
// preset file cannot fail it.
void loadPresetsWherePossible(Panel& panel) {
    try {
        panel.skaityt();
    } catch (const ConversionError&) {
    } catch (const FileError&) {
    }
}

void actAsTheBoardStands(Panel& panel, const std::vector<Action>& actions, bool& switched) {
    if (asks(actions, Kind::OffAfter)) {
        throw std::runtime_error("--off-after needs a panel running on the port, and none does");
    }
    panel.takeOver();
    if (asks(actions, Kind::Preset)) {
        loadPresetsNamingTheFile(panel);
    } else if (asks(actions, Kind::Status)) {
        loadPresetsWherePossible(panel);
    }
    for (const Action& action : actions) {
        act(panel, action);
        switched = switched || switches(action.kind);
    }
}

// The actions through the panel that holds the port chosen, and on the port itself where none
// does, or where the panel that held it has ended.
int actOnChosenPort(const PortSetting& setting, const Stations& stations,
                    const std::vector<Action>& actions) {
    PortChoice choice;
    std::vector<Action> left = actions;
    try {
        choice = openPort(setting, {}, Fallback::None);
    } catch (const PortBusy& busy) {
        left = actThroughPanel(busy, actions);
        if (left.empty()) {
            return kExitSuccess;
        }
        choice = openPort(setting, {}, Fallback::None);
    }
    return actOnPort(*choice.port, stations, left);
}

}  // namespace

// Each action on the port itself, as it stands: the panel's state is what the board latched.
// Opening the port may have switched the radio; only an action on it may, and the radio is put
// back as it was on every other way out, a failure's included.
int actOnPort(Port& port, const Stations& stations, const std::vector<Action>& actions) {
    Panel panel(port, kPresetFileName, stations);
    bool switched = false;
    try {
        actAsTheBoardStands(panel, actions, switched);
    } catch (const std::runtime_error&) {
        if (!switched) {
            port.putBackControl();
        }
        throw;
    }
    // Tune alone ends here with the radio put back; On followed by Tune leaves it as On set it.
    if (!switched) {
        port.putBackControl();
    }
    return kExitSuccess;
}

int runActions(const CommandLine& commandLine, int argc, char* argv[]) {
    ::prctl(PR_SET_NAME, kCommandName);
    const QCoreApplication application(argc, argv);
    try {
        const Settings settings = readUserSettings();
        const PortSetting setting = lookUpPortSetting(commandLine.port, settings);
        const Stations stations = stationsFrom(settings);
        const auto actions = onTheScale(commandLine.actions, stations.scale);
        return actOnChosenPort(setting, stations, actions);
    } catch (const UsageError& error) {
        std::fputs(usageErrorText(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName(),
                                  QString::fromStdString(error.what()) + ".")
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return kUsageError;
    } catch (const PortSettingError& error) {
        tellStandardError(QString::fromLocal8Bit(error.what()));
        return kUsageError;
    } catch (const std::runtime_error& error) {
        tellStandardError(QString::fromLocal8Bit(error.what()));
        return kExitFailure;
    }
}

}  // namespace fm

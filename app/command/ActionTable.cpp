#include "app/command/ActionTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/command/PanelProxy.h"

namespace fm {

namespace {

using Kind = Action::Kind;

template <auto method>
QDBusPendingCall plain(FmPanelProxy& panel, const Action&) {
    return (panel.*method)();
}

template <auto method>
QDBusPendingCall numbered(FmPanelProxy& panel, const Action& action) {
    return (panel.*method)(action.number);
}

template <typename Matches>
const ActionEntry& entryWhere(Matches matches, const std::string& missing) {
    const auto& table = actionTable();
    const auto entry = std::find_if(table.begin(), table.end(), matches);
    if (entry == table.end()) {
        throw std::logic_error(missing);
    }
    return *entry;
}

}  // namespace

const std::vector<ActionEntry>& actionTable() {
    static const std::vector<ActionEntry> table = {
        {Kind::On, {"on", "Switches the radio on, as OFF/ON would."}, plain<&FmPanelProxy::On>},
        {Kind::Off, {"off", "Switches the radio off, as OFF/ON would."}, plain<&FmPanelProxy::Off>},
        {Kind::Toggle,
         {"toggle", "Switches the radio as OFF/ON does."},
         plain<&FmPanelProxy::Toggle>},
        {Kind::Preset,
         {"preset", "Recalls preset N (1 to 9), as a click outside memory mode; never stores.",
          "N"},
         numbered<&FmPanelProxy::Preset>},
        {Kind::Tune,
         {"tune", "Moves the slider to POSITION (1 to 255).", "POSITION"},
         numbered<&FmPanelProxy::Tune>},
        {Kind::Frequency,
         {"frequency",
          "Moves the slider to the position nearest MHZ on the scale: digits with a decimal "
          "point, such as 103.5.",
          "MHZ"},
         numbered<&FmPanelProxy::Tune>},
        {Kind::OffAfter,
         {"off-after",
          "The sleep timer: the running panel switches the radio off after DURATION (30m, 90s, "
          "1h; a bare number is minutes; at most a week; 0 cancels).",
          "DURATION"},
         numbered<&FmPanelProxy::OffAfter>},
        {Kind::Status,
         {"status",
          "Prints radio, position, station, frequency, preset and name, one key=value line "
          "each, after the other actions; a panel that shows a message answers it all the "
          "same."},
         plain<&FmPanelProxy::Status>},
    };
    return table;
}

const ActionEntry& entryOf(Action::Kind kind) {
    return entryWhere([kind](const ActionEntry& entry) { return entry.kind == kind; },
                      "no entry for action " + std::to_string(static_cast<int>(kind)));
}

const ActionEntry& entryOf(const QString& option) {
    return entryWhere(
        [&option](const ActionEntry& entry) { return entry.option.names().contains(option); },
        "no action for --" + option.toStdString());
}

}  // namespace fm

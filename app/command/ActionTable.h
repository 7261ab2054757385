#pragma once

#include <QCommandLineOption>
#include <QDBusPendingCall>
#include <QString>

#include <vector>

#include "app/command/CommandLine.h"

// Generated from app/process/fm.Panel.xml.
class FmPanelProxy;

namespace fm {

// One action as the command line asks for it and as the running panel is asked to do it.
struct ActionEntry {
    Action::Kind kind;
    QCommandLineOption option;
    // Sends the call of the running panel's fm.Panel that does `action`, a frequency as the
    // slider position that it has been put on.
    QDBusPendingCall (*call)(FmPanelProxy& panel, const Action& action);
};

// Every action, in the order that the help lists them: the one list of the options and the bus
// methods.
const std::vector<ActionEntry>& actionTable();

// The entry of `kind`, or of the option named `option`; one that has none is a programming
// error, thrown as std::logic_error, never taken for another action.
const ActionEntry& entryOf(Action::Kind kind);
const ActionEntry& entryOf(const QString& option);

}  // namespace fm

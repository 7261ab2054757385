#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace fm {

// One thing the command line asks of the radio, done without a window: by the panel that runs
// on the port, or on the port itself where none does.
struct Action {
    enum class Kind {
        On,
        Off,
        Toggle,
        // Recalls preset `number`, 1 to 9.
        Preset,
        // Moves the slider to position `number`, 1 to 255.
        Tune,
        // Moves the slider to the position nearest `mhz` on the scale.
        Frequency,
        // Switches the radio off after `number` seconds; 0 cancels.
        OffAfter,
        // Prints the state, key=value lines.
        Status,
    };
    Kind kind;
    int number = 0;
    double mhz = 0;
    // The frequency as it was given, for a message that names it.
    std::string given = {};
};

// What the command line asks of the panel.
struct CommandLine {
    // The --port value, when the option is given: its bytes as they came, for a path need not
    // be UTF-8.
    std::optional<std::string> port;
    // In the order given, --status last; empty for the panel's window.
    std::vector<Action> actions;
    // Qt's -platform and -display, which choose the window system and the X display over
    // QT_QPA_PLATFORM and DISPLAY.
    std::optional<QString> platform;
    std::optional<QString> display;
    // Set when the program is to end at once, after printing `output` to standard output and
    // `errors` to standard error: for --help, --version and a usage error.
    std::optional<int> exitStatus;
    QString output;
    QString errors;
};

// Parses the arguments as main() has them, program name first: --port VALUE, the actions,
// -h/--help and -v/--version. Needs no application object, so that help and version work
// without a display. A value out of its range is a usage error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::vector<std::string> argumentsOf(int argc, char* argv[]);

// What a usage error prints on standard error: "PROGRAM: ERROR" and where help is.
QString usageErrorText(const QString& program, const QString& error);

// Prints what the command line has to say and returns the exit status when the program is to
// end at once.
std::optional<int> answerAtOnce(const CommandLine& commandLine);

}  // namespace fm

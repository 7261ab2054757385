#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace fm {

// What the command line asks of the panel.
struct CommandLine {
    // The --port value, when the option is given: its bytes as they came, for a path need not
    // be UTF-8.
    std::optional<std::string> port;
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

// Parses the arguments as main() has them, program name first: --port VALUE, -h/--help and
// -v/--version. Needs no application object, so that help and version work without a display.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::vector<std::string> argumentsOf(int argc, char* argv[]);

// Prints what the command line has to say and returns the exit status when the program is to
// end at once.
std::optional<int> answerAtOnce(const CommandLine& commandLine);

}  // namespace fm

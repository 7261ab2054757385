#include "app/command/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <variant>

#include "app/command/ActionTable.h"
#include "app/command/Version.h"
#include "app/process/ExitStatus.h"
#include "panel/Panel.h"
#include "panel/Tuner.h"
#include "presets/PresetFile.h"

namespace fm {

namespace {

using Kind = Action::Kind;

const QCommandLineOption kPort(
    "port",
    "The port the board is on: a ppdev device such as /dev/parport1, 'simulated' or "
    "'simulated:PATH'. Empty: the parallel port at 0x378, through ppdev, else direct I/O "
    "(root); where neither can be had, the window, never an action, runs on the simulated "
    "board. Overrides FM_PORT and the port key of the settings file.",
    "VALUE");
const QCommandLineOption kHelp({"h", "help"}, "Shows this help and exits.");
const QCommandLineOption kVersion({"v", "version"}, "Shows the version and exits.");

// Qt's own options, which the application object takes out of the arguments once it exists;
// the desktop's session manager restarts a program with -session. Known here, so that they are
// no usage error, and kept out of the help.
QList<QCommandLineOption> qtOptions() {
    QList<QCommandLineOption> options;
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle",
                             "session", "display", "geometry", "style", "stylesheet"}) {
        options << QCommandLineOption(name, {}, "value");
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb"}) {
        options << QCommandLineOption(name);
    }
    for (auto& option : options) {
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    }
    return options;
}

void configure(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Front panel for an FM tuner board on the parallel port.\n\n"
        "The settings file $XDG_CONFIG_HOME/fm/fm.conf (~/.config/fm/fm.conf) may name the port\n"
        "in [General] (port=VALUE), the scale in [Scale] (the frequencies measured at slider\n"
        "positions 1 to 255, as 128=103.2, first= and last= those at 1 and 255: MHz with a\n"
        "decimal point from 60 to 120, each at least 1 MHz below the next) and the presets'\n"
        "stations in [Stations] (1=Radio Vilnius to 9=...).");
    parser.addOption(kPort);
    for (const ActionEntry& entry : actionTable()) {
        parser.addOption(entry.option);
    }
    parser.addOptions({kHelp, kVersion});
    parser.addOptions(qtOptions());
    // -platform is Qt's word, not the letters p, l, a, t, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

QString programName(const QStringList& arguments) {
    return arguments.isEmpty() ? QString("fmpanel") : QFileInfo(arguments.first()).fileName();
}

// Without an application object the parser knows no program name: the usage line is ours.
QString helpText(const QCommandLineParser& parser, const QString& program) {
    const QString text = parser.helpText();
    return "Usage: " + program + " [--port VALUE] [ACTION...]" + text.mid(text.indexOf('\n'));
}

// The --port value as it came, from arguments of one character for each byte: the option names
// are ASCII, so they parse as the texts did.
std::optional<std::string> portBytes(const QStringList& bytes) {
    QCommandLineParser parser;
    configure(parser);
    if (!parser.parse(bytes) || !parser.isSet(kPort)) {
        return std::nullopt;
    }
    return parser.value(kPort).toLatin1().toStdString();
}

CommandLine endingWith(int status, const QString& output, const QString& errors) {
    CommandLine commandLine;
    commandLine.exitStatus = status;
    commandLine.output = output;
    commandLine.errors = errors;
    return commandLine;
}

// A whole number of decimal digits alone, as a script writes it.
std::optional<qint64> digits(const QString& text) {
    if (text.isEmpty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return text.toLongLong();
}

std::optional<int> inRange(const QString& text, int lowest, int highest) {
    const auto number = digits(text);
    return number && *number >= lowest && *number <= highest ? std::optional<int>(int(*number))
                                                             : std::nullopt;
}

// "30m", "90s", "1h" or a bare number of minutes, in seconds.
std::optional<int> duration(const QString& text) {
    const QChar unit = text.isEmpty() ? QChar() : text.back();
    const qint64 scale = unit == 's' ? 1 : unit == 'h' ? 3600 : 60;
    const auto number = digits(unit.isDigit() ? text : text.chopped(1));
    if (!number || (!unit.isDigit() && unit != 's' && unit != 'm' && unit != 'h') ||
        *number * scale > Panel::kLongestSleep.count()) {
        return std::nullopt;
    }
    return int(*number * scale);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with at most one decimal point, as a script writes MHz in every locale: no sign, no
// group separator, no exponent.
std::optional<double> megahertz(const std::string& text) {
    if (std::none_of(text.begin(), text.end(), isDigit) ||
        std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; })) {
        return std::nullopt;
    }
    double value = 0;
    const auto read =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Digits that no double holds, too large or too small: off every scale.
    return read.ec == std::errc::result_out_of_range ? std::numeric_limits<double>::infinity()
                                                     : value;
}

// The action an option names, with its value, or the usage error that its value makes.
std::variant<Action, QString> actionOf(const QString& option, const QString& value) {
    const auto refused = [&](const char* takes) {
        return QString("--%1 takes %2, not '%3'.").arg(option, takes, value);
    };
    switch (const Kind kind = entryOf(option).kind) {
        case Kind::Preset: {
            const auto slot = inRange(value, 1, kPresetCount);
            return slot ? std::variant<Action, QString>(Action{kind, *slot})
                        : refused("a preset from 1 to 9");
        }
        case Kind::Tune: {
            const auto position = inRange(value, kSliderMin, kSliderMax);
            return position ? std::variant<Action, QString>(Action{kind, *position})
                            : refused("a slider position from 1 to 255");
        }
        case Kind::Frequency: {
            const std::string given = value.toStdString();
            const auto mhz = megahertz(given);
            return mhz ? std::variant<Action, QString>(Action{kind, 0, *mhz, given})
                       : refused("MHz with a decimal point, such as 103.5");
        }
        case Kind::OffAfter: {
            const auto seconds = duration(value);
            return seconds ? std::variant<Action, QString>(Action{kind, *seconds})
                           : refused("a duration such as 30m, 90s or 1h, up to a week");
        }
        case Kind::On:
        case Kind::Off:
        case Kind::Toggle:
        case Kind::Status:
            return Action{kind};
    }
    throw std::logic_error("no reading for --" + option.toStdString());
}

// The options of the actions done where they stand among the others: all but --status.
bool isActionInPlace(const QString& option) {
    const auto& table = actionTable();
    return std::any_of(table.begin(), table.end(), [&option](const ActionEntry& entry) {
        return entry.kind != Kind::Status && entry.option.names().contains(option);
    });
}

// The actions in the order given, --status last; or the first usage error among them.
std::variant<std::vector<Action>, QString> actionsOf(const QCommandLineParser& parser) {
    std::vector<Action> actions;
    std::map<QString, qsizetype> valuesTaken;
    for (const QString& option : parser.optionNames()) {
        if (!isActionInPlace(option)) {
            continue;
        }
        const QStringList values = parser.values(option);
        const QString value = values.value(valuesTaken[option]++);
        auto action = actionOf(option, value);
        if (const auto* error = std::get_if<QString>(&action)) {
            return *error;
        }
        actions.push_back(std::get<Action>(action));
    }
    if (parser.isSet(entryOf(Kind::Status).option)) {
        actions.push_back({Kind::Status});
    }
    return actions;
}

std::optional<QString> valueOf(const QCommandLineParser& parser, const QString& option) {
    return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
}

CommandLine usageError(const QString& program, const QString& error) {
    return endingWith(kUsageError, {}, usageErrorText(program, error));
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    QStringList texts;
    QStringList bytes;
    for (const auto& argument : arguments) {
        texts << QString::fromLocal8Bit(argument);
        // One character for each byte, so that the option's value comes back as its bytes.
        bytes << QString::fromLatin1(argument);
    }
    QCommandLineParser parser;
    configure(parser);
    const QString program = programName(texts);
    if (!parser.parse(texts)) {
        return usageError(program, parser.errorText());
    }
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        return usageError(program, "Unexpected argument '" + stray.first() + "'.");
    }
    if (parser.isSet(kHelp)) {
        return endingWith(0, helpText(parser, program), {});
    }
    if (parser.isSet(kVersion)) {
        return endingWith(0, program + " " + project::kVersion + "\n", {});
    }
    auto actions = actionsOf(parser);
    if (const auto* error = std::get_if<QString>(&actions)) {
        return usageError(program, *error);
    }
    CommandLine commandLine;
    commandLine.port = portBytes(bytes);
    commandLine.actions = std::get<std::vector<Action>>(std::move(actions));
    commandLine.platform = valueOf(parser, "platform");
    commandLine.display = valueOf(parser, "display");
    return commandLine;
}

QString usageErrorText(const QString& program, const QString& error) {
    return program + ": " + error + "\nTry '" + program + " --help' for more information.\n";
}

std::vector<std::string> argumentsOf(int argc, char* argv[]) {
    return {argv, argv + argc};
}

std::optional<int> answerAtOnce(const CommandLine& commandLine) {
    std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
    std::fputs(commandLine.errors.toLocal8Bit().constData(), stderr);
    return commandLine.exitStatus;
}

}  // namespace fm

#include "app/startup/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

#include "app/report/ExitStatus.h"
#include "app/startup/Version.h"

namespace fm {

namespace {

const QCommandLineOption kPort(
    "port",
    "The port the board is on: a ppdev device such as /dev/parport1, 'simulated' or "
    "'simulated:PATH'. Empty: the parallel port at 0x378. Overrides FM_PORT and the port key "
    "of the settings file.",
    "VALUE");
const QCommandLineOption kHelp({"h", "help"}, "Shows this help and exits.");
const QCommandLineOption kVersion({"v", "version"}, "Shows the version and exits.");

// Qt's own options, which the application object takes out of the arguments once it exists;
// the desktop's session manager restarts a program with -session. Known here, so that they are
// no usage error, and kept out of the help.
QList<QCommandLineOption> qtOptions() {
    QList<QCommandLineOption> options;
    // These take a value. Without the value name the parser would leave the word after the option
    // as a positional argument, which parseCommandLine refuses.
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
        "in [General] (port=VALUE), the scale's two ends in [Scale] (first=98.7 and last=108.4,\n"
        "MHz with a decimal point) and the presets' stations in [Stations] (1=Radio Vilnius\n"
        "to 9=...).");
    parser.addOptions({kPort, kHelp, kVersion});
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
    return "Usage: " + program + " [--port VALUE]" + text.mid(text.indexOf('\n'));
}

// The --port value as it came, from arguments of one character for each byte: the option names
// are ASCII, so they parse as the texts did.
std::optional<std::string> portBytes(const QStringList& bytes) {
    QCommandLineParser parser;
    configure(parser);
    // An option that is absent gives nullopt, but "--port=" gives an empty string, which is a
    // setting of its own. Of several --port options the last one counts.
    if (!parser.parse(bytes) || !parser.isSet(kPort)) {
        return std::nullopt;
    }
    // Undoes the Latin-1 decoding: byte 0xE9 became U+00E9 and turns into 0xE9 again, whatever the
    // locale's encoding.
    return parser.value(kPort).toLatin1().toStdString();
}

CommandLine endingWith(int status, const QString& output, const QString& errors) {
    CommandLine commandLine;
    commandLine.exitStatus = status;
    commandLine.output = output;
    commandLine.errors = errors;
    return commandLine;
}

std::optional<QString> valueOf(const QCommandLineParser& parser, const QString& option) {
    return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
}

CommandLine usageError(const QString& program, const QString& error) {
    return endingWith(
        kUsageError, {},
        program + ": " + error + "\nTry '" + program + " --help' for more information.\n");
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
    CommandLine commandLine;
    commandLine.port = portBytes(bytes);
    commandLine.platform = valueOf(parser, "platform");
    commandLine.display = valueOf(parser, "display");
    return commandLine;
}

std::vector<std::string> argumentsOf(int argc, char* argv[]) {
    // Copies the strings, program name included, so the result does not depend on argv afterwards.
    return {argv, argv + argc};
}

// Both texts are empty on an ordinary start, so nothing is printed and the empty status lets the
// program go on.
std::optional<int> answerAtOnce(const CommandLine& commandLine) {
    std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
    std::fputs(commandLine.errors.toLocal8Bit().constData(), stderr);
    return commandLine.exitStatus;
}

}  // namespace fm

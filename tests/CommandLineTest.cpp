#include <QDir>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include <optional>

#include "CommandLine.h"
#include "PortError.h"
#include "PortSelection.h"
#include "PortSettingLookup.h"
#include "TestMain.h"
#include "TestSupport.h"

using fm::test::errorOf;
using fm::test::WorkFolder;

namespace {

constexpr char kVariable[] = "FM_PORT";

// The process environment of one case: the variable and the user's settings file, both put
// back when the case ends.
class Environment {
public:
    Environment(const WorkFolder& folder, const std::optional<QString>& variable,
                const QByteArray& settingsFile)
        : savedVariable_(qEnvironmentVariableIsSet(kVariable) ? std::optional(qgetenv(kVariable))
                                                              : std::nullopt),
          savedConfigHome_(qgetenv("XDG_CONFIG_HOME")) {
        if (variable) {
            qputenv(kVariable, variable->toLocal8Bit());
        } else {
            qunsetenv(kVariable);
        }
        qputenv("XDG_CONFIG_HOME", folder.path("config").toLocal8Bit());
        if (!settingsFile.isNull()) {
            QDir(folder.root()).mkpath("config/fm");
            folder.write("config/fm/fm.conf", settingsFile);
        }
    }
    ~Environment() {
        if (savedVariable_) {
            qputenv(kVariable, *savedVariable_);
        } else {
            qunsetenv(kVariable);
        }
        qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::optional<QByteArray> savedVariable_;
    QByteArray savedConfigHome_;
};

using Maybe = std::optional<QString>;

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void precedence_data();
    void precedence();
    void badSettingNamesItsSource_data();
    void badSettingNamesItsSource();
    void unreadableSettingsFileIsRefused();
    void arguments_data();
    void arguments();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
};

void CommandLineTest::precedence_data() {
    QTest::addColumn<Maybe>("option");
    QTest::addColumn<Maybe>("variable");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromFile");
    const QByteArray file = "port=/dev/parport1\n";
    QTest::newRow("nowhere: the default search") << Maybe() << Maybe() << QByteArray() << ""
                                                 << "port" << true;
    QTest::newRow("the file alone") << Maybe() << Maybe() << file << "/dev/parport1"
                                    << "port" << true;
    QTest::newRow("the file's General group")
        << Maybe() << Maybe() << QByteArray("[General]\nport=simulated\n") << "simulated"
        << "port" << true;
    QTest::newRow("a key of another group is not the port")
        << Maybe() << Maybe() << QByteArray("[Panel]\nport=simulated\n") << ""
        << "port" << true;
    QTest::newRow("a quoted value with a comma")
        << Maybe() << Maybe() << QByteArray("port=\"simulated:/tmp/a,b\"\n") << "simulated:/tmp/a,b"
        << "port" << true;
    QTest::newRow("variable over file") << Maybe() << Maybe("simulated") << file << "simulated"
                                        << "FM_PORT" << false;
    QTest::newRow("an empty variable over the file: the default search")
        << Maybe() << Maybe("") << file << ""
        << "FM_PORT" << false;
    QTest::newRow("option over variable and file")
        << Maybe("/dev/parport2") << Maybe("simulated") << file << "/dev/parport2"
        << "--port" << false;
    QTest::newRow("an empty option over the variable")
        << Maybe("") << Maybe("simulated") << file << ""
        << "--port" << false;
}

void CommandLineTest::precedence() {
    QFETCH(Maybe, option);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, settingsFile);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(bool, fromFile);
    WorkFolder folder;
    const Environment environment(folder, variable, settingsFile);
    const fm::PortSetting setting = fm::lookUpPortSetting(option);
    QCOMPARE(QString::fromStdString(setting.value), value);
    QCOMPARE(QString::fromStdString(setting.name), name);
    QCOMPARE(QString::fromStdString(setting.file),
             fromFile ? folder.path("config/fm/fm.conf") : QString());
}

void CommandLineTest::badSettingNamesItsSource_data() {
    QTest::addColumn<Maybe>("option");
    QTest::addColumn<Maybe>("variable");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QString>("error");
    const QString namesNoPort =
        " names no port: leave it empty for the parallel port at 0x378, or set it to "
        "'simulated', 'simulated:PATH' or a ppdev device such as '/dev/parport1'";
    QTest::newRow("option") << Maybe("lpt1") << Maybe("simulated") << QByteArray()
                            << "--port='lpt1'" + namesNoPort;
    QTest::newRow("variable") << Maybe() << Maybe("parport0") << QByteArray("port=simulated\n")
                              << "FM_PORT='parport0'" + namesNoPort;
    QTest::newRow("file") << Maybe() << Maybe() << QByteArray("port=simulated:\n")
                          << "port='simulated:' in %1/config/fm/fm.conf" + namesNoPort;
    QTest::newRow("file, an unquoted comma")
        << Maybe() << Maybe() << QByteArray("port=simulated:/tmp/a,b\n")
        << "port in %1/config/fm/fm.conf is a list; put a value holding a comma in double "
           "quotes";
    QTest::newRow("file, not key=value lines")
        << Maybe() << Maybe() << QByteArray("port\n[General\nport=simulated\n")
        << "%1/config/fm/fm.conf is no settings file of key=value lines";
}

void CommandLineTest::badSettingNamesItsSource() {
    QFETCH(Maybe, option);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, settingsFile);
    QFETCH(QString, error);
    WorkFolder folder;
    qputenv("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    const Environment environment(folder, variable, settingsFile);
    bool refused = false;
    const QString message = errorOf([&] {
        try {
            fm::openPort(fm::lookUpPortSetting(option));
        } catch (const fm::PortSettingError&) {
            refused = true;
            throw;
        }
    });
    qunsetenv("XDG_STATE_HOME");
    QVERIFY2(refused, qPrintable(message));
    QCOMPARE(message, QString(error).replace("%1", folder.root()));
    QVERIFY(!QFile::exists(folder.path("state")));
}

void CommandLineTest::unreadableSettingsFileIsRefused() {
    WorkFolder folder;
    const Environment environment(folder, std::nullopt, "port=/dev/parport1\n");
    for (const char* path : {"", "config", "config/fm"}) {
        QVERIFY(::chmod(folder.path(path).toLocal8Bit(), 0777) == 0);
    }
    QVERIFY(::chmod(folder.path("config/fm/fm.conf").toLocal8Bit(), 0) == 0);
    // As an ordinary user: the file's mode means nothing to root.
    const std::string report = fm::test::childReport(
        [] {
            fm::lookUpPortSetting(std::nullopt);
            return std::string("read as a file without the key");
        },
        true);
    QCOMPARE(QString::fromStdString(report), folder.path("config/fm/fm.conf") + " cannot be read");
}

void CommandLineTest::arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Maybe>("port");
    QTest::addColumn<std::optional<int>>("exitStatus");
    QTest::addColumn<QString>("errors");
    const QString tryHelp = "\nTry 'fm --help' for more information.\n";
    QTest::newRow("none") << QStringList{"fm"} << Maybe() << std::optional<int>() << "";
    QTest::newRow("--port VALUE") << QStringList{"/usr/bin/fm", "--port", "/dev/parport1"}
                                  << Maybe("/dev/parport1") << std::optional<int>() << "";
    QTest::newRow("--port=VALUE") << QStringList{"fm", "--port=simulated"} << Maybe("simulated")
                                  << std::optional<int>() << "";
    QTest::newRow("--port given empty")
        << QStringList{"fm", "--port", ""} << Maybe("") << std::optional<int>() << "";
    QTest::newRow("unknown option")
        << QStringList{"fm", "--lpt"} << Maybe() << std::optional<int>(2)
        << "fm: Unknown option 'lpt'." + tryHelp;
    QTest::newRow("stray argument")
        << QStringList{"fm", "/dev/parport0"} << Maybe() << std::optional<int>(2)
        << "fm: Unexpected argument '/dev/parport0'." + tryHelp;
    QTest::newRow("--port without its value")
        << QStringList{"fm", "--port"} << Maybe() << std::optional<int>(2)
        << "fm: Missing value after '--port'." + tryHelp;
    QTest::newRow("Qt's own options are left to Qt")
        << QStringList{"fm", "-platform", "offscreen", "-style=fusion", "-reverse"} << Maybe()
        << std::optional<int>() << "";
    QTest::newRow("a session manager's restart")
        << QStringList{"fm", "-session", "10d2e3f4a5b6c7d8e9", "--port", "simulated"}
        << Maybe("simulated") << std::optional<int>() << "";
    QTest::newRow("one dash for a word of ours")
        << QStringList{"fm", "-port", "simulated"} << Maybe("simulated") << std::optional<int>()
        << "";
}

void CommandLineTest::arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(Maybe, port);
    QFETCH(std::optional<int>, exitStatus);
    QFETCH(QString, errors);
    const fm::CommandLine commandLine = fm::parseCommandLine(arguments);
    QCOMPARE(commandLine.port, port);
    QCOMPARE(commandLine.exitStatus, exitStatus);
    QCOMPARE(commandLine.errors, errors);
    QCOMPARE(commandLine.output, QString());
}

void CommandLineTest::answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    const QString version = "fm " FM_VERSION "\n";
    const QString usage =
        "Usage: fm [--port VALUE]\n"
        "Front panel for an FM tuner board on the parallel port.\n\n"
        "Options:\n";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << ""
        << "fm: Unknown option 'bogus'.\nTry 'fm --help' for more information.\n";
}

// The real program, with no display to be had: its window could not open there.
void CommandLineTest::answersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    WorkFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(display);
    }
    environment.insert("FM_PORT", "simulated:" + folder.journalPath());
    const auto run = [&](const QStringList& runArguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(FM_BINARY, runArguments);
        process->waitForFinished(-1);
        return process;
    };
    const auto answered = run(arguments);
    QCOMPARE(answered->exitStatus(), QProcess::NormalExit);
    QCOMPARE(answered->exitCode(), exitCode);
    const QString printed = QString::fromLocal8Bit(answered->readAllStandardOutput());
    if (output.startsWith("Usage")) {
        QVERIFY2(printed.startsWith(output), qPrintable(printed));
        QVERIFY2(printed.contains("--port <VALUE>") && printed.contains("-v, --version"),
                 qPrintable(printed));
    } else {
        QCOMPARE(printed, output);
    }
    QCOMPARE(QString::fromLocal8Bit(answered->readAllStandardError()), errors);
    QVERIFY(!QFile::exists(folder.journalPath()));

    const auto started = run({});
    QVERIFY2(started->exitStatus() == QProcess::CrashExit || started->exitCode() != 0,
             "the panel started in an environment meant to have no display");
}

FM_TEST(CommandLineTest, Core);
#include "CommandLineTest.moc"

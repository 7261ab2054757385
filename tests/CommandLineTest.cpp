/*
 * Checks how the program turns its command line, environment and settings file into a port, a list
 * of actions, a printed answer or an error. Some cases call the lookup and the parser in this
 * process, under an environment that is put back afterwards. Others start the built program as a
 * child and compare its exit code and what it prints. A slot ending in _data fills a table, and
 * the slot of the same name without that ending runs once per row. The lookup joins three sources,
 * so a case that tests one of them also has to settle the other two.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command/ActionTable.h"
#include "app/command/CommandLine.h"
#include "app/command/Version.h"
#include "app/settings/PortSettingLookup.h"
#include "app/settings/Settings.h"
#include "app/settings/SettingsFile.h"
#include "port/PortSelection.h"
#include "port/PortSettingError.h"
#include "tests/support/CauseOf.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::errorOf;
using fm::test::ScopedEnvironment;
using fm::test::WorkFolder;

namespace {

// Used by Environment alone. The cases that start the program as a child spell the name out, as do
// the expected texts, so a change here has to be carried through to them.
constexpr char kVariable[] = "FM_PORT";

// The process environment of one case: the variable and the user's settings file, in the
// folder `configHome` (bytes, as a path may be no UTF-8), all put back when the case ends.
class Environment {
public:
    // A null `settingsFile` writes no file, while an empty one that is not null would write an
    // empty file; the cases pass QByteArray() or {} for "no file". An empty `configHome` means the
    // folder "config" of the case, so the file then lies at config/fm/fm.conf.
    Environment(const WorkFolder& folder, const std::optional<QByteArray>& variable,
                const QByteArray& settingsFile, const QByteArray& configHome = {})
        : variable_(kVariable, variable),
          configHome_("XDG_CONFIG_HOME", configHome.isEmpty()
                                             ? QFile::encodeName(folder.path("config"))
                                             : configHome) {
        if (!settingsFile.isNull()) {
            // Read back from the environment, which the member configHome_ has already changed:
            // members are initialised before this body runs. The file therefore lands in the
            // folder where the code under test will look for it.
            const QByteArray home = qgetenv("XDG_CONFIG_HOME");
            std::filesystem::create_directories((home + "/fm").toStdString());
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement and complete before the constructor returns. Standard streams take the
            // path as plain bytes, which a folder name that is no UTF-8 needs.
            std::ofstream((home + "/fm/fm.conf").toStdString(), std::ios::binary)
                << settingsFile.toStdString();
        }
    }

private:
    // Members are destroyed in reverse order, XDG_CONFIG_HOME first and then the port variable.
    // Both go back even when a QCOMPARE fails, since a failed check returns from the test function
    // and so runs the destructors.
    ScopedEnvironment variable_;
    ScopedEnvironment configHome_;
};

using Maybe = std::optional<QByteArray>;

// Keeps "not given" (nullopt) apart from "given as nothing" (an empty value). The tables rely on
// that difference: an absent option lets the variable decide, while an empty one overrules it. The
// bytes are copied without any text conversion.
std::optional<std::string> bytesOf(const Maybe& value) {
    return value ? std::optional(value->toStdString()) : std::nullopt;
}

// The way back from bytesOf, so that a parsed port can be compared with a table's column, again
// without losing the difference between absent and empty.
Maybe fromBytes(const std::optional<std::string>& value) {
    return value ? Maybe(QByteArray::fromStdString(*value)) : std::nullopt;
}

// Copies the arguments byte for byte, as the system would hand them to a program. Going through
// QString would replace bytes that are no UTF-8, such as the \xff in some rows, before the parser
// saw them.
std::vector<std::string> argumentsFrom(const QByteArrayList& arguments) {
    std::vector<std::string> bytes;
    for (const auto& argument : arguments) {
        bytes.push_back(argument.toStdString());
    }
    return bytes;
}

}  // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared here as well
// as defined. A table slot has to bear its test's exact name plus _data; otherwise it is not
// called for that test, and QFETCH finds no data.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void precedence_data();
    void precedence();
    void badSettingNamesItsSource_data();
    void badSettingNamesItsSource();
    void portAdviceNamesBothPlaces_data();
    void portAdviceNamesBothPlaces();
    void unreadableSettingsFileIsRefused();
    void hostileSettingsFiles_data();
    void hostileSettingsFiles();
    void aConfigFolderThatIsAFileHoldsNoSettings_data();
    void aConfigFolderThatIsAFileHoldsNoSettings();
    void bytesReachTheFileSystem_data();
    void bytesReachTheFileSystem();
    void arguments_data();
    void arguments();
    void platformAndDisplayAreKept_data();
    void platformAndDisplayAreKept();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void actionsInTheirOrder_data();
    void actionsInTheirOrder();
    void everyActionHasItsOption_data();
    void everyActionHasItsOption();
    void eachActionIsInTheTableOnce();
    void aMissInTheActionsIsAProgrammingError();
    void actionValuesOutOfRange_data();
    void actionValuesOutOfRange();
    void frequenciesOnTheScale_data();
    void frequenciesOnTheScale();
    void plantedStateFolderIsRefused_data();
    void plantedStateFolderIsRefused();
    void actionsOnThePortItself_data();
    void actionsOnThePortItself();
};

// The rows climb the order of precedence: file, then variable, then option. `name` is what the
// winning source is called in messages, and `fromFile` tells whether the settings file's path is
// expected with it.
void CommandLineTest::precedence_data() {
    QTest::addColumn<Maybe>("option");
    QTest::addColumn<Maybe>("variable");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromFile");
    const QByteArray file = "port=/dev/parport1\n";
    // With nothing set anywhere, the result still bears the key "port" and the path of the
    // settings file, although no such file exists. An empty value stands for the default search.
    QTest::newRow("nowhere: the default search") << Maybe() << Maybe() << QByteArray() << ""
                                                 << "port" << true;
    QTest::newRow("the file alone") << Maybe() << Maybe() << file << "/dev/parport1"
                                    << "port" << true;
    QTest::newRow("the file's General group")
        << Maybe() << Maybe() << QByteArray("[General]\nport=simulated\n") << "simulated"
        << "port" << true;
    // Keys before the first group header belong to General, so a bare "port=" and one under
    // [General] are the same key, as the two rows above show. One under [Panel] is another key and
    // must not be picked up.
    QTest::newRow("a key of another group is not the port")
        << Maybe() << Maybe() << QByteArray("[Panel]\nport=simulated\n") << ""
        << "port" << true;
    // The first line takes 15 bytes, and ';' fills up the rest to exactly kLargestSettingsFile, as
    // one long comment line. The limit itself is thus still allowed; hostileSettingsFiles has the
    // row with one byte more.
    QTest::newRow("a settings file of 1 MiB")
        << Maybe() << Maybe()
        << QByteArray("port=simulated\n").leftJustified(fm::kLargestSettingsFile, ';')
        << "simulated"
        << "port" << true;
    // The quotes keep the blank and the ';' inside the value, which would otherwise start a
    // comment there. The backslash at the end of the line joins the empty line after it, and
    // leaves nothing behind in the value.
    QTest::newRow("escapes and quotes as QSettings reads them")
        << Maybe() << Maybe() << QByteArray("port = \"simulated:/tmp/a b;c\" \\\n\n")
        << "simulated:/tmp/a b;c"
        << "port" << true;
    // QSettings gives values that start with a single '@' a meaning of their own, such as @Rect,
    // so a text that starts with '@' has it doubled in the file. The doubled sign is read back as
    // one.
    QTest::newRow("\"@@\" for a value that starts with \"@\"")
        << Maybe() << Maybe() << QByteArray("port=@@simulated\n") << "@simulated"
        << "port" << true;
    QTest::newRow("a quoted value with a comma")
        << Maybe() << Maybe() << QByteArray("port=\"simulated:/tmp/a,b\"\n") << "simulated:/tmp/a,b"
        << "port" << true;
    QTest::newRow("variable over file") << Maybe() << Maybe("simulated") << file << "simulated"
                                        << "FM_PORT" << false;
    // A variable that is set but empty counts as a choice: the file's /dev/parport1 is passed
    // over, and the source is the variable, so no file is expected with it.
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

// `value`, `name` and `file` are checked apart, because a right value with a wrong source would
// still send the user to the wrong place when an error names it.
void CommandLineTest::precedence() {
    QFETCH(Maybe, option);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, settingsFile);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(bool, fromFile);
    WorkFolder folder;
    const Environment environment(folder, variable, settingsFile);
    const fm::PortSetting setting = fm::lookUpPortSetting(bytesOf(option), fm::readUserSettings());
    QCOMPARE(QString::fromStdString(setting.value), value);
    QCOMPARE(QString::fromStdString(setting.name), name);
    QCOMPARE(QString::fromStdString(setting.file),
             fromFile ? folder.path("config/fm/fm.conf") : QString());
}

// The option and variable rows put a valid "simulated" in the next source down, so they also show
// that a bad value is refused and not passed over for a good one below it.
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
    // The file names a good port here, yet the variable's bad one is what gets reported.
    QTest::newRow("variable") << Maybe() << Maybe("parport0") << QByteArray("port=simulated\n")
                              << "FM_PORT='parport0'" + namesNoPort;
    // A colon promises a path, so "simulated:" with nothing after it is refused, while plain
    // "simulated" is a port.
    QTest::newRow("file") << Maybe() << Maybe() << QByteArray("port=simulated:\n")
                          << "port='simulated:' in %1/config/fm/fm.conf" + namesNoPort;
    // QSettings splits an unquoted value at its commas and returns a list, here "simulated:/tmp/a"
    // and "b". The quoted form of such a value passes in precedence_data.
    QTest::newRow("file, an unquoted comma")
        << Maybe() << Maybe() << QByteArray("port=simulated:/tmp/a,b\n")
        << "port in %1/config/fm/fm.conf is a list; put a value holding a comma in double "
           "quotes";
    QTest::newRow("file, not key=value lines")
        << Maybe() << Maybe() << QByteArray("port\n[General\nport=simulated\n")
        << "%1/config/fm/fm.conf is no settings file of key=value lines";
    QTest::newRow("file, a group header without its ']'")
        << Maybe() << Maybe() << QByteArray("[General\nport=simulated\n")
        << "%1/config/fm/fm.conf is no settings file of key=value lines";
    // The port's own line is good here. The file is refused as a whole all the same, so a broken
    // line counts wherever it stands.
    QTest::newRow("file, a line of another group that is no key=value line")
        << Maybe() << Maybe() << QByteArray("port=simulated\n[Panel]\nsimulated\n")
        << "%1/config/fm/fm.conf is no settings file of key=value lines";
    const QString notText = "port in %1/config/fm/fm.conf ";
    // Builds a row whose file holds one port line with the given value. Every message made here
    // begins with the key and the file, so a row states just the reason. The value is a QByteArray
    // because one of them has a NUL byte inside, at which a plain C string would end.
    const auto badValue = [&](const char* name, const QByteArray& value, const QString& why) {
        QTest::newRow(name) << Maybe() << Maybe() << QByteArray("port=" + value + "\n")
                            << notText + why;
    };
    badValue("file, a value cut at ';'", "simulated:/tmp/a;b",
             "is cut short by a ';', which starts a comment; put a value holding a ';' in "
             "double quotes");
    badValue("file, @Rect", "@Rect(1 2 3 4)", "is a Qt @Rect value, not text");
    badValue("file, @Size", "@Size(640 480)", "is a Qt @Size value, not text");
    badValue("file, @Invalid", "@Invalid()", "is a Qt @Invalid value, not text");
    badValue("file, @ByteArray", "@ByteArray(simulated)", "is a Qt @ByteArray value, not text");
    const QString binary = "holds control characters or bytes that are no UTF-8 text";
    badValue("file, control bytes", "simulated:/tmp/\x01\x7f", binary);
    // The file holds a backslash and a 't', which are plain characters; the tab comes into being
    // when the escape is decoded. The check therefore has to look at the decoded value, not at the
    // file's bytes alone.
    badValue("file, an escaped tab", "\"simulated:/tmp/a\\tb\"", binary);
    badValue("file, bytes that are no UTF-8", "simulated:/tmp/\xff\xfe", binary);
    // The length is given because the literal has a NUL inside: 16 bytes for "simulated:/tmp/a",
    // one for the NUL and one for the "b" make 18. Without it the value would end before the NUL
    // and be a valid port.
    badValue("file, a NUL byte", QByteArray("simulated:/tmp/a\0b", 18), binary);
}

void CommandLineTest::badSettingNamesItsSource() {
    QFETCH(Maybe, option);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, settingsFile);
    QFETCH(QString, error);
    WorkFolder folder;
    // Points to a folder that does not exist yet, so that the last check can tell whether the
    // refused setting led to anything being created there.
    const ScopedEnvironment stateHome("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    const Environment environment(folder, variable, settingsFile);
    bool refused = false;
    const QString message = errorOf([&] {
        // errorOf gives back the message but not the type, so the type is noted on the way: the
        // exception is caught as PortSettingError, remembered and thrown on unchanged. Any other
        // exception leaves `refused` false and fails with its own message shown.
        try {
            fm::openPort(fm::lookUpPortSetting(bytesOf(option), fm::readUserSettings()));
        } catch (const fm::PortSettingError&) {
            refused = true;
            throw;
        }
    });
    QVERIFY2(refused, qPrintable(message));
    // Uses replace and not arg, since the rows for the option and the variable have no %1, for
    // which arg would print a warning.
    QCOMPARE(message, QString(error).replace("%1", folder.root()));
    // No state folder means that the value was refused before anything was opened or recorded.
    QVERIFY(!QFile::exists(folder.path("state")));
}

// Three ways to ask for the default search, each with an empty value from another source. In the
// first two there is no settings file at all, and the advice still has to name the path where one
// would go.
void CommandLineTest::portAdviceNamesBothPlaces_data() {
    QTest::addColumn<Maybe>("option");
    QTest::addColumn<Maybe>("variable");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::newRow("the option") << Maybe("") << Maybe() << QByteArray();
    QTest::newRow("the variable") << Maybe() << Maybe("") << QByteArray();
    QTest::newRow("the settings file") << Maybe() << Maybe() << QByteArray("port=\n");
}

// Wherever the setting came from, the search's advice lists each port the kernel knows with
// both ways to choose it: the option and the key of the user's settings file.
void CommandLineTest::portAdviceNamesBothPlaces() {
    QFETCH(Maybe, option);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, settingsFile);
    WorkFolder folder;
    const Environment environment(folder, variable, settingsFile);
    const fm::PortSetting setting = fm::lookUpPortSetting(bytesOf(option), fm::readUserSettings());
    // Checked before the call below, so that a setting that comes without its advice fails here
    // with a plain message.
    QVERIFY(setting.choosing);
    QCOMPARE(QString::fromStdString(setting.choosing("/dev/parport3")),
             "fmpanel --port /dev/parport3, or port=/dev/parport3 in " +
                 folder.path("config/fm/fm.conf"));
}

// A file that exists but cannot be read has to be an error. Taken for a file without the key, it
// would silently send the program to the default search instead of the /dev/parport1 that the user
// wrote down.
void CommandLineTest::unreadableSettingsFileIsRefused() {
    WorkFolder folder;
    const Environment environment(folder, std::nullopt, "port=/dev/parport1\n");
    // The child runs as another user, who has to be able to pass through every folder on the way.
    // Otherwise the access would fail at a folder, and the mode of the file itself would not be
    // what is tested.
    for (const char* path : {"", "config", "config/fm"}) {
        QVERIFY(::chmod(folder.path(path).toLocal8Bit(), 0777) == 0);
    }
    QVERIFY(::chmod(folder.path("config/fm/fm.conf").toLocal8Bit(), 0) == 0);
    // As an ordinary user: the file's mode means nothing to root.
    const std::string report = fm::test::childReport(
        [] {
            fm::lookUpPortSetting(std::nullopt, fm::readUserSettings());
            // Reached when nothing was thrown. The text then turns up in the comparison below and
            // says what went wrong.
            return std::string("read as a file without the key");
        },
        true);
    QCOMPARE(QString::fromStdString(report), folder.path("config/fm/fm.conf") + " cannot be read");
    // A second child, since one run reports one text: the first gives the message, this one the
    // system error behind it. EACCES shows that the message rests on the refused access and not on
    // some other failure.
    const std::string cause = fm::test::childReport(
        [] {
            return fm::test::causeOf(
                [] { fm::lookUpPortSetting(std::nullopt, fm::readUserSettings()); });
        },
        true);
    QCOMPARE(QString::fromStdString(cause), "EACCES");
}

// `setup` tells makeHostile what to put in the place of the settings file, and the %1 of the
// messages stands for that file's path, not for the folder.
void CommandLineTest::hostileSettingsFiles_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString notRegular = "%1 is not a regular file";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << notRegular;
    // A device that yields zeros without end: reading it to its end would not finish, so the kind
    // of file has to be found out before its content is read.
    QTest::newRow("device: a link to /dev/zero") << "zero" << QByteArray() << notRegular;
    QTest::newRow("folder") << "directory" << QByteArray() << notRegular;
    // One byte more than the largest size that precedence_data accepts. The content would be valid
    // otherwise, a port and a comment, so the size alone is the reason for the refusal.
    QTest::newRow("a byte over 1 MiB")
        << "bytes"
        << QByteArray("port=simulated\n").leftJustified(fm::kLargestSettingsFile + 1, ';')
        << "%1 is larger than 1 MiB, too large for a settings file";
}

// None may hold up the start, the FIFO above all, which no writer ever opens.
void CommandLineTest::hostileSettingsFiles() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    WorkFolder folder;
    // The null settings file makes Environment set the variables and create nothing, which leaves
    // the place free for what makeHostile puts there. The folders are therefore made by the next
    // line.
    const Environment environment(folder, std::nullopt, {});
    QVERIFY(QDir(folder.root()).mkpath("config/fm"));
    const QString file = folder.path("config/fm/fm.conf");
    fm::test::makeHostile(setup, file, bytes);
    // The lambda needs no path: the lookup finds the file through XDG_CONFIG_HOME. Opening a FIFO
    // for reading waits for a writer by default, so a plain open would hang the test here instead
    // of failing it.
    QCOMPARE(errorOf([] { fm::lookUpPortSetting(std::nullopt, fm::readUserSettings()); }),
             error.arg(file));
}

// In both rows a plain file stands where the path to fm.conf needs a folder, so the settings file
// cannot exist. That counts as having no settings, unlike a file that is there and cannot be read.
void CommandLineTest::aConfigFolderThatIsAFileHoldsNoSettings_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("XDG_CONFIG_HOME") << "config";
    QTest::newRow("its fm folder") << "config/fm";
}

void CommandLineTest::aConfigFolderThatIsAFileHoldsNoSettings() {
    QFETCH(QString, file);
    WorkFolder folder;
    // Makes the folders above the planted file. For "config" the path is ".", which exists
    // already; for "config/fm" it is "config".
    QVERIFY(QDir(folder.root()).mkpath(QFileInfo(file).path()));
    folder.write(file, "port=simulated\n");
    // No settings file may be passed here: Environment would try to create config/fm, which fails
    // where a plain file stands in the way.
    const Environment environment(folder, std::nullopt, {});
    const fm::PortSetting setting = fm::lookUpPortSetting(std::nullopt, fm::readUserSettings());
    QCOMPARE(QString::fromStdString(setting.value), QString());
    QCOMPARE(QString::fromStdString(setting.file), folder.path("config/fm/fm.conf"));
}

// Each row sends a name that is no UTF-8 through another source, and `journal` is the file that
// has to appear in the end. An empty `configHome` or `stateHome` means the usual folder of the
// case.
void CommandLineTest::bytesReachTheFileSystem_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<Maybe>("variable");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QByteArray>("journal");
    // \xe9 followed by '-' and a lone \xff are not valid UTF-8. Any step through QString on the
    // way would change them, and the journal would turn up under another name.
    const QByteArray odd = "%1/caf\xe9-\xff";
    QTest::newRow("--port") << QByteArrayList{"fm", "--port", "simulated:" + odd + ".journal"}
                            << Maybe("simulated") << QByteArray() << QByteArray()
                            << odd + ".journal";
    QTest::newRow("FM_PORT") << QByteArrayList{"fm"} << Maybe("simulated:" + odd + ".journal")
                             << QByteArray() << QByteArray() << odd + ".journal";
    // Plain "simulated" gives no path, so the journal goes to fm/port.journal below the state
    // folder, and the odd bytes reach it through that folder's name.
    QTest::newRow("XDG_STATE_HOME") << QByteArrayList{"fm"} << Maybe("simulated") << QByteArray()
                                    << odd << odd + "/fm/port.journal";
    // Neither option nor variable is given, so the port comes from the settings file. That file
    // names a journal with a plain path, and the journal can only appear there if the file was
    // found in the oddly named folder.
    QTest::newRow("XDG_CONFIG_HOME: its settings file is read")
        << QByteArrayList{"fm"} << Maybe() << odd << QByteArray() << QByteArray("%1/file.journal");
}

void CommandLineTest::bytesReachTheFileSystem() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(Maybe, variable);
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, stateHome);
    QFETCH(QByteArray, journal);
    WorkFolder folder;
    const QByteArray root = QFile::encodeName(folder.root());
    // The placeholder is replaced in the byte arrays themselves, through pointers so that the
    // fetched values change and not copies of them. QString::arg would need the bytes to be text.
    for (QByteArray* bytes : {&configHome, &stateHome, &journal}) {
        bytes->replace("%1", root);
    }
    for (auto& argument : arguments) {
        argument.replace("%1", root);
    }
    if (variable) {
        variable->replace("%1", root);
    }
    // Written in every row. In the first three it is overruled by the option or the variable, and
    // its file.journal would show up in place of the expected journal if it were not.
    const Environment environment(folder, variable, "port=simulated:" + root + "/file.journal\n",
                                  configHome);
    const ScopedEnvironment state("XDG_STATE_HOME",
                                  stateHome.isEmpty() ? root + "/state" : stateHome);
    const fm::CommandLine commandLine = fm::parseCommandLine(argumentsFrom(arguments));
    const auto choice =
        fm::openPort(fm::lookUpPortSetting(commandLine.port, fm::readUserSettings()));
    // One write through the opened port leaves one line in the journal: the operation, the address
    // of the data register and the value, "write 0x378 7".
    choice.port->write(fm::Register::Data, 7);
    // The port is still open here, so the line has to have reached the file without waiting for
    // the port to be closed. A journal that is not there reads as empty and fails the comparison.
    std::ifstream written(journal.toStdString(), std::ios::binary);
    const std::string line(std::istreambuf_iterator<char>(written), {});
    QCOMPARE(QByteArray::fromStdString(line), "write 0x378 7\n");
    // QTemporaryDir cannot name what is no UTF-8.
    for (const auto& entry : std::filesystem::directory_iterator(root.toStdString())) {
        std::filesystem::remove_all(entry);
    }
}

// An empty `exitStatus` means that the program is to carry on, and 2 that the command line was
// refused. `port` again keeps "not given" apart from "given as empty".
void CommandLineTest::arguments_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<Maybe>("port");
    QTest::addColumn<std::optional<int>>("exitStatus");
    QTest::addColumn<QString>("errors");
    // Messages bear the name from the first argument: "fm" here, "fmpanel" in
    // actionValuesOutOfRange. A name fixed in the parser would fail one of the two tests.
    const QString tryHelp = "\nTry 'fm --help' for more information.\n";
    QTest::newRow("none") << QByteArrayList{"fm"} << Maybe() << std::optional<int>() << "";
    QTest::newRow("--port VALUE") << QByteArrayList{"/usr/bin/fm", "--port", "/dev/parport1"}
                                  << Maybe("/dev/parport1") << std::optional<int>() << "";
    QTest::newRow("--port=VALUE") << QByteArrayList{"fm", "--port=simulated"} << Maybe("simulated")
                                  << std::optional<int>() << "";
    QTest::newRow("--port given empty")
        << QByteArrayList{"fm", "--port", ""} << Maybe("") << std::optional<int>() << "";
    QTest::newRow("unknown option")
        << QByteArrayList{"fm", "--lpt"} << Maybe() << std::optional<int>(2)
        << "fm: Unknown option 'lpt'." + tryHelp;
    QTest::newRow("stray argument")
        << QByteArrayList{"fm", "/dev/parport0"} << Maybe() << std::optional<int>(2)
        << "fm: Unexpected argument '/dev/parport0'." + tryHelp;
    QTest::newRow("--port without its value")
        << QByteArrayList{"fm", "--port"} << Maybe() << std::optional<int>(2)
        << "fm: Missing value after '--port'." + tryHelp;
    // These options are neither refused nor reported, although the program does not act on them
    // itself; the application object reads them later. The last one takes no value, so nothing
    // after it may be swallowed.
    QTest::newRow("Qt's own options are left to Qt")
        << QByteArrayList{"fm", "-platform", "offscreen", "-style=fusion", "-reverse"} << Maybe()
        << std::optional<int>() << "";
    // The session's identifier is a word of its own. It has to be skipped together with its
    // option, or it would be refused as a stray argument, and the --port after it still has to be
    // read.
    QTest::newRow("a session manager's restart")
        << QByteArrayList{"fm", "-session", "10d2e3f4a5b6c7d8e9", "--port", "simulated"}
        << Maybe("simulated") << std::optional<int>() << "";
    QTest::newRow("--port bytes that are no UTF-8, as they came")
        << QByteArrayList{"fm", "--port", "simulated:/tmp/\xff\xfe.journal"}
        << Maybe("simulated:/tmp/\xff\xfe.journal") << std::optional<int>() << "";
    QTest::newRow("--port=bytes that are no UTF-8")
        << QByteArrayList{"fm", "--port=simulated:\xe9t\xe9"} << Maybe("simulated:\xe9t\xe9")
        << std::optional<int>() << "";
    // Qt's own options come with one dash, and so may ours: "-port" is read as the whole word, not
    // as a row of single-letter options p, o, r and t.
    QTest::newRow("one dash for a word of ours")
        << QByteArrayList{"fm", "-port", "simulated"} << Maybe("simulated") << std::optional<int>()
        << "";
}

void CommandLineTest::arguments() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(Maybe, port);
    QFETCH(std::optional<int>, exitStatus);
    QFETCH(QString, errors);
    const fm::CommandLine commandLine = fm::parseCommandLine(argumentsFrom(arguments));
    QCOMPARE(fromBytes(commandLine.port), port);
    QCOMPARE(commandLine.exitStatus, exitStatus);
    QCOMPARE(commandLine.errors, errors);
    // None of the rows asks for the help or the version, so there is nothing to print; what those
    // print is checked on the real program in answersWithoutADisplay.
    QCOMPARE(commandLine.output, QString());
}

namespace {

// The actions as one comparable line: "preset 3, on, status".
QString actionsShown(const std::vector<fm::Action>& actions) {
    QStringList shown;
    for (const fm::Action& action : actions) {
        using Kind = fm::Action::Kind;
        switch (action.kind) {
            case Kind::On:
                shown << "on";
                break;
            case Kind::Off:
                shown << "off";
                break;
            case Kind::Toggle:
                shown << "toggle";
                break;
            case Kind::Preset:
                shown << QString("preset %1").arg(action.number);
                break;
            case Kind::Tune:
                shown << QString("tune %1").arg(action.number);
                break;
            case Kind::Frequency:
                // The default number format drops trailing zeros, so "103." is shown as 103 and
                // "0099.500" as 99.5. What is compared is the value, not the way it was typed.
                shown << QString("frequency %1").arg(action.mhz);
                break;
            case Kind::OffAfter:
                shown << QString("off after %1 s").arg(action.number);
                break;
            case Kind::Status:
                shown << "status";
                break;
        }
    }
    return shown.join(", ");
}

}  // namespace

void CommandLineTest::actionsInTheirOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("actions");
    QTest::newRow("none: the window") << QStringList{} << "";
    QTest::newRow("in the order given")
        << QStringList{"--preset", "3", "--on", "--tune=200", "--off", "--toggle"}
        << "preset 3, on, tune 200, off, toggle";
    // Moving the status to the end makes it report the state after the other actions, whichever
    // place it was given. The others keep their order among themselves.
    QTest::newRow("--status last wherever it stands")
        << QStringList{"--status", "--preset", "9", "--off"} << "preset 9, off, status";
    // The values belong to their places and not to the option: "preset 1, on, preset 2" has to
    // come out, not the last value twice, nor both presets in a row.
    QTest::newRow("an option twice, each value in its place")
        << QStringList{"--preset", "1", "--on", "--preset", "2"} << "preset 1, on, preset 2";
    QTest::newRow("a frequency, a decimal point")
        << QStringList{"--frequency", "103.5"} << "frequency 103.5";
    QTest::newRow("a frequency without decimals")
        << QStringList{"--frequency", "99"} << "frequency 99";
    QTest::newRow("a frequency ending in its decimal point")
        << QStringList{"--frequency", "103."} << "frequency 103";
    QTest::newRow("a frequency with leading and trailing zeros")
        << QStringList{"--frequency", "0099.500"} << "frequency 99.5";
    QTest::newRow("the ends of the ranges")
        << QStringList{"--preset", "1", "--preset", "9", "--tune", "1", "--tune", "255"}
        << "preset 1, preset 9, tune 1, tune 255";
    // The duration is kept in seconds, so 30 without a unit becomes 30 * 60 = 1800.
    QTest::newRow("sleep: a bare number is minutes")
        << QStringList{"--off-after", "30"} << "off after 1800 s";
    QTest::newRow("sleep in seconds, minutes, hours")
        << QStringList{"--off-after", "90s", "--off-after", "2m", "--off-after", "1h"}
        << "off after 90 s, off after 120 s, off after 3600 s";
    QTest::newRow("sleep 0 cancels") << QStringList{"--off-after", "0"} << "off after 0 s";
    // The longest duration taken: 168 hours * 3600 = 604800 seconds. One hour more is refused in
    // actionValuesOutOfRange.
    QTest::newRow("sleep of a week") << QStringList{"--off-after", "168h"} << "off after 604800 s";
    // The port is a setting and no action, so it leaves no trace in the list.
    QTest::newRow("with the port") << QStringList{"--port", "simulated", "--status"} << "status";
}

void CommandLineTest::actionsInTheirOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, actions);
    // The first element stands for the program's name, as in argv. Without it the first option
    // would be taken for the name and skipped.
    std::vector<std::string> all{"fmpanel"};
    for (const QString& argument : arguments) {
        all.push_back(argument.toStdString());
    }
    const fm::CommandLine commandLine = fm::parseCommandLine(all);
    QCOMPARE(commandLine.exitStatus, std::optional<int>());
    QCOMPARE(commandLine.errors, QString());
    QCOMPARE(actionsShown(commandLine.actions), actions);
}

// The pairs are written out and not taken from the table under test, so an entry with a wrong
// option fails. A new kind of action needs a row here.
void CommandLineTest::everyActionHasItsOption_data() {
    QTest::addColumn<fm::Action::Kind>("kind");
    QTest::addColumn<QString>("option");
    using Kind = fm::Action::Kind;
    QTest::newRow("on") << Kind::On << "on";
    QTest::newRow("off") << Kind::Off << "off";
    QTest::newRow("toggle") << Kind::Toggle << "toggle";
    QTest::newRow("preset") << Kind::Preset << "preset";
    QTest::newRow("tune") << Kind::Tune << "tune";
    QTest::newRow("frequency") << Kind::Frequency << "frequency";
    QTest::newRow("off-after") << Kind::OffAfter << "off-after";
    QTest::newRow("status") << Kind::Status << "status";
}

// Each action is asked for by its own option, and the option asks for that action alone; the
// bus method of each is MprisAdaptorTest's.
void CommandLineTest::everyActionHasItsOption() {
    QFETCH(fm::Action::Kind, kind);
    QFETCH(QString, option);
    // Comes first so that a missing entry is reported as a failure of this row, rather than as an
    // exception that escapes the test.
    QVERIFY_THROWS_NO_EXCEPTION(fm::entryOf(kind));
    // The whole list of names is compared, so a second name, such as a short form, would fail too.
    QCOMPARE(fm::entryOf(kind).option.names(), QStringList{option});
    QCOMPARE(fm::entryOf(option).kind, kind);
}

// No entry hides behind another of the same action or option, which would be found first.
void CommandLineTest::eachActionIsInTheTableOnce() {
    for (const fm::ActionEntry& entry : fm::actionTable()) {
        // Compares addresses and not contents: entryOf returns a reference into the table, to the
        // entry it finds first. A later duplicate would get the address of the earlier one, even
        // if both held the same.
        QCOMPARE(&fm::entryOf(entry.kind), &entry);
        QCOMPARE(&fm::entryOf(entry.option.names().first()), &entry);
    }
}

void CommandLineTest::aMissInTheActionsIsAProgrammingError() {
    // -1 is the value of no entry. The lookup has to throw instead of returning some entry, since
    // a caller would then carry out an action that nobody asked for.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, fm::entryOf(static_cast<fm::Action::Kind>(-1)));
    // Options that are no actions: a miss is never taken for one.
    for (const char* option : {"port", "help", "h", "platform", "Toggle", ""}) {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, fm::entryOf(QString(option)));
    }
}

void CommandLineTest::actionValuesOutOfRange_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // The text that the parser has to give for a refused value. The three parts are filled in by
    // one call of arg, so a value is put in as it is and not searched for placeholders itself.
    const auto refused = [](const char* option, const char* takes, const char* value) {
        return QString(
                   "fmpanel: --%1 takes %2, not '%3'.\nTry 'fmpanel --help' for more "
                   "information.\n")
            .arg(option, takes, value);
    };
    const char* preset = "a preset from 1 to 9";
    const char* position = "a slider position from 1 to 255";
    const char* mhz = "MHz with a decimal point, such as 103.5";
    const char* duration = "a duration such as 30m, 90s or 1h, up to a week";
    QTest::newRow("preset 0") << QStringList{"--preset", "0"} << refused("preset", preset, "0");
    QTest::newRow("preset 10") << QStringList{"--preset", "10"} << refused("preset", preset, "10");
    QTest::newRow("preset -1") << QStringList{"--preset=-1"} << refused("preset", preset, "-1");
    QTest::newRow("preset with a sign")
        << QStringList{"--preset", "+3"} << refused("preset", preset, "+3");
    QTest::newRow("preset word") << QStringList{"--preset", "three"}
                                 << refused("preset", preset, "three");
    QTest::newRow("position 0") << QStringList{"--tune", "0"} << refused("tune", position, "0");
    QTest::newRow("position 256") << QStringList{"--tune", "256"}
                                  << refused("tune", position, "256");
    // Too large for a 32-bit number. It has to be refused like 256 and not wrap round into the
    // range.
    QTest::newRow("position of many digits")
        << QStringList{"--tune", "99999999999999"} << refused("tune", position, "99999999999999");
    QTest::newRow("decimal comma")
        << QStringList{"--frequency", "103,5"} << refused("frequency", mhz, "103,5");
    QTest::newRow("exponent") << QStringList{"--frequency", "1.035e2"}
                              << refused("frequency", mhz, "1.035e2");
    QTest::newRow("no number") << QStringList{"--frequency", "inf"}
                               << refused("frequency", mhz, "inf");
    // A comma is refused both as a decimal sign and as a separator of thousands. Skipping it would
    // turn "103,500" into 103500, and "0,103" into 103, a frequency the user did not write.
    QTest::newRow("a group separator before the digits")
        << QStringList{"--frequency", "0,103"} << refused("frequency", mhz, "0,103");
    QTest::newRow("a group separator among the digits")
        << QStringList{"--frequency", "103,500"} << refused("frequency", mhz, "103,500");
    QTest::newRow("two decimal points")
        << QStringList{"--frequency", "103.5.1"} << refused("frequency", mhz, "103.5.1");
    QTest::newRow("a decimal point alone")
        << QStringList{"--frequency", "."} << refused("frequency", mhz, ".");
    // Equal to zero as a number, but refused for its sign. The message asks for the right form, as
    // with the plus sign below, and does not speak of the scale.
    QTest::newRow("minus zero") << QStringList{"--frequency=-0"} << refused("frequency", mhz, "-0");
    QTest::newRow("a plus sign") << QStringList{"--frequency", "+103.5"}
                                 << refused("frequency", mhz, "+103.5");
    QTest::newRow("a blank after the digits")
        << QStringList{"--frequency", "103.5 "} << refused("frequency", mhz, "103.5 ");
    QTest::newRow("digits of another script")
        << QStringList{"--frequency", "١٠٣"} << refused("frequency", mhz, "١٠٣");
    QTest::newRow("unknown unit") << QStringList{"--off-after", "5x"}
                                  << refused("off-after", duration, "5x");
    QTest::newRow("unit alone") << QStringList{"--off-after", "m"}
                                << refused("off-after", duration, "m");
    // 169 hours are 608400 seconds, 3600 beyond the longest duration.
    QTest::newRow("beyond a week")
        << QStringList{"--off-after", "169h"} << refused("off-after", duration, "169h");
    // Both "x" and the later "0" are bad, and the message names the one that comes first on the
    // command line.
    QTest::newRow("the first bad value among good ones")
        << QStringList{"--on", "--preset", "2", "--tune", "x", "--preset", "0"}
        << refused("tune", position, "x");
}

void CommandLineTest::actionValuesOutOfRange() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    std::vector<std::string> all{"fmpanel"};
    for (const QString& argument : arguments) {
        all.push_back(argument.toStdString());
    }
    const fm::CommandLine commandLine = fm::parseCommandLine(all);
    QCOMPARE(commandLine.exitStatus, std::optional<int>(2));
    QCOMPARE(commandLine.errors, error);
    // One bad value drops the whole list, including the good actions before it, such as --on and
    // --preset 2 in the last row. Nothing is carried out halfway.
    QVERIFY(commandLine.actions.empty());
}

// The parser is not given the scale, so it passes any well-formed frequency on; whether it lies on
// the scale is decided by the program once the settings are read. Hence these rows run the
// program, and their message differs from that of a malformed number.
void CommandLineTest::frequenciesOnTheScale_data() {
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    const QString tryHelp = "\nTry 'fmpanel --help' for more information.\n";
    const auto off = [&](const QString& given, const QString& scale = "99.0 to 108.0") {
        return "fmpanel: --frequency " + given + " lies off the scale, " + scale + " MHz." +
               tryHelp;
    };
    // Left null, so no settings file is written and the built-in scale applies: 99.0 MHz at
    // position 1 and 108.0 MHz at 255.
    const QByteArray designed;
    // A step of the scale is 9 / 254 MHz, 0.0354.
    QTest::newRow("within half a step below the first end: position 1")
        << designed << "98.983" << 0 << "position=1";
    QTest::newRow("within half a step above the last end: position 255")
        << designed << "108.017" << 0 << "position=255";
    // 4.5 MHz above the first end is 4.5 * 254 / 9 = 127 steps, and counting starts at 1, so the
    // position is 128.
    QTest::newRow("the middle") << designed << "103.5" << 0 << "position=128";
    QTest::newRow("beyond half a step below the first end, named as given")
        << designed << "98.98" << 2 << off("98.98");
    QTest::newRow("off the scale below, named as given")
        << designed << "98.95" << 2 << off("98.95");
    QTest::newRow("beyond half a step above the last end")
        << designed << "108.02" << 2 << off("108.02");
    // A 1 with 400 zeros, beyond the range of a double. The message has to repeat the text that
    // was given, since the number alone would come out as infinity.
    const QString huge = "1" + QString(400, '0');
    QTest::newRow("more digits than a number holds") << designed << huge << 2 << off(huge);
    // 400 zeros after the point and then a 1, which a double can hold only as zero. The message
    // still repeats every digit.
    const QString tiny = "0." + QString(400, '0') + "1";
    QTest::newRow("a fraction smaller than a number holds") << designed << tiny << 2 << off(tiny);
    // Steps of 4.5 / 127 MHz, 0.0354, up to 128, and of 5.2 / 127, 0.0409, from there; a
    // straight line between the ends would have 9.7 / 254, 0.0382.
    const QByteArray bent("[Scale]\n255=108.4\n1=98.7\n128=103.2\n");
    const QByteArray straight("[Scale]\nfirst=98.7\nlast=108.4\n");
    QTest::newRow("a bent scale: the point between") << bent << "103.2" << 0 << "position=128";
    // 100 lies 1.3 MHz above the first point, or 1.3 / 0.0354 = 36.7 steps, so position 37.7,
    // rounded to 38.
    QTest::newRow("a bent scale: the position nearest") << bent << "100" << 0 << "position=38";
    // Position 38 is 37 steps above 98.7 and gives 100.011 MHz, printed with one decimal as 100.0.
    // The frequency reported is thus that of the position and not the one asked for.
    QTest::newRow("a bent scale: the frequency there") << bent << "100" << 0 << "frequency=100.0";
    // The same frequency on a straight line between the same ends: 1.3 / 0.0382 = 34.0 steps, so
    // position 35. The difference to 38 shows that the middle point is used.
    QTest::newRow("a straight scale: the position nearest")
        << straight << "100" << 0 << "position=35";
    // Half of the last step is 0.0409 / 2 = 0.0205 MHz, and 108.42 lies 0.02 above the end. On the
    // straight scale half a step is 0.0191, so the same frequency is refused there.
    QTest::newRow("a bent scale: within half its last step above the last end")
        << bent << "108.42" << 0 << "position=255";
    QTest::newRow("a straight scale: beyond half its step above the last end")
        << straight << "108.42" << 2 << off("108.42", "98.7 to 108.4");
    QTest::newRow("a bent scale: beyond half its last step above the last end")
        << bent << "108.421" << 2 << off("108.421", "98.7 to 108.4");
}

// The real program on a simulated board, without a panel: the frequency as the position it
// tunes, or the usage error that names it as it was given.
void CommandLineTest::frequenciesOnTheScale() {
    QFETCH(QByteArray, settingsFile);
    QFETCH(QString, frequency);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    WorkFolder folder;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("FM_PORT", "simulated:" + folder.journalPath());
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    variables.insert("XDG_STATE_HOME", folder.path("state"));
    if (!settingsFile.isNull()) {
        QVERIFY(QDir(folder.root()).mkpath("config/fm"));
        folder.write("config/fm/fm.conf", settingsFile);
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    process.start(FM_BINARY, {"--frequency", frequency, "--status"});
    // -1 waits without a time limit, so a slow machine does not fail the case. A program that
    // could not be started makes this return false.
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), exitCode);
    // The answer goes to standard output and a usage error to standard error, so the exit code
    // that the row expects also decides which of the two is read.
    const QString printed = QString::fromLocal8Bit(exitCode == 0 ? process.readAllStandardOutput()
                                                                 : process.readAllStandardError());
    if (exitCode == 0) {
        // Looks for a whole line and not for a part of the text: "position=1" must not be found in
        // "position=128".
        QVERIFY2(printed.split('\n').contains(output), qPrintable(printed));
    } else {
        QCOMPARE(printed, output);
    }
}

// Options of Qt that the parser hands on as well as leaving them to Qt. An absent one stays
// nullopt, so that a display named on the command line can be told from one named by a variable,
// as the messages in answersWithoutADisplay do.
void CommandLineTest::platformAndDisplayAreKept_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<std::optional<QString>>("platform");
    QTest::addColumn<std::optional<QString>>("display");
    QTest::newRow("neither") << QByteArrayList{"fm", "--port", "simulated"}
                             << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("both") << QByteArrayList{"fm", "-platform", "xcb", "-display", ":3"}
                          << std::optional<QString>("xcb") << std::optional<QString>(":3");
    // The ';' separates platforms to be tried in turn. The parser keeps the list as one text and
    // does not split it.
    QTest::newRow("a list of platforms, with two dashes")
        << QByteArrayList{"fm", "--platform=wayland;xcb"} << std::optional<QString>("wayland;xcb")
        << std::optional<QString>();
}

void CommandLineTest::platformAndDisplayAreKept() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(std::optional<QString>, platform);
    QFETCH(std::optional<QString>, display);
    const fm::CommandLine commandLine = fm::parseCommandLine(argumentsFrom(arguments));
    QCOMPARE(commandLine.exitStatus, std::optional<int>());
    QCOMPARE(commandLine.platform, platform);
    QCOMPARE(commandLine.display, display);
}

// An `environment` entry "NAME=value" sets a variable and "-NAME" removes it, on top of what the
// test sets for every row. Exit code 0 goes with an answer, 2 with a bad command line or setting,
// and 1 with a missing display.
void CommandLineTest::answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    const QString version = QString("fmpanel ") + fm::project::kVersion + "\n";
    // The beginning of the help. The list of options that follows is laid out by Qt, so the test
    // looks there for two fragments and not for the whole text.
    const QString usage =
        "Usage: fmpanel [--port VALUE] [ACTION...]\n"
        "Front panel for an FM tuner board on the parallel port.\n\n"
        "The settings file $XDG_CONFIG_HOME/fm/fm.conf (~/.config/fm/fm.conf) may name the port\n"
        "in [General] (port=VALUE), the scale in [Scale] (the frequencies measured at slider\n"
        "positions 1 to 255, as 128=103.2, first= and last= those at 1 and 255: MHz with a\n"
        "decimal point from 60 to 120, each at least 1 MHz below the next) and the presets'\n"
        "stations in [Stations] (1=Radio Vilnius to 9=...).\n\n"
        "Options:\n";
    const QStringList none;
    const QByteArray noFile;
    const QString noDisplay = "FM: no display: set DISPLAY or WAYLAND_DISPLAY\n";
    // %1 stands for the case's folder, where the settings file is config/fm/fm.conf.
    const QString settings = "%1/config/fm/fm.conf";
    QTest::newRow("--version") << QStringList{"--version"} << none << noFile << 0 << version << "";
    QTest::newRow("-v") << QStringList{"-v"} << none << noFile << 0 << version << "";
    QTest::newRow("--help") << QStringList{"--help"} << none << noFile << 0 << usage << "";
    QTest::newRow("-h") << QStringList{"-h"} << none << noFile << 0 << usage << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << none << noFile << 2 << ""
        << "fmpanel: Unknown option 'bogus'.\nTry 'fmpanel --help' for more information.\n";
    QTest::newRow("a stray argument")
        << QStringList{"lpt1"} << none << noFile << 2 << ""
        << "fmpanel: Unexpected argument 'lpt1'.\nTry 'fmpanel --help' for more information.\n";
    // No display is to be had in this row either, yet the message is about the port: the setting's
    // form is checked before the display is looked for.
    QTest::newRow("FM_PORT naming no port")
        << none << QStringList{"FM_PORT=lpt1"} << noFile << 2 << ""
        << "FM: FM_PORT='lpt1' names no port: leave it empty for the parallel port at 0x378, or "
           "set it to 'simulated', 'simulated:PATH' or a ppdev device such as '/dev/parport1'\n";
    QTest::newRow("--port naming no port, over FM_PORT")
        << QStringList{"--port", "lpt1"} << none << noFile << 2 << ""
        << "FM: --port='lpt1' names no port: leave it empty for the parallel port at 0x378, or "
           "set it to 'simulated', 'simulated:PATH' or a ppdev device such as '/dev/parport1'\n";
    // FM_PORT has to go, because the test sets it for each row and it would overrule the file's
    // port. The rows on stations and scales need no such removal, as the variable does not touch
    // those keys.
    QTest::newRow("the settings file's port naming no port")
        << none << QStringList{"-FM_PORT"} << QByteArray("port=lpt1\n") << 2 << ""
        << "FM: port='lpt1' in " + settings +
               " names no port: leave it empty for the parallel port at 0x378, or set it to "
               "'simulated', 'simulated:PATH' or a ppdev device such as '/dev/parport1'\n";
    QTest::newRow("a station of no preset")
        << none << none << QByteArray("[Stations]\n10=Ten\n") << 2 << ""
        << "FM: Stations/10 in " + settings + " names no preset: the keys are 1 to 9.\n";
    QTest::newRow("a scale the wrong way round")
        << none << none << QByteArray("[Scale]\nfirst=108.4\nlast=98.7\n") << 2 << ""
        << "FM: Scale/first in " + settings + " must lie below Scale/last.\n";
    // 1080 is a well-formed number, so it is the range of 60 to 120 MHz that refuses it.
    QTest::newRow("a scale end outside the FM bands")
        << none << none << QByteArray("[Scale]\nlast=1080\n") << 2 << ""
        << "FM: Scale/last in " + settings +
               " lies outside the FM bands: the scale's ends lie from 60 to 120 MHz.\n";
    QTest::newRow("a settings file that is no text")
        << none << QStringList{"-FM_PORT"} << QByteArray("port=@Invalid()\n") << 2 << ""
        << "FM: port in " + settings + " is a Qt @Invalid value, not text.\n";
    // Qt warns of it on standard error as it reads it; the one line says what is wrong.
    QTest::newRow("a typed value that Qt cannot decode")
        << none << QStringList{"-FM_PORT"} << QByteArray("port=@Variant(xyz)\n") << 2 << ""
        << "FM: port in " + settings + " is a Qt @Variant value, not text.\n";
    QTest::newRow("the simulated board") << none << none << noFile << 1 << "" << noDisplay;
    // The device does not exist, but the message speaks of the display. The port is thus opened
    // after the display is found, whereas the form of its name is checked before.
    QTest::newRow("a chosen device that cannot be opened: the display comes first")
        << QStringList{"--port", "/nonexistent/parport9"} << none << noFile << 1 << "" << noDisplay;
    // A display that was named is named back, so that a user who set DISPLAY is not told to.
    const auto unanswered = [](const QString& display) {
        return "FM: no display: " + display + " does not answer\n";
    };
    QTest::newRow("an X display that does not answer")
        << none << QStringList{"DISPLAY=:65000"} << noFile << 1 << ""
        << unanswered("the X display :65000 (DISPLAY)");
    QTest::newRow("-display naming one that does not answer")
        << QStringList{"-display", ":65000"} << none << noFile << 1 << ""
        << unanswered("the X display :65000 (-display)");
    // A Wayland display name without a slash is looked up in XDG_RUNTIME_DIR. Pointing that to the
    // case's folder, which has no such socket, keeps a compositor on the tester's desktop out of
    // the case.
    QTest::newRow("a Wayland compositor that does not answer")
        << none << QStringList{"WAYLAND_DISPLAY=wayland-fm-none", "XDG_RUNTIME_DIR=%1"} << noFile
        << 1 << "" << unanswered("the Wayland display wayland-fm-none (WAYLAND_DISPLAY)");
    // Without XDG_RUNTIME_DIR a plain name leads to no socket at all, so the message names the
    // missing variable beside the display.
    QTest::newRow("a Wayland display's name without XDG_RUNTIME_DIR")
        << none << QStringList{"WAYLAND_DISPLAY=wayland-0", "-XDG_RUNTIME_DIR"} << noFile << 1 << ""
        << unanswered(
               "the Wayland display wayland-0 (WAYLAND_DISPLAY, with XDG_RUNTIME_DIR unset)");
    // An absolute path is taken as the socket itself, so XDG_RUNTIME_DIR plays no part and is not
    // mentioned.
    QTest::newRow("a Wayland socket path that no compositor holds")
        << none << QStringList{"WAYLAND_DISPLAY=%1/wayland-0"} << noFile << 1 << ""
        << unanswered("the Wayland display %1/wayland-0 (WAYLAND_DISPLAY)");
    QTest::newRow("an X display and a Wayland compositor, neither answering")
        << none << QStringList{"DISPLAY=:65000", "WAYLAND_DISPLAY=%1/wayland-0"} << noFile << 1
        << ""
        << "FM: no display: neither the X display :65000 (DISPLAY) nor the Wayland display "
           "%1/wayland-0 (WAYLAND_DISPLAY) answers\n";
    // With the platform fixed to one, the advice names that platform's variable alone. With the
    // list further down it names both, in the order of the list.
    QTest::newRow("QT_QPA_PLATFORM=xcb without X")
        << none << QStringList{"QT_QPA_PLATFORM=xcb"} << noFile << 1 << ""
        << "FM: no display: set DISPLAY\n";
    QTest::newRow("QT_QPA_PLATFORM=xcb with an X display that does not answer")
        << none << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:65000"} << noFile << 1 << ""
        << unanswered("the X display :65000 (DISPLAY)");
    QTest::newRow("-platform wayland without Wayland")
        << QStringList{"-platform", "wayland"} << none << noFile << 1 << ""
        << "FM: no display: set WAYLAND_DISPLAY\n";
    QTest::newRow("a list of platforms of which none answers")
        << none << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << noFile << 1 << ""
        << "FM: no display: set WAYLAND_DISPLAY or DISPLAY\n";
    // These variables describe a session but name no display, so the result is the general advice,
    // as if nothing had been set.
    QTest::newRow("a Wayland session's variables without its compositor")
        << none << QStringList{"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE"} << noFile << 1
        << "" << noDisplay;
}

// The real program, with no display to be had: each way out is a status and one line, never
// Qt's abort, and the port is never touched.
void CommandLineTest::answersWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, settingsFile);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    WorkFolder folder;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Takes away what the tester's own desktop provides, so that a row starts without any display.
    // This has to come before the row's changes, some of which set the same variables again.
    for (const char* display :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        variables.remove(display);
    }
    variables.insert("FM_PORT", "simulated:" + folder.journalPath());
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    for (const QString& change : environment) {
        if (change.startsWith('-')) {
            variables.remove(change.mid(1));
        } else {
            // The name is what stands before the first '=', and the value is all that follows it,
            // so a value may itself hold a '='.
            variables.insert(change.section('=', 0, 0),
                             change.section('=', 1).replace("%1", folder.root()));
        }
    }
    if (!settingsFile.isNull()) {
        QVERIFY(QDir(folder.root()).mkpath("config/fm"));
        folder.write("config/fm/fm.conf", settingsFile);
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    process.start(FM_BINARY, arguments);
    QVERIFY(process.waitForFinished(-1));
    // Checked before the exit code, which means nothing after a crash. An abort inside Qt would
    // show up here as CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (output.startsWith("Usage")) {
        QVERIFY2(printed.startsWith(output), qPrintable(printed));
        QVERIFY2(printed.contains("--port <VALUE>") && printed.contains("-v, --version"),
                 qPrintable(printed));
    } else {
        QCOMPARE(printed, output);
    }
    // The whole of standard error is compared, so an additional warning from Qt would fail the row
    // even with the right line beside it.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             errors.replace("%1", folder.root()));
    // FM_PORT pointed the simulated board to this journal, so its absence shows that the board was
    // not written to.
    QVERIFY(!QFile::exists(folder.journalPath()));
}

// Both kinds of port keep something in the state folder, the simulated board its journal and a
// device its record, so both have to be stopped by the planted link.
void CommandLineTest::plantedStateFolderIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("the simulated board's journal")
        << QStringList{"--port", "simulated", "--status"};
    // A file that is no port: opening it first would fail with its own message.
    QTest::newRow("a ppdev device's record") << QStringList{"--port", "%1/parport0", "--on"};
}

// The real program, with $XDG_STATE_HOME/fm a link that another user planted in a folder they
// share: refused naming it before the port is opened, and nothing written where it leads.
void CommandLineTest::plantedStateFolderIsRefused() {
    QFETCH(QStringList, arguments);
    WorkFolder folder;
    folder.write("parport0", "");
    QVERIFY(QDir().mkpath(folder.path("elsewhere")));
    // A file that was there before, so that the last check sees both additions and losses in the
    // folder the link leads to.
    folder.write("elsewhere/kept", "kept\n");
    fm::test::plantFolderLink(folder.path("shared"), folder.path("elsewhere"));
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("XDG_STATE_HOME", folder.path("shared"));
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    variables.remove("FM_PORT");
    for (QString& argument : arguments) {
        argument.replace("%1", folder.root());
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    process.start(FM_BINARY, arguments);
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 1 and not 2: the command line and the settings are in order, and it is the state folder that
    // stops the program.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             "FM: " + folder.path("shared") +
                 "/fm: a symbolic link that another user may have made; FM writes its state "
                 "only in a folder of your own there, or through a link of yours in a folder "
                 "that no one else may write.\n");
    // Hidden entries are listed too, so a temporary file with a leading dot would not go
    // unnoticed.
    QCOMPARE(QDir(folder.path("elsewhere"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"kept"});
}

using Runs = QList<QStringList>;

// `latched` is the byte the board holds at the start. A station is 255 less the slider's position,
// so byte 30 means position 225, which is 99 + 224 * 9 / 254 = 106.9 MHz. `runs` holds the
// arguments of one program start after another.
void CommandLineTest::actionsOnThePortItself_data() {
    QTest::addColumn<QByteArray>("presetFile");
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<int>("latched");
    QTest::addColumn<Runs>("runs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    // Nine stations, one for each preset. Preset 3 holds 30, which is the byte that the rows
    // expecting atPreset3 start from or tune to.
    const QByteArray stations = fm::test::presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
    const QByteArray noFile;
    const QByteArray noSettings;
    const QString atPreset3 =
        "radio=on\nposition=225\nstation=30\nfrequency=106.9\npreset=3\nname=Preset 3\n";
    // The same station when no preset can be matched: the number is 0 and the name is empty, but
    // both lines are still printed.
    const QString atNoPreset =
        "radio=on\nposition=225\nstation=30\nfrequency=106.9\npreset=0\nname=\n";
    QTest::newRow("--status names the preset of the station that data.ctf gives")
        << stations << noSettings << 30 << Runs{{"--status"}} << 0 << atPreset3 << "";
    // The board starts at 128, so the 30 that the second run reports must have been written by the
    // first. The state passes from one to the other through the journal.
    QTest::newRow("--preset 3, then --status")
        << stations << noSettings << 128 << Runs{{"--preset", "3"}, {"--status"}} << 0 << atPreset3
        << "";
    QTest::newRow("--status without data.ctf")
        << noFile << noSettings << 30 << Runs{{"--status"}} << 0 << atNoPreset << "";
    // Byte 0 is the upper end: position 255 and 108.0 MHz. It is a station like the others and not
    // a sign that nothing is tuned.
    QTest::newRow("--status at station 0 without data.ctf")
        << noFile << noSettings << 0 << Runs{{"--status"}} << 0
        << "radio=on\nposition=255\nstation=0\nfrequency=108.0\npreset=0\nname=\n"
        << "";
    // A preset file that does not read costs the status its preset and name, nothing more. The
    // same kind of fault stops --preset, as the rows at the end show.
    QTest::newRow("--status with a data.ctf that does not read")
        << QByteArray("10\r\nx\r\n") << noSettings << 30 << Runs{{"--status"}} << 0 << atNoPreset
        << "";
    // The file holds 255, which would be position 0, below the first. The board gets 254, position
    // 1, and the report shows that byte while still naming preset 9.
    QTest::newRow("--tune 1, then --preset 9 holding 255 --status: the byte written")
        << fm::test::presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 255}) << noSettings << 128
        << Runs{{"--tune", "1"}, {"--preset", "9", "--status"}} << 0
        << "radio=on\nposition=1\nstation=254\nfrequency=99.0\npreset=9\nname=Preset 9\n"
        << "";
    // 70 characters that take two bytes each in UTF-8. The name has to come out uncut, and the
    // text before "name=" stays that of atPreset3.
    const QString longName = QString(70, u'ž');
    QTest::newRow("name= whole, as configured")
        << stations << ("[Stations]\n3=" + longName.toUtf8() + "\n") << 30 << Runs{{"--status"}}
        << 0 << atPreset3.section("name=", 0, 0) + "name=" + longName + "\n"
        << "";
    // %1 stands for the folder the command runs in.
    QTest::newRow("--preset without data.ctf names the file")
        << noFile << noSettings << 30 << Runs{{"--preset", "1"}} << 1 << ""
        << "FM: %1/data.ctf: File not found.\n";
    // Preset 1 stands on a good line, yet the fifth line stops the command: the file has to read
    // as a whole before one of its stations is used.
    QTest::newRow("--preset names the bad line")
        << QByteArray("10\r\n20\r\n30\r\n40\r\n5 0\r\n60\r\n70\r\n80\r\n90\r\n") << noSettings << 30
        << Runs{{"--preset", "1"}} << 1 << ""
        << "FM: %1/data.ctf, line 5: '5 0' is not a valid integer value.\n";
}

// The real program where no panel runs: it acts on the simulated board itself, and reads
// data.ctf in the folder it runs in, never writing it.
void CommandLineTest::actionsOnThePortItself() {
    QFETCH(QByteArray, presetFile);
    QFETCH(QByteArray, settingsFile);
    QFETCH(int, latched);
    QFETCH(Runs, runs);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    WorkFolder folder;
    // The journal is the simulated board's memory, so a write recorded before the first start
    // decides what the program finds there.
    folder.seedJournal({QString("write 0x378 %1").arg(latched)});
    if (!presetFile.isNull()) {
        folder.write("data.ctf", presetFile);
    }
    if (!settingsFile.isNull()) {
        QVERIFY(QDir(folder.root()).mkpath("config/fm"));
        folder.write("config/fm/fm.conf", settingsFile);
    }
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Cuts the program off from the tester's desktop and its session bus, so that no panel running
    // there can be handed the action.
    for (const char* desktop : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
        variables.remove(desktop);
    }
    variables.insert("FM_PORT", "simulated:" + folder.journalPath());
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    variables.insert("XDG_STATE_HOME", folder.path("state"));
    QProcess process;
    process.setProcessEnvironment(variables);
    for (const QStringList& arguments : runs) {
        // Guards the runs before the last, which have to end with 0. In the first round the
        // process has not been started yet and its exit code is 0, so the check passes.
        if (process.state() != QProcess::NotRunning || process.exitCode() != 0) {
            QFAIL(qPrintable(process.readAllStandardError()));
        }
        // No working folder is set, so the program inherits this process's current one. The rows
        // rely on that being the case's folder, where data.ctf was written.
        process.start(FM_BINARY, arguments);
        QVERIFY(process.waitForFinished(-1));
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Read as UTF-8 because a station's name may go beyond ASCII, as in the row with the long
    // name. The checks here concern the last run.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), output);
    // The canonical path has its symbolic links resolved. The two forms differ where the folder
    // for temporary files is reached through a link.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             errors.replace("%1", QFileInfo(folder.root()).canonicalFilePath()));
    // "<missing>" is what reading an absent file gives, so this covers both cases: an existing
    // data.ctf is unchanged, and an absent one was not created.
    QCOMPARE(folder.read("data.ctf"), presetFile.isNull() ? "<missing>" : presetFile);
}

// The class has Q_OBJECT and is declared in this source file, not in a header, so the code that
// moc generates for it has to be included below. Without that, the class's meta-object would be
// undefined.
FM_TEST(CommandLineTest);
#include "CommandLineTest.moc"

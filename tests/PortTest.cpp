/*
 * Tests how a port is chosen, opened, locked and recorded, without needing a parallel port on the
 * machine. Temporary folders play the kernel's port list, the firmware's list and the device
 * folder, and SystemPaths points the search at them. Plain files stand in for devices: they can be
 * opened and locked but refuse the ppdev ioctl, which leads the search to its error texts or to
 * the simulated board. Bodies that must run without root's rights go through childReport(), which
 * brings back their result or error as text. Expected messages are compared whole, so a change of
 * wording in the port code must be made here too.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "port/LockedFile.h"
#include "port/ParallelPorts.h"
#include "port/PortError.h"
#include "port/PortSelection.h"
#include "port/PpdevPort.h"
#include "port/RecordedControlPort.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/CauseOf.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::Register;
using fm::SimulatedBoard;
using fm::test::childReport;
using fm::test::errorOf;
using fm::test::ScopedEnvironment;
using fm::test::WorkFolder;

class PortTest : public QObject {
    Q_OBJECT
private slots:
    void controlRecordStandsForTheClaimedRegister();
    // Qt Test calls a _data function before the test it is named after and then runs that test
    // once for each row, so the two must agree on the names and types of the columns.
    void controlRecordIgnoresWhatIsNoRecord_data();
    void controlRecordIgnoresWhatIsNoRecord();
    void journalRecordsEveryAccess();
    void registersStartFromTheLastWrites();
    void journalFolderIsCreated();
    void malformedJournal_data();
    void malformedJournal();
    void secondBoardOnAJournalIsRefused();
    void settings_data();
    void settings();
    void defaultJournalFollowsXdgStateHome();
    void chosenDevice_data();
    void chosenDevice();
    void hardwareSearch_data();
    void hardwareSearch();
    void deniedPortIsExplained();
    void secondPanelIsRefusedAtOnce();
    void portListedAt_data();
    void portListedAt();
    void ppdevDeviceIsFoundByBase();
    void ppdevFailureNamesTheSystemReason();
    void failuresKeepTheirCause_data();
    void failuresKeepTheirCause();
    void stateFolderLink_data();
    void stateFolderLink();
    void recordStaysInTheFolderOpened();
};

// The expected lines show the pairing of registers and addresses that the other journal tests rely
// on: Data is 0x378 and Control is 0x37a, and values are written in decimal. A Data register that
// was never written reads as 0.
void PortTest::journalRecordsEveryAccess() {
    WorkFolder folder;
    {
        SimulatedBoard board(folder.journalPath().toStdString());
        board.write(Register::Control, 0);
        QCOMPARE(board.read(Register::Data), 0);
        board.write(Register::Data, 200);
        QCOMPARE(board.read(Register::Data), 200);
        board.write(Register::Control, 2);
        QCOMPARE(board.read(Register::Control), 2);
        // Flushed as each access happens, not when the board goes.
        QCOMPARE(folder.journal().size(), 6);
    }
    QCOMPARE(folder.journal(), (QStringList{"write 0x37a 0", "read 0x378 0", "write 0x378 200",
                                            "read 0x378 200", "write 0x37a 2", "read 0x37a 2"}));
}

void PortTest::registersStartFromTheLastWrites() {
    WorkFolder folder;
    // Data is written twice, 10 and then 254, and the later value must win. The reads in between
    // are valid lines but set nothing. The new board then appends to these five lines and does not
    // start the journal afresh.
    const QStringList seed{"write 0x378 10", "write 0x37a 2", "read 0x378 10", "write 0x378 254",
                           "read 0x37a 2"};
    folder.seedJournal(seed);
    SimulatedBoard board(folder.journalPath().toStdString());
    QCOMPARE(board.read(Register::Data), 254);
    QCOMPARE(board.read(Register::Control), 2);
    QCOMPARE(folder.journal(), seed + QStringList({"read 0x378 254", "read 0x37a 2"}));
}

void PortTest::journalFolderIsCreated() {
    WorkFolder folder;
    // Neither state nor state/fm exists yet, so the board has to make both before it can create
    // the journal.
    SimulatedBoard board(folder.path("state/fm/port.journal").toStdString());
    QCOMPARE(board.read(Register::Data), 0);
    QCOMPARE(folder.read("state/fm/port.journal"), "read 0x378 0\n");
}

void PortTest::malformedJournal_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown verb") << QByteArray("write 0x378 1\npoke 0x378 1\n")
                                  << "line 2: 'poke 0x378 1'";
    // The row shows that 0x379 is no valid address in a journal, although it lies between the two
    // that are.
    QTest::newRow("status register") << QByteArray("write 0x379 1\n") << "line 1: 'write 0x379 1'";
    QTest::newRow("upper-case address")
        << QByteArray("write 0x37A 1\n") << "line 1: 'write 0x37A 1'";
    // 256 is the first value that no longer fits in a byte.
    QTest::newRow("byte too large")
        << QByteArray("write 0x378 256\n") << "line 1: 'write 0x378 256'";
    QTest::newRow("leading zero") << QByteArray("write 0x378 07\n") << "line 1: 'write 0x378 07'";
    QTest::newRow("trailing blank") << QByteArray("read 0x37a 0 \n") << "line 1: 'read 0x37a 0 '";
    QTest::newRow("empty line") << QByteArray("write 0x378 1\n\n") << "line 2: ''";
    // The literal is split so that the NUL is not read together with the digits after it: "\0378"
    // would be the octal escape \037 followed by an 8. The length is passed because QByteArray
    // would otherwise stop at the first NUL.
    QTest::newRow("control bytes are shown escaped") << QByteArray(
                                                            "write 0x\x01\0"
                                                            "378 1\n",
                                                            17)
                                                     << "line 1: 'write 0x\\x01\\x00378 1'";
}

void PortTest::malformedJournal() {
    QFETCH(QByteArray, journal);
    QFETCH(QString, error);
    WorkFolder folder;
    folder.write("port.journal", journal);
    // The constructor itself must fail, with the path, the number of the line counted from 1 and
    // the line's text in quotes.
    QCOMPARE(errorOf([&] { SimulatedBoard board(folder.journalPath().toStdString()); }),
             folder.journalPath() + ", " + error + " is not a register access");
    // A journal that is refused keeps its bytes, so the user can still look at it or mend it.
    QCOMPARE(folder.read("port.journal"), journal);
}

void PortTest::secondBoardOnAJournalIsRefused() {
    WorkFolder folder;
    SimulatedBoard first(folder.journalPath().toStdString());
    first.write(Register::Data, 5);
    // Both boards live in this process, so the lock has to work between two openings in one
    // process and not just between processes. That is also why the process named in the message is
    // the test's own.
    QCOMPARE(errorOf([&] { SimulatedBoard second(folder.journalPath().toStdString()); }),
             "The port is in use by another panel (" + folder.journalPath() + ", process " +
                 QString::number(QCoreApplication::applicationPid()) + ")");
    // The refused board has left no line in the journal, and the first one's write is intact.
    QCOMPARE(folder.journal(), QStringList{"write 0x378 5"});
}

void PortTest::settings_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("simulated") << "simulated" << true;
    QTest::newRow("simulated at a path") << "simulated:%1" << true;
    QTest::newRow("simulated with an empty path") << "simulated:" << false;
    QTest::newRow("unknown word") << "lpt1" << false;
    QTest::newRow("case matters") << "Simulated" << false;
    QTest::newRow("device without its folder") << "parport1" << false;
}

void PortTest::settings() {
    QFETCH(QString, setting);
    QFETCH(bool, accepted);
    WorkFolder folder;
    const ScopedEnvironment stateHome("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    // Puts the journal's path in place of %1 in the one row that has it; the other settings pass
    // through unchanged.
    setting = setting.arg(folder.journalPath());
    const fm::PortSetting named{setting.toStdString(), "FM_PORT", {}};
    if (!accepted) {
        const QString refusal = "FM_PORT='" + setting +
                                "' names no port: leave it empty for the parallel port at 0x378, "
                                "or set it to 'simulated', 'simulated:PATH' or a ppdev device "
                                "such as '/dev/parport1'";
        // The check made beforehand and the opening itself must refuse with the same words, so a
        // setting that passes one cannot be turned away as unknown by the other.
        QCOMPARE(errorOf([&] { fm::checkPortSetting(named); }), refusal);
        QCOMPARE(errorOf([&] { fm::openPort(named); }), refusal);
        return;
    }
    // The check opens nothing: no journal, no folder for it.
    fm::checkPortSetting(named);
    // Hidden entries are listed as well, so a lock file or a folder made by the check would show
    // up here.
    QCOMPARE(QDir(folder.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    const auto choice = fm::openPort(named);
    QVERIFY(choice.notice.empty());
    choice.port->write(Register::Data, 9);
    // The bare word puts the journal under XDG_STATE_HOME, which is the work folder's state here;
    // a path in the setting is used as it stands.
    const QString journal = setting == "simulated" ? "state/fm/port.journal" : "port.journal";
    QCOMPARE(folder.read(journal), "write 0x378 9\n");
}

void PortTest::defaultJournalFollowsXdgStateHome() {
    // HOME stays set for the whole test, while XDG_STATE_HOME takes three forms in turn: an
    // absolute path is used, and a relative one or none at all falls back to .local/state under
    // HOME.
    const ScopedEnvironment home("HOME", "/home/listener");
    {
        const ScopedEnvironment stateHome("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(fm::defaultJournalPath(), "/somewhere/state/fm/port.journal");
    }
    {
        const ScopedEnvironment stateHome("XDG_STATE_HOME", "relative/is/ignored");
        QCOMPARE(fm::defaultJournalPath(), "/home/listener/.local/state/fm/port.journal");
    }
    const ScopedEnvironment stateHome("XDG_STATE_HOME", std::nullopt);
    QCOMPARE(fm::defaultJournalPath(), "/home/listener/.local/state/fm/port.journal");
}

namespace {

// A system as the port search sees it, in a folder: the kernel's port list, device files and the
// firmware's devices.
constexpr QFile::Permissions kReadWriteForAll = QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::WriteGroup |
                                                QFile::ReadOther | QFile::WriteOther;

// Keeps a reference to the work folder, which must therefore outlive it. The tests declare the
// WorkFolder first for that reason.
class FakeSystem {
public:
    explicit FakeSystem(const WorkFolder& folder) : folder_(folder) {
        // Just the device folder is made at once. The lists parport and pnp come into being with
        // their first entry, so a system without ports has no list at all, and the search reports
        // "No such file or directory" for it.
        QDir(folder.root()).mkpath("dev");
    }

    fm::SystemPaths paths() const {
        return {folder_.path("parport").toStdString(), folder_.path("dev").toStdString(),
                folder_.path("pnp").toStdString()};
    }

    // parportN in the kernel's list at `base`, with its device file unless `withDevice` is false.
    void listPort(int number, int base, bool withDevice = true) const {
        const QString name = "parport" + QString::number(number);
        QDir(folder_.root()).mkpath("parport/" + name);
        // The base goes into the file in decimal: 0x378 becomes "888", a tab and "0".
        folder_.write("parport/" + name + "/base-addr", QByteArray::number(base) + "\t0\n");
        if (withDevice) {
            folder_.write("dev/" + name, "");
            // The child may run as another user than the one who made the file. With read and
            // write for all, the opening succeeds and the failure comes from PPCLAIM, which a
            // plain file answers with ENOTTY.
            QFile::setPermissions(folder_.path("dev/" + name), kReadWriteForAll);
        }
    }

    // A device of the firmware's list, with /dev/port beside it for direct I/O.
    void firmwareDevice(const QString& id, const QString& resources) const {
        // The count goes up before it is used, so the first device is 00:01, and a second call on
        // the same system gets a folder of its own.
        const QString folder = "pnp/00:0" + QString::number(++firmwareDevices_);
        QDir(folder_.root()).mkpath(folder);
        folder_.write(folder + "/id", id.toLatin1() + "\n");
        folder_.write(folder + "/resources", resources.toLatin1());
        // An empty file is enough to make direct I/O look available. Without a firmware device
        // there is no dev/port, and the search meets ENOENT there.
        folder_.write("dev/port", "");
    }

    void usbPrinterAdapter(int number) const {
        QDir(folder_.root()).mkpath("dev/usb");
        folder_.write("dev/usb/lp" + QString::number(number), "");
    }

private:
    const WorkFolder& folder_;
    // Mutable because the setups receive the system as a const reference, yet have to number the
    // devices they add.
    mutable int firmwareDevices_ = 0;
};

using Setup = std::function<void(const FakeSystem&)>;

// The text with the folder's path for each %1.
QString in(const WorkFolder& folder, QString text) {
    // Replaces each %1 in the text, however many there are, and leaves a text without one as it
    // is. The parameter is a copy, because replace() changes the string in place.
    return text.replace("%1", folder.root());
}

// The name of the ordinary user that childReport() runs a body as: nobody, where the tests run
// as root.
QString ordinaryUser() {
    return ::geteuid() == 0 ? QString("nobody") : QString(::getpwuid(::getuid())->pw_name);
}

// How the program says that a port is chosen, as the search is given it.
std::string chooseAs(const std::string& device) {
    // The word "choose" has to match the one in choosable(), which builds the text expected from
    // it.
    return "choose " + device;
}

// How the notice lists a port, with the program's words for choosing it.
QString choosable(const QString& root, const QString& device, const QString& base) {
    const QString path = root + "/dev/" + device;
    // For root "%1", device parport0 and base 0x378 this gives "%1/dev/parport0 at 0x378 (choose
    // %1/dev/parport0)". The %1 is filled in later by in(), when the work folder exists.
    return path + " at " + base + " (choose " + path + ")";
}

}  // namespace

void PortTest::chosenDevice_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "%1/dev/parport9"
                             << "%1/dev/parport9: No such file or directory";
    // A file of the test's own, not /dev/null, whose lock other tests running at the same
    // time would hold.
    QTest::newRow("not a ppdev device") << "%1/not-a-port"
                                        << "%1/not-a-port: PPCLAIM: Inappropriate ioctl for device";
}

// A port chosen by name is that port or an error: never the simulated board in its place.
void PortTest::chosenDevice() {
    QFETCH(QString, device);
    QFETCH(QString, error);
    WorkFolder folder;
    const ScopedEnvironment stateHome("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    const FakeSystem system(folder);
    // A port is listed at the usual base, so the test would also notice if the search took that
    // one in place of the device named.
    system.listPort(0, 0x378);
    folder.write("not-a-port", "");
    QCOMPARE(errorOf([&] {
                 fm::openPort({in(folder, device).toStdString(), "--port", {}}, system.paths());
             }),
             in(folder, error));
    // No state folder means that no default journal was begun, so the simulated board was not
    // opened behind the error.
    QVERIFY(!QFile::exists(folder.path("state")));
}

void PortTest::hardwareSearch_data() {
    // A row carries a function that builds its system, since the folder it fills is made afresh
    // when the row runs.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("reasons");
    QTest::addColumn<QString>("advice");
    // Shared by the rows in which neither the firmware nor the kernel lists 0x378. Direct I/O is
    // then not tried, and the reason names both lists that were searched.
    const QString noFirmwarePort =
        "Through direct I/O: no parallel port is listed at 0x378 (%1/pnp, %1/parport).";
    QTest::newRow("no port anywhere")
        << Setup([](const FakeSystem&) {})
        << "Through ppdev: the kernel knows no parallel port (%1/parport: No such file or "
           "directory). " +
               noFirmwarePort
        << "To use the board, load the ppdev module (sudo modprobe ppdev), join the lp group "
           "(sudo adduser " +
               ordinaryUser() + " lp) and log in again";
    // The kernel's listing of 0x378 is enough for direct I/O to be tried as well. It fails on the
    // missing dev/port, as no firmware device was added that would have made the file.
    QTest::newRow("ppdev port found, but no board answers")
        << Setup([](const FakeSystem& system) { system.listPort(0, 0x378); })
        << "Through ppdev: %1/dev/parport0: PPCLAIM: Inappropriate ioctl for device. Through "
           "direct I/O: %1/dev/port: No such file or directory."
        << "The kernel knows these parallel ports: " + choosable("%1", "parport0", "0x378");
    QTest::newRow("only a port at 0x278, listed by the firmware too: no direct I/O at 0x378")
        << Setup([](const FakeSystem& system) {
               system.listPort(0, 0x278);
               system.firmwareDevice("PNP0400", "state = active\nio 0x278-0x27f\nirq 7\n");
           })
        << "Through ppdev: the kernel lists no parallel port at 0x378. " + noFirmwarePort
        << "The kernel knows these parallel ports: " + choosable("%1", "parport0", "0x278");
    QTest::newRow("cards listed in the order of their numbers")
        << Setup([](const FakeSystem& system) {
               // 10 is added before 2, and as text "parport10" would also sort before "parport2".
               // Only an order by number gives the expected list. The firmware's device at 0x3f8
               // must not appear in it.
               system.listPort(10, 0xe000);
               system.listPort(2, 0xd010);
               system.firmwareDevice("PNP0501", "io 0x3f8-0x3ff\n");
           })
        << "Through ppdev: the kernel lists no parallel port at 0x378. " + noFirmwarePort
        << "The kernel knows these parallel ports: " + choosable("%1", "parport2", "0xd010") +
               ", " + choosable("%1", "parport10", "0xe000");
    QTest::newRow("port listed without ppdev loaded")
        << Setup([](const FakeSystem& system) { system.listPort(0, 0xd010, false); })
        << "Through ppdev: the kernel lists no parallel port at 0x378. " + noFirmwarePort
        << "The kernel knows these parallel ports: " + choosable("%1", "parport0", "0xd010") +
               ". To reach a port through ppdev, load the ppdev module (sudo modprobe ppdev)";
    QTest::newRow("USB printer adapters only")
        << Setup([](const FakeSystem& system) {
               // Added in the order 1, 0 and expected as lp0, lp1, so the notice must sort them.
               system.usbPrinterAdapter(1);
               system.usbPrinterAdapter(0);
           })
        << "Through ppdev: the kernel knows no parallel port (%1/parport: No such file or "
           "directory). " +
               noFirmwarePort
        << "%1/dev/usb/lp0, %1/dev/usb/lp1 are USB printer adapters, which cannot drive the "
           "board: it passes only printer data, not the register lines. The board needs a "
           "parallel port, such as one on a PCI Express card";
}

// Run as an ordinary user, for whom direct I/O is refused by the kernel as it would be for any
// user but root, and the fixture's files are what they say.
void PortTest::hardwareSearch() {
    QFETCH(Setup, setup);
    QFETCH(QString, reasons);
    QFETCH(QString, advice);
    WorkFolder folder;
    // When the tests run as root, the child becomes another user, who must be able to enter this
    // folder and create the state folder and its journal in it.
    QFile::setPermissions(folder.root(), QFile::permissions(folder.root()) | QFile::ExeOther |
                                             QFile::ReadOther | QFile::WriteOther);
    const FakeSystem system(folder);
    setup(system);
    const QString root = folder.root();
    const std::string report = childReport(
        [&] {
            const ScopedEnvironment stateHome("XDG_STATE_HOME", (root + "/state").toLocal8Bit());
            // An empty setting starts the search. The function given last supplies the words for
            // choosing a port, which the notice puts in brackets after each one it lists.
            const auto choice = fm::openPort({"", "FM_PORT", {}, chooseAs}, system.paths());
            // The write shows that the port handed back works as the simulated board. The parent
            // finds it in the journal once the child is done.
            choice.port->write(Register::Control, 0);
            return choice.notice;
        },
        true);
    // The notice has a fixed order: that the port cannot be reached, where the journal is, the
    // reason for each way tried, and last the advice.
    QCOMPARE(QString::fromStdString(report),
             "The parallel port at 0x378 cannot be reached, so the panel runs on the simulated "
             "board (journal " +
                 root + "/state/fm/port.journal). " + in(folder, reasons) + " " +
                 in(folder, advice));
    QCOMPARE(folder.read("state/fm/port.journal"), "write 0x37a 0\n");
}

void PortTest::deniedPortIsExplained() {
    WorkFolder folder;
    QFile::setPermissions(folder.root(), QFile::permissions(folder.root()) | QFile::ExeOther |
                                             QFile::ReadOther | QFile::WriteOther);
    const FakeSystem system(folder);
    // The base is not 0x378, so the search does not try to open this device for itself; it just
    // tells the user that it is there and closed to them.
    system.listPort(0, 0xd010);
    const QString device = folder.path("dev/parport0");
    // With no permission bits left, the file is closed even to its owner. Root would still get in,
    // which is why the openings below run as an ordinary user.
    QVERIFY(QFile::setPermissions(device, {}));
    // Read from the file, because the group depends on who runs the tests.
    const QString group = QFileInfo(device).group();
    const QString advice = "it belongs to the group " + group + ": join it with sudo adduser " +
                           ordinaryUser() + " " + group + " and log in again";
    // Gives the notice if a port was opened and the error's text if not, so the two cases below
    // can both be compared as strings.
    const auto asOrdinaryUser = [&](const fm::PortSetting& setting) {
        return QString::fromStdString(childReport(
            [&] {
                const ScopedEnvironment stateHome("XDG_STATE_HOME",
                                                  folder.path("state").toLocal8Bit());
                return fm::openPort(setting, system.paths()).notice;
            },
            true));
    };
    QVERIFY2(asOrdinaryUser({"", "FM_PORT", {}})
                 .endsWith(". You may not open " + device + ": " + advice),
             qPrintable(asOrdinaryUser({"", "FM_PORT", {}})));
    // Named directly, the same device is an error and not a notice: there is no fallback to the
    // simulated board, and the advice moves into brackets after the system's reason.
    QCOMPARE(asOrdinaryUser({device.toStdString(), "--port", {}}),
             device + ": Permission denied (" + advice + ")");
}

void PortTest::portListedAt_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("listed");
    QTest::newRow("nothing listed") << Setup([](const FakeSystem&) {}) << false;
    QTest::newRow("firmware port at 0x378") << Setup([](const FakeSystem& system) {
        system.firmwareDevice("PNP0400", "state = active\nio 0x378-0x37f\nirq 7\n");
    }) << true;
    // The range wanted is on the second io line, so the search may not stop at the first one.
    QTest::newRow("firmware ECP port at 0x378, high range too")
        << Setup([](const FakeSystem& system) {
               system.firmwareDevice("PNP0401", "state = active\nio 0x778-0x77b\nio 0x378-0x37f\n");
           })
        << true;
    QTest::newRow("firmware port at 0x278 only") << Setup([](const FakeSystem& system) {
        system.firmwareDevice("PNP0400", "state = active\nio 0x278-0x27f\n");
    }) << false;
    // The range fits but the device's id is that of a serial port, so the id has to be checked
    // along with the addresses.
    QTest::newRow("a serial port's range at 0x378") << Setup([](const FakeSystem& system) {
        system.firmwareDevice("PNP0501", "io 0x378-0x37f\n");
    }) << false;
    QTest::newRow("a range that only begins with the same digits")
        << Setup([](const FakeSystem& system) {
               // 0x3780 starts with the characters 0x378. A comparison of text by its beginning
               // would take it for the port, so the whole number must be compared.
               system.firmwareDevice("PNP0400", "io 0x3780-0x3787\n");
           })
        << false;
    QTest::newRow("kernel port at 0x378")
        << Setup([](const FakeSystem& system) { system.listPort(1, 0x378); }) << true;
    QTest::newRow("kernel port at 0x278")
        << Setup([](const FakeSystem& system) { system.listPort(0, 0x278); }) << false;
}

void PortTest::portListedAt() {
    QFETCH(Setup, setup);
    QFETCH(bool, listed);
    WorkFolder folder;
    const FakeSystem system(folder);
    setup(system);
    QCOMPARE(fm::parallelPortListedAt(0x378, system.paths()), listed);
}

void PortTest::secondPanelIsRefusedAtOnce() {
    WorkFolder folder;
    QDir(folder.root()).mkpath("state");
    const FakeSystem system(folder);
    system.listPort(0, 0x378);
    // The firmware lists the port too, and dev/port exists, so direct I/O would be the next way to
    // try. A port that is in use must end the search before that, and before the simulated board.
    system.firmwareDevice("PNP0400", "io 0x378-0x37f\n");
    // The variable is not used again, but it holds the lock for as long as it lives. Dropping it
    // would free the device before the search gets to it.
    const auto otherPanel = fm::openLocked(folder.path("dev/parport0").toStdString(), O_RDWR);
    const ScopedEnvironment stateHome("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    QCOMPARE(errorOf([&] {
                 fm::openPort({"", "FM_PORT", {}}, system.paths());
             }),
             "The port is in use by another panel (" + folder.path("dev/parport0") + ")");
    QVERIFY(!QFile::exists(folder.path("state/fm/port.journal")));
}

void PortTest::ppdevDeviceIsFoundByBase() {
    WorkFolder folder;
    QDir proc(folder.path("."));
    QVERIFY(proc.mkpath("parport0") && proc.mkpath("parport1"));
    // 632 is 0x278 and 888 is 0x378, so the second port must be found. The base is the first
    // number on the line; the 1912 after it is 0x778 and must not disturb the match.
    folder.write("parport0/base-addr", "632\t0\n");
    folder.write("parport1/base-addr", "888\t1912\n");
    const fm::SystemPaths listed{folder.path(".").toStdString(), "/dev", {}};
    QCOMPARE(fm::PpdevPort::deviceWithBase(0x378, listed), "/dev/parport1");
    // A list without the wanted base and a list that does not exist are told apart by their
    // messages. The base is shown in hexadecimal although the files hold decimals.
    QCOMPARE(errorOf([&] { fm::PpdevPort::deviceWithBase(0x3bc, listed); }),
             "the kernel lists no parallel port at 0x3bc");
    const fm::SystemPaths none{folder.path("none").toStdString(), "/dev", {}};
    QCOMPARE(errorOf([&] { fm::PpdevPort::deviceWithBase(0x378, none); }),
             "the kernel knows no parallel port (" + folder.path("none") +
                 ": No such file or directory)");
}

void PortTest::ppdevFailureNamesTheSystemReason() {
    // /dev/null can be opened for reading and writing, so the failure comes from the claim and the
    // message has to name PPCLAIM.
    QCOMPARE(errorOf([] { fm::PpdevPort port("/dev/null"); }),
             "/dev/null: PPCLAIM: Inappropriate ioctl for device");
}

namespace {

// A failure of the port's, met in the folder of a fake system.
using Failure = std::function<void(const WorkFolder& folder, const fm::SystemPaths& paths)>;

Failure ppdevPort(const QString& device) {
    // The name is captured by value, because the function is stored in a row and runs after the
    // _data function has returned. The path is completed only then, in the folder of that run.
    return [device](const WorkFolder& folder, const fm::SystemPaths& paths) {
        fm::PpdevPort port(folder.path(device).toStdString(), paths);
    };
}

Failure simulatedBoard(const QString& journal) {
    return [journal](const WorkFolder& folder, const fm::SystemPaths&) {
        SimulatedBoard board(folder.path(journal).toStdString());
    };
}

}  // namespace

void PortTest::failuresKeepTheirCause_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("asOrdinaryUser");
    // The symbolic name of the errno behind the failure, or "none" where the program refuses for a
    // reason of its own and no system call failed.
    QTest::addColumn<QString>("cause");
    QTest::newRow("a missing device") << ppdevPort("dev/parport9") << false << "ENOENT";
    // Run as an ordinary user, since root could open the device whatever its permissions are. The
    // advice added to the message must not lose the errno.
    QTest::newRow("a device the user may not open, with the advice that lets them")
        << ppdevPort("dev/parport1") << true << "EACCES";
    QTest::newRow("a file that is no ppdev device, which refuses PPCLAIM")
        << ppdevPort("dev/parport0") << false << "ENOTTY";
    QTest::newRow("no list of ports") << Failure([](const WorkFolder& folder,
                                                    const fm::SystemPaths&) {
        fm::PpdevPort::deviceWithBase(0x378, {folder.path("none").toStdString(), "/dev", {}});
    }) << false << "ENOENT";
    QTest::newRow("a journal's folder that is a file")
        << simulatedBoard("file/port.journal") << false << "ENOTDIR";
    // The lock file is the journal's path with .lock added. The test makes that name a link to an
    // existing file, and it must be refused, not followed.
    QTest::newRow("a lock file that is a symbolic link")
        << simulatedBoard("linked.journal") << false << "ELOOP";
    QTest::newRow("a journal that is a FIFO, refused for what it is")
        << simulatedBoard("fifo.journal") << false << "none";
    QTest::newRow("a journal that another board holds")
        << Failure([](const WorkFolder& folder, const fm::SystemPaths&) {
               // The first board is alive while the second opens, so the lock is what fails.
               // EAGAIN is the errno of a lock that would have to be waited for.
               SimulatedBoard first(folder.journalPath().toStdString());
               SimulatedBoard second(folder.journalPath().toStdString());
           })
        << false << "EAGAIN";
    QTest::newRow("a setting that names no port")
        << Failure([](const WorkFolder&, const fm::SystemPaths& paths) {
               fm::openPort({"lpt1", "FM_PORT", {}}, paths);
           })
        << false << "none";
}

void PortTest::failuresKeepTheirCause() {
    QFETCH(Failure, failure);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(QString, cause);
    WorkFolder folder;
    // Opened to all for the row that runs as an ordinary user, who has to reach the device through
    // this folder.
    QVERIFY(::chmod(folder.path(".").toLocal8Bit(), 0777) == 0);
    const FakeSystem system(folder);
    // The whole set of obstacles is laid out for each row, and the row's function then runs into
    // one of them: parport0 opens but refuses the claim, parport1 may not be opened, and the rest
    // are a plain file, a linked lock and a FIFO.
    system.listPort(0, 0x378);
    system.listPort(1, 0x278);
    QVERIFY(QFile::setPermissions(folder.path("dev/parport1"), {}));
    folder.write("file", "");
    QVERIFY(QFile::link(folder.path("file"), folder.path("linked.journal.lock")));
    QVERIFY(::mkfifo(folder.path("fifo.journal").toLocal8Bit(), 0600) == 0);
    const std::string report =
        childReport([&] { return fm::test::causeOf([&] { failure(folder, system.paths()); }); },
                    asOrdinaryUser);
    QCOMPARE(QString::fromStdString(report), cause);
}

namespace {

// A port as ppdev gives it: opening it claims it, which writes the kernel's own control byte.
class ClaimedPort final : public fm::Port {
public:
    // The list belongs to the test, because the port is handed over to the RecordedControlPort and
    // the writes must still be readable after it is gone.
    explicit ClaimedPort(QStringList& writes) : writes_(writes) {}
    std::uint8_t read(fm::Register reg) override {
        return reg == fm::Register::Control ? control_ : 0;
    }
    void write(fm::Register reg, std::uint8_t value) override {
        // Notes the writes that really reach the port, as "control 2" or "data 30". A write that
        // the wrapper keeps to itself is missing from the list.
        writes_
            << QString("%1 %2").arg(reg == fm::Register::Control ? "control" : "data").arg(value);
        if (reg == fm::Register::Control) {
            control_ = value;
        }
    }

private:
    QStringList& writes_;
    std::uint8_t control_ = 0x0c;
};

}  // namespace

void PortTest::controlRecordStandsForTheClaimedRegister() {
    WorkFolder folder;
    const std::string record = fm::controlRecordName("/dev/parport0");
    QCOMPARE(record, "parport0.control");
    // Makes a new ProgramFolder for each opening, as two runs of the program would, so the second
    // port can learn of the first just through the file.
    const auto records = [&] { return fm::ProgramFolder(folder.path("state/fm").toStdString()); };
    QStringList writes;
    {
        // No record yet: the register as the claim left it.
        fm::RecordedControlPort port(std::make_unique<ClaimedPort>(writes), records(), record);
        QCOMPARE(port.read(fm::Register::Control), 0x0c);
        port.putBackControl();
        // Without a record there is nothing to put back, so the claimed register is left alone and
        // no write reaches the port.
        QCOMPARE(writes, QStringList());
        port.write(fm::Register::Control, 2);
        // A data write after the control write: the record must still say 2 afterwards, not 30.
        port.write(fm::Register::Data, 30);
    }
    QCOMPARE(folder.read("state/fm/parport0.control"), "2\n");
    // The next opening, which the claim switched on, reads the radio as off and puts it back.
    writes.clear();
    fm::RecordedControlPort port(std::make_unique<ClaimedPort>(writes), records(), record);
    // This ClaimedPort is new and holds 0x0c again, so the 2 can only come from the record.
    // Reading it writes nothing; the register itself changes with putBackControl().
    QCOMPARE(port.read(fm::Register::Control), 2);
    port.putBackControl();
    QCOMPARE(writes, QStringList{"control 2"});
}

void PortTest::controlRecordIgnoresWhatIsNoRecord_data() {
    QTest::addColumn<QString>("planted");
    QTest::newRow("no number") << "text";
    // The file will hold 258, which is 2 when cut down to a byte. It must be refused for its range
    // and not read as a plausible 2.
    QTest::newRow("beyond a byte") << "bytes";
    QTest::newRow("a link to another file") << "link";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "directory";
}

void PortTest::controlRecordIgnoresWhatIsNoRecord() {
    QFETCH(QString, planted);
    WorkFolder folder;
    folder.write("target", "2\n");
    const QString record = folder.path("parport0.control");
    if (planted == "text") {
        folder.write("parport0.control", "on\n");
    } else if (planted == "bytes") {
        folder.write("parport0.control", "258\n");
    } else if (planted == "link") {
        // The target holds a valid record, "2", so following the link would show as a 2 in the
        // reading below.
        QVERIFY(QFile::link(folder.path("target"), record));
    } else {
        fm::test::makeHostile(planted, record, {});
    }
    QStringList writes;
    // Opening a FIFO to read it normally waits for a writer, and none will come here. The port
    // must get past this line without hanging.
    fm::RecordedControlPort port(std::make_unique<ClaimedPort>(writes),
                                 fm::ProgramFolder(folder.root().toStdString()),
                                 "parport0.control");
    // Whatever was planted, the reading is the claimed register's own value, as if there were no
    // record.
    QCOMPARE(port.read(fm::Register::Control), 0x0c);
    // For the FIFO and the folder the test ends with the reading; what a write does there is not
    // laid down.
    if (planted == "text" || planted == "bytes" || planted == "link") {
        // Replaced by a record of its own, never written through.
        port.write(fm::Register::Control, 0);
        QCOMPARE(folder.read("parport0.control"), "0\n");
        QCOMPARE(folder.read("target"), "2\n");
        QVERIFY(!QFileInfo(record).isSymLink());
    }
}

namespace {

// Includes hidden entries, so a stray temporary file in a folder fails the comparisons too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

void PortTest::stateFolderLink_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("planted");
    // Refused naming the state folder; else the board's journal is kept where the link leads.
    QTest::addColumn<bool>("refused");
    QTest::newRow("the default journal, planted") << "simulated" << true << true;
    QTest::newRow("the default search's journal, planted") << "" << true << true;
    // A device that cannot be opened: its error would come first, were the port opened first.
    QTest::newRow("a ppdev device's record, planted") << "%1/dev/parport0" << true << true;
    QTest::newRow("the default journal, the user's own link followed")
        << "simulated" << false << false;
    // The path runs through the same planted link as the first row, yet it is accepted: the rule
    // on links covers the state folder that the program picks, not a path the user spells out.
    QTest::newRow("a journal given by its path keeps to its own rules")
        << "simulated:%1/shared/fm/port.journal" << true << false;
}

// $XDG_STATE_HOME/fm as a link to a folder of someone's, planted in a folder that others may
// write or the user's own in one that only the user may write.
void PortTest::stateFolderLink() {
    QFETCH(QString, port);
    QFETCH(bool, planted);
    QFETCH(bool, refused);
    WorkFolder folder;
    const FakeSystem system(folder);
    const QString target = folder.path("elsewhere");
    QVERIFY(QDir().mkpath(target));
    folder.write("elsewhere/kept", "kept\n");
    // The folder's name goes with how the link is made: "shared" is also the name used in the row
    // that gives its journal by path, so the two must stay the same.
    const QString stateHome = folder.path(planted ? "shared" : "state");
    if (planted) {
        fm::test::plantFolderLink(stateHome, target);
    } else {
        QVERIFY(QDir().mkpath(stateHome));
        QVERIFY(QFile::link(target, stateHome + "/fm"));
    }
    const ScopedEnvironment home("XDG_STATE_HOME", QFile::encodeName(stateHome));
    // Points the config folder into the work folder too, so settings of whoever runs the tests
    // stay out of it.
    const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.path("config").toLocal8Bit());
    const QString error = errorOf([&] {
        // Opening and writing are both inside errorOf(), which gives an empty string when nothing
        // was thrown. An error at either step would therefore show in the accepted rows.
        const auto choice = fm::openPort({in(folder, port).toStdString(), "--port", {}},
                                         system.paths(), fm::Fallback::SimulatedBoard);
        choice.port->write(Register::Data, 7);
    });
    if (refused) {
        QCOMPARE(error, stateHome +
                            "/fm: a symbolic link that another user may have made; FM writes its "
                            "state only in a folder of your own there, or through a link of "
                            "yours in a folder that no one else may write");
        // The refusal must come before anything is created: no journal or lock file may have
        // reached the link's target.
        QCOMPARE(entriesOf(target), QStringList{"kept"});
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(folder.read("elsewhere/port.journal"), "write 0x378 7\n");
        // The journal and its lock file lie side by side where the link leads, and the file that
        // was there before is kept.
        QCOMPARE(entriesOf(target), QStringList({"kept", "port.journal", "port.journal.lock"}));
    }
    QCOMPARE(folder.read("elsewhere/kept"), "kept\n");
}

// A link put in the records' folder's place once the port is open: the record goes on landing in
// the folder that was checked.
void PortTest::recordStaysInTheFolderOpened() {
    WorkFolder folder;
    QVERIFY(QDir().mkpath(folder.path("state/fm")));
    QVERIFY(QDir().mkpath(folder.path("elsewhere")));
    QStringList writes;
    fm::RecordedControlPort port(std::make_unique<ClaimedPort>(writes),
                                 fm::ProgramFolder(folder.path("state/fm").toStdString()),
                                 "parport0.control");
    // The folder is renamed and not deleted, so it still exists under another name while its old
    // path now leads elsewhere. A port that looked the path up again for the write would put the
    // record into elsewhere.
    QVERIFY(QDir().rename(folder.path("state/fm"), folder.path("state/moved")));
    QVERIFY(QFile::link(folder.path("elsewhere"), folder.path("state/fm")));
    port.write(Register::Control, 2);
    // The record turns up under the new name, so the ProgramFolder must hold on to the opened
    // folder itself and not to its path.
    QCOMPARE(folder.read("state/moved/parport0.control"), "2\n");
    QCOMPARE(entriesOf(folder.path("elsewhere")), QStringList());
}

FM_TEST(PortTest);
#include "PortTest.moc"

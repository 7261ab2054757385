#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>

#include <optional>

#include "LockedFile.h"
#include "PortError.h"
#include "PortSelection.h"
#include "PpdevPort.h"
#include "SimulatedBoard.h"
#include "TestMain.h"
#include "TestSupport.h"

using fm::Register;
using fm::SimulatedBoard;
using fm::test::errorOf;
using fm::test::WorkFolder;

class PortTest : public QObject {
    Q_OBJECT
private slots:
    void journalRecordsEveryAccess();
    void registersStartFromTheLastWrites();
    void journalFolderIsCreated();
    void malformedJournal_data();
    void malformedJournal();
    void secondBoardOnAJournalIsRefused();
    void settings_data();
    void settings();
    void defaultJournalFollowsXdgStateHome();
    void hardwareSearch_data();
    void hardwareSearch();
    void ppdevDeviceIsFoundByBase();
    void ppdevFailureNamesTheSystemReason();
};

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
    SimulatedBoard board(folder.path("state/fm/port.journal").toStdString());
    QCOMPARE(board.read(Register::Data), 0);
    QCOMPARE(folder.read("state/fm/port.journal"), "read 0x378 0\n");
}

void PortTest::malformedJournal_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown verb") << QByteArray("write 0x378 1\npoke 0x378 1\n")
                                  << "line 2: 'poke 0x378 1'";
    QTest::newRow("status register") << QByteArray("write 0x379 1\n") << "line 1: 'write 0x379 1'";
    QTest::newRow("upper-case address")
        << QByteArray("write 0x37A 1\n") << "line 1: 'write 0x37A 1'";
    QTest::newRow("byte too large")
        << QByteArray("write 0x378 256\n") << "line 1: 'write 0x378 256'";
    QTest::newRow("leading zero") << QByteArray("write 0x378 07\n") << "line 1: 'write 0x378 07'";
    QTest::newRow("trailing blank") << QByteArray("read 0x37a 0 \n") << "line 1: 'read 0x37a 0 '";
    QTest::newRow("empty line") << QByteArray("write 0x378 1\n\n") << "line 2: ''";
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
    QCOMPARE(errorOf([&] { SimulatedBoard board(folder.journalPath().toStdString()); }),
             folder.journalPath() + ", " + error + " is not a register access");
    QCOMPARE(folder.read("port.journal"), journal);
}

void PortTest::secondBoardOnAJournalIsRefused() {
    WorkFolder folder;
    SimulatedBoard first(folder.journalPath().toStdString());
    first.write(Register::Data, 5);
    QCOMPARE(errorOf([&] { SimulatedBoard second(folder.journalPath().toStdString()); }),
             "The port is in use by another panel (" + folder.journalPath() + ", process " +
                 QString::number(QCoreApplication::applicationPid()) + ")");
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
}

void PortTest::settings() {
    QFETCH(QString, setting);
    QFETCH(bool, accepted);
    WorkFolder folder;
    qputenv("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    setting = setting.arg(folder.journalPath());
    try {
        const auto choice = fm::openPort(setting.toStdString());
        QVERIFY(accepted);
        QVERIFY(choice.notice.empty());
        choice.port->write(Register::Data, 9);
        const QString journal = setting == "simulated" ? "state/fm/port.journal" : "port.journal";
        QCOMPARE(folder.read(journal), "write 0x378 9\n");
    } catch (const fm::PortSettingError& error) {
        QVERIFY(!accepted);
        QCOMPARE(QString(error.what()),
                 "FM_PORT='" + setting +
                     "' names no port: leave it unset or empty for the parallel port, or set it "
                     "to 'simulated' or 'simulated:PATH'");
    }
    qunsetenv("XDG_STATE_HOME");
}

void PortTest::defaultJournalFollowsXdgStateHome() {
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    QCOMPARE(fm::defaultJournalPath(), "/somewhere/state/fm/port.journal");
    qputenv("XDG_STATE_HOME", "relative/is/ignored");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/listener");
    QCOMPARE(fm::defaultJournalPath(), "/home/listener/.local/state/fm/port.journal");
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(fm::defaultJournalPath(), "/home/listener/.local/state/fm/port.journal");
    qputenv("HOME", home);
}

namespace {

// A system as the port search sees it, in a folder: the kernel's port list, device files and the
// firmware's devices.
fm::SystemPaths systemIn(const WorkFolder& folder) {
    return {folder.path("parport").toStdString(), folder.path("dev").toStdString(),
            folder.path("pnp").toStdString()};
}

}  // namespace

void PortTest::hardwareSearch_data() {
    QTest::addColumn<QString>("listedBase");
    QTest::addColumn<QString>("firmwareId");
    QTest::addColumn<bool>("heldByAnotherPanel");
    QTest::addColumn<QString>("reasons");
    QTest::newRow("no port anywhere")
        << ""
        << "" << false
        << "Through ppdev: the kernel knows no parallel port (%1/parport: No such file or "
           "directory). Through direct I/O: the firmware lists no parallel port (%1/pnp).";
    QTest::newRow("ppdev port found, but no board answers")
        << "888\t0"
        << "" << false
        << "Through ppdev: %1/dev/parport0: PPCLAIM: Inappropriate ioctl for device. Through "
           "direct I/O: the firmware lists no parallel port (%1/pnp).";
    QTest::newRow("only a port at another base, only a serial port listed")
        << "632\t0"
        << "PNP0501" << false
        << "Through ppdev: the kernel lists no parallel port at 0x378. Through direct I/O: the "
           "firmware lists no parallel port (%1/pnp).";
    QTest::newRow("ppdev port held by another panel: no other way is tried")
        << "888\t0"
        << "PNP0400" << true << "";
}

void PortTest::hardwareSearch() {
    QFETCH(QString, listedBase);
    QFETCH(QString, firmwareId);
    QFETCH(bool, heldByAnotherPanel);
    QFETCH(QString, reasons);
    WorkFolder folder;
    QDir root(folder.path("."));
    QVERIFY(root.mkpath("dev") && root.mkpath("state"));
    if (!listedBase.isEmpty()) {
        QVERIFY(root.mkpath("parport/parport0"));
        folder.write("parport/parport0/base-addr", listedBase.toLatin1());
        folder.write("dev/parport0", "");
    }
    if (!firmwareId.isEmpty()) {
        QVERIFY(root.mkpath("pnp/00:05"));
        folder.write("pnp/00:05/id", firmwareId.toLatin1() + "\n");
        folder.write("dev/port", "");
    }
    std::optional<fm::FileDescriptor> otherPanel;
    if (heldByAnotherPanel) {
        otherPanel = fm::openLocked(folder.path("dev/parport0").toStdString(), O_RDWR);
    }
    qputenv("XDG_STATE_HOME", folder.path("state").toLocal8Bit());
    const auto search = [&] { return fm::openPort("", systemIn(folder)); };
    if (heldByAnotherPanel) {
        QCOMPARE(errorOf([&] { search(); }),
                 "The port is in use by another panel (" + folder.path("dev/parport0") + ")");
        QVERIFY(!QFile::exists(folder.path("state/fm/port.journal")));
        qunsetenv("XDG_STATE_HOME");
        return;
    }
    const auto choice = search();
    qunsetenv("XDG_STATE_HOME");

    const QString notice = QString::fromStdString(choice.notice);
    const QString journal = folder.path("state/fm/port.journal");
    QCOMPARE(notice,
             "The parallel port at 0x378 cannot be reached, so the panel runs on the simulated "
             "board (journal " +
                 journal + "). " + reasons.arg(folder.root()) +
                 " To use the board, load the ppdev module (sudo modprobe ppdev), join the lp "
                 "group (sudo adduser $USER lp) and log in again");
    choice.port->write(Register::Control, 0);
    QCOMPARE(folder.read("state/fm/port.journal"), "write 0x37a 0\n");
}

void PortTest::ppdevDeviceIsFoundByBase() {
    WorkFolder folder;
    QDir proc(folder.path("."));
    QVERIFY(proc.mkpath("parport0") && proc.mkpath("parport1"));
    folder.write("parport0/base-addr", "632\t0\n");
    folder.write("parport1/base-addr", "888\t1912\n");
    const fm::SystemPaths listed{folder.path(".").toStdString(), "/dev", {}};
    QCOMPARE(fm::PpdevPort::deviceWithBase(0x378, listed), "/dev/parport1");
    QCOMPARE(errorOf([&] { fm::PpdevPort::deviceWithBase(0x3bc, listed); }),
             "the kernel lists no parallel port at 0x3bc");
    const fm::SystemPaths none{folder.path("none").toStdString(), "/dev", {}};
    QCOMPARE(errorOf([&] { fm::PpdevPort::deviceWithBase(0x378, none); }),
             "the kernel knows no parallel port (" + folder.path("none") +
                 ": No such file or directory)");
}

void PortTest::ppdevFailureNamesTheSystemReason() {
    QCOMPARE(errorOf([] { fm::PpdevPort port("/dev/null"); }),
             "/dev/null: PPCLAIM: Inappropriate ioctl for device");
}

FM_TEST(PortTest, Core);
#include "PortTest.moc"

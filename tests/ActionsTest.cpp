#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/command/Actions.h"
#include "port/PortError.h"
#include "port/RecordedControlPort.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::Action;
using Kind = fm::Action::Kind;
using fm::test::WorkFolder;

Q_DECLARE_METATYPE(std::vector<fm::Action>)

namespace {

// A port as ppdev gives it: its claim wrote the kernel's own control byte, which reads "on" to
// the board. Its write numbered `failing` (from 1) fails, as an unplugged port's does; every
// write tried is listed in `writes`, a failed one marked so.
class ClaimedPort final : public fm::Port {
public:
    ClaimedPort(QStringList& writes, int failing) : writes_(writes), failing_(failing) {}
    std::uint8_t read(fm::Register reg) override {
        return reg == fm::Register::Control ? control_ : data_;
    }
    void write(fm::Register reg, std::uint8_t value) override {
        const bool control = reg == fm::Register::Control;
        writes_ << QString("%1 %2").arg(control ? "control" : "data").arg(value);
        if (writes_.size() == failing_) {
            writes_.last() += " failed";
            throw fm::PortError("the port went away");
        }
        (control ? control_ : data_) = value;
    }

private:
    QStringList& writes_;
    int failing_;
    std::uint8_t control_ = 0x0c;
    std::uint8_t data_ = 128;
};

}  // namespace

// The command line's actions where no panel runs: on a port whose claim switches the radio on,
// and as the program's exit status says how they went.
class ActionsTest : public QObject {
    Q_OBJECT
private slots:
    void recordedControlByte_data();
    void recordedControlByte();
    void exitStatus_data();
    void exitStatus();
};

void ActionsTest::recordedControlByte_data() {
    QTest::addColumn<std::vector<Action>>("actions");
    QTest::addColumn<int>("failing");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QByteArray>("record");
    // The radio was switched off last: the record says 2, whatever the claim wrote since.
    QTest::newRow("a switch followed by another action keeps the switch")
        << std::vector<Action>{{Kind::On, 0}, {Kind::Status, 0}} << 0 << QStringList{"control 0"}
        << QByteArray("0\n");
    QTest::newRow("no switch: the recorded byte put back")
        << std::vector<Action>{{Kind::Tune, 200}} << 0 << QStringList{"data 55", "control 2"}
        << QByteArray("2\n");
    QTest::newRow("a failed action puts the recorded byte back")
        << std::vector<Action>{{Kind::Tune, 200}} << 1 << QStringList{"data 55 failed", "control 2"}
        << QByteArray("2\n");
    QTest::newRow("a failed switch puts the recorded byte back")
        << std::vector<Action>{{Kind::On, 0}} << 1 << QStringList{"control 0 failed", "control 2"}
        << QByteArray("2\n");
    QTest::newRow("a switch done stands when a later action fails")
        << std::vector<Action>{{Kind::On, 0}, {Kind::Tune, 200}} << 2
        << QStringList{"control 0", "data 55 failed"} << QByteArray("0\n");
}

void ActionsTest::recordedControlByte() {
    QFETCH(std::vector<Action>, actions);
    QFETCH(int, failing);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, record);
    WorkFolder folder;
    folder.write("parport0.control", "2\n");
    QStringList written;
    fm::RecordedControlPort port(std::make_unique<ClaimedPort>(written, failing),
                                 fm::ProgramFolder(folder.root().toStdString()),
                                 "parport0.control");
    const QString error = fm::test::errorOf([&] { fm::actOnPort(port, {}, actions); });
    QCOMPARE(written, writes);
    QCOMPARE(folder.read("parport0.control"), record);
    QCOMPARE(error, failing ? QString("the port went away") : QString());
}

void ActionsTest::exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("a journal that cannot be opened: a failure")
        << QStringList{"--port", "simulated:%1/folder", "--on"} << 1 << "FM: ";
    QTest::newRow("the sleep timer without a panel: a failure")
        << QStringList{"--off-after", "30m"} << 1 << "FM: ";
    QTest::newRow("a frequency off the scale: a usage error")
        << QStringList{"--frequency", "120"} << 2 << "fmpanel: ";
    QTest::newRow("a port that is no setting: a usage error")
        << QStringList{"--port", "parport", "--on"} << 2 << "FM: ";
}

// The real program on a journal of its own, with no panel.
void ActionsTest::exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    WorkFolder folder;
    QVERIFY(QDir(folder.root()).mkpath("folder"));
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("FM_PORT", "simulated:" + folder.journalPath());
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    variables.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.path("no-bus"));
    for (QString& argument : arguments) {
        argument.replace("%1", folder.root());
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    process.start(FM_BINARY, arguments);
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    // A failure in one line of the program's own; a usage error with the way to help after it.
    QVERIFY2(errors.startsWith(said) && errors.endsWith('\n') &&
                 errors.count('\n') == (said == "FM: " ? 1 : 2),
             qPrintable(errors));
}

FM_TEST(ActionsTest);
#include "ActionsTest.moc"

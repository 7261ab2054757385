#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "panel/Tuner.h"
#include "port/Keeper.h"
#include "port/PortError.h"
#include "port/RecordedControlPort.h"
#include "port/simulated/SimulatedBoard.h"
#include "posix/FileDescriptor.h"
#include "posix/ProgramFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::WorkFolder;

namespace {

// How the panel's side goes, in a child process of its own as a panel would.
enum class End { Killed, WithoutAWord, StoodDown, StoodDownThenKilled };

// A panel on the journal in `folder` that starts its keeper, switches the radio on and ends as
// `end` says; returns once the panel has gone.
void runPanel(const WorkFolder& folder, End end) {
    const pid_t panel = ::fork();
    if (panel == 0) {
        fm::SimulatedBoard board(folder.journalPath().toStdString());
        {
            fm::Keeper keeper(board, FM_KEEPER_BINARY);
            keeper.awaitHold();
            fm::Tuner(board).switchOn();
            if (end == End::StoodDown || end == End::StoodDownThenKilled) {
                keeper.standDown();
            }
            if (end == End::Killed || end == End::StoodDownThenKilled) {
                ::raise(SIGKILL);
            }
        }
        ::_exit(0);
    }
    fm::test::require(panel > 0, "cannot fork the panel");
    int status = 0;
    fm::test::require(::waitpid(panel, &status, 0) == panel, "the panel was never reaped");
}

// Whether the journal's lock is free: the keeper holds it until it ends.
bool lockFree(const WorkFolder& folder) {
    const QByteArray path = QFile::encodeName(folder.journalPath() + ".lock");
    const fm::FileDescriptor lock(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    return lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

std::string commandOf(pid_t process) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// This process's child named as a keeper.
std::optional<pid_t> keeperHere() {
    const QStringList processes = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& entry : processes) {
        const pid_t process = entry.toInt();
        std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + nameEnd + 1, " %c %ld", &state, &parent) == 2 &&
            parent == ::getpid() && commandOf(process) == fm::kKeeperName) {
            return process;
        }
    }
    return std::nullopt;
}

// The memory that the process `process` has to itself, in KiB: what it costs beside the panel.
long privateMemoryOf(pid_t process) {
    std::ifstream rollup("/proc/" + std::to_string(process) + "/smaps_rollup");
    long total = 0;
    // The first line names the range that the others sum up.
    for (std::string line; std::getline(rollup, line);) {
        long kibibytes = 0;
        if (line.starts_with("Private_") &&
            std::sscanf(line.c_str(), "%*s %ld kB", &kibibytes) == 1) {
            total += kibibytes;
        }
    }
    return total;
}

QStringList openFilesOf(pid_t process) {
    QStringList targets;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd")) {
        targets << QString::fromStdString(std::filesystem::read_symlink(fd.path()).string());
    }
    return targets;
}

}  // namespace

// The keeper: a panel that dies switches the radio off through it, once; a panel that stood it
// down finds it gone without a word to the port.
class KeeperTest : public QObject {
    Q_OBJECT
private slots:
    void panelEnds_data();
    void panelEnds();
    void keepsOnlyThePort();
    void recordsItsSwitchOff();
    void smallBesideThePanel();
    void silentKeeperHoldsNothing();
    void cutsTheTornLineOfAPanelKilledAtOnce();
};

void KeeperTest::panelEnds_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("switchedOffByKeeper");
    const QByteArray seed = "write 0x378 128\n";
    QTest::newRow("killed") << End::Killed << seed << true;
    QTest::newRow("gone without a word") << End::WithoutAWord << seed << true;
    QTest::newRow("stood down") << End::StoodDown << seed << false;
    QTest::newRow("stood down, then killed") << End::StoodDownThenKilled << seed << false;
    // The keeper's copy of the board saw the torn line that the panel has cut off since: it must
    // not cut again, and take the panel's lines with it.
    QTest::newRow("killed, the journal's last line torn")
        << End::Killed << seed + "write 0x3" << true;
}

void KeeperTest::panelEnds() {
    QFETCH(End, end);
    QFETCH(QByteArray, journal);
    QFETCH(bool, switchedOffByKeeper);
    WorkFolder folder;
    folder.write("port.journal", journal);
    runPanel(folder, end);
    QTRY_VERIFY(lockFree(folder));
    QStringList expected{"write 0x378 128", "write 0x37a 0"};
    if (switchedOffByKeeper) {
        expected << "write 0x37a 2";
    }
    QCOMPARE(folder.journal(), expected);
}

void KeeperTest::keepsOnlyThePort() {
    WorkFolder folder;
    fm::SimulatedBoard board(folder.journalPath().toStdString());
    fm::Keeper keeper(board, FM_KEEPER_BINARY);
    keeper.awaitHold();
    const std::optional<pid_t> process = keeperHere();
    QVERIFY(process);
    QCOMPARE(::getsid(*process), *process);
    QStringList files = openFilesOf(*process);
    files.sort();
    QCOMPARE(files.size(), 6);
    QCOMPARE(files.mid(0, 3), QStringList({"/dev/null", "/dev/null", "/dev/null"}));
    // The journal, for its own lock, and the lock file beside it.
    QCOMPARE(files.mid(3, 2), QStringList({folder.journalPath(), folder.journalPath() + ".lock"}));
    QVERIFY2(files[5].startsWith("socket:"), qPrintable(files[5]));
    keeper.standDown();
    QVERIFY(!QFile::exists(QString("/proc/%1").arg(*process)));
    QCOMPARE(folder.journal(), QStringList());
}

// A port that records its control byte: the keeper's switch-off lands in the record's folder,
// which it keeps open as it keeps the port.
void KeeperTest::recordsItsSwitchOff() {
    WorkFolder folder;
    QVERIFY(QDir().mkpath(folder.path("state/fm")));
    const pid_t panel = ::fork();
    if (panel == 0) {
        fm::RecordedControlPort port(
            std::make_unique<fm::SimulatedBoard>(folder.journalPath().toStdString()),
            fm::ProgramFolder(folder.path("state/fm").toStdString()), "parport0.control");
        fm::Keeper keeper(port, FM_KEEPER_BINARY);
        keeper.awaitHold();
        fm::Tuner(port).switchOn();
        ::raise(SIGKILL);
        ::_exit(1);
    }
    QVERIFY(panel > 0);
    QCOMPARE(::waitpid(panel, nullptr, 0), panel);
    QTRY_VERIFY(lockFree(folder));
    QCOMPARE(folder.journal(), QStringList({"write 0x37a 0", "write 0x37a 2"}));
    QCOMPARE(folder.read("state/fm/parport0.control"), "2\n");
}

// A program of its own, which shares no pages with the panel: what it has to itself is all it
// costs, and stays under a mebibyte while it holds the port.
void KeeperTest::smallBesideThePanel() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's shadow memory is most of a sanitized keeper's");
#endif
    WorkFolder folder;
    fm::SimulatedBoard board(folder.journalPath().toStdString());
    fm::Keeper keeper(board, FM_KEEPER_BINARY);
    keeper.awaitHold();
    const std::optional<pid_t> process = keeperHere();
    QVERIFY(process);
    const long kibibytes = privateMemoryOf(*process);
    QVERIFY2(kibibytes > 0, "no private memory read");
    QVERIFY2(kibibytes < 1024, qPrintable(QString("%1 KiB").arg(kibibytes)));
}

// A keeper that ends without saying that it holds the port, as one killed at once: the panel
// must not switch the radio on, which nobody could switch off.
void KeeperTest::silentKeeperHoldsNothing() {
    WorkFolder folder;
    fm::SimulatedBoard board(folder.journalPath().toStdString());
    fm::Keeper keeper(board, "/bin/true");
    QVERIFY_THROWS_EXCEPTION(fm::PortError, keeper.awaitHold());
}

// A panel killed before its first write leaves the torn line that it found: the keeper, handed
// the board as the panel found it, cuts the line off before its own.
void KeeperTest::cutsTheTornLineOfAPanelKilledAtOnce() {
    WorkFolder folder;
    folder.write("port.journal", "write 0x378 128\nwrite 0x3");
    const pid_t panel = ::fork();
    if (panel == 0) {
        fm::SimulatedBoard board(folder.journalPath().toStdString());
        fm::Keeper keeper(board, FM_KEEPER_BINARY);
        keeper.awaitHold();
        ::raise(SIGKILL);
        ::_exit(1);
    }
    QVERIFY(panel > 0);
    QCOMPARE(::waitpid(panel, nullptr, 0), panel);
    QTRY_VERIFY(lockFree(folder));
    QCOMPARE(folder.journal(), QStringList({"write 0x378 128", "write 0x37a 2"}));
}

FM_TEST(KeeperTest);
#include "KeeperTest.moc"

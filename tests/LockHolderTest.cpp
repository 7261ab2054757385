#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "port/Keeper.h"
#include "port/LockedFile.h"
#include "port/PortError.h"
#include "port/simulated/JournalLine.h"
#include "posix/FileDescriptor.h"
#include "posix/LockHolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::childReport;
using fm::test::WorkFolder;

namespace {

bool writeTo(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    return static_cast<bool>(file << text << std::flush);
}

// Runs `body` as the first process of a pid namespace of its own, which sees that namespace's
// /proc, as a sandbox runs a program; for an ordinary user, in a user namespace, which lets them
// make it, with the same user and group inside. Root needs none, which a chroot refuses even to
// root. "skip: WHY" when the system allows no such namespace. Called from a process of a single
// thread, as the kernel wants for a user namespace.
std::string inPidNamespace(const std::function<std::string()>& body) {
    const std::string user = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    const bool root = ::geteuid() == 0;
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID | (root ? 0 : CLONE_NEWUSER)) != 0) {
        return std::string("skip: unshare: ") + std::strerror(errno);
    }
    if (!root && (!writeTo("/proc/self/uid_map", user + " " + user + " 1\n") ||
                  !writeTo("/proc/self/setgroups", "deny") ||
                  !writeTo("/proc/self/gid_map", group + " " + group + " 1\n"))) {
        return "skip: the user namespace takes no map of the user";
    }
    return childReport([&body] {
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
            return std::string("skip: mount: ") + std::strerror(errno);
        }
        return body();
    });
}

// Whom the kernel names as the holder of the lock that a panel took on `path` and shares with
// its keeper, a child that inherited the locked file: "the panel", "the keeper" or "none". The
// panel is gone, the keeper holding on, when `panelGone` says so.
std::string holderBesideKeeper(const std::string& path, bool panelGone) {
    // The keeper, orphaned when its panel goes, comes to this process to be reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int told[2];
    int hold[2];
    if (::pipe(told) != 0 || ::pipe(hold) != 0) {
        return "pipe failed";
    }
    const pid_t panel = ::fork();
    if (panel == 0) {
        ::close(told[0]);
        ::close(hold[1]);
        const fm::FileDescriptor lock = fm::openLocked(path, O_RDWR);
        const pid_t keeper = ::fork();
        if (keeper == 0) {
            for (;;) {
                ::pause();
            }
        }
        [[maybe_unused]] const auto written = ::write(told[1], &keeper, sizeof keeper);
        char end = 0;
        [[maybe_unused]] const auto got = ::read(hold[0], &end, 1);
        ::_exit(0);
    }
    ::close(told[1]);
    ::close(hold[0]);
    pid_t keeper = 0;
    if (::read(told[0], &keeper, sizeof keeper) != sizeof keeper || keeper <= 0) {
        return "the panel took no lock";
    }
    if (panelGone) {
        ::close(hold[1]);
        ::waitpid(panel, nullptr, 0);
    }
    const std::optional<pid_t> holder = fm::lockHolder(path);
    ::kill(keeper, SIGKILL);
    ::waitpid(keeper, nullptr, 0);
    ::close(hold[1]);
    ::waitpid(panel, nullptr, 0);
    return !holder             ? "none"
           : *holder == panel  ? "the panel"
           : *holder == keeper ? "the keeper"
                               : "process " + std::to_string(*holder);
}

// What a second opening of `path` meets while a process named `name` holds it for a tenth of a
// second, as a command does while it acts, or until this one has tried: "taken" once it has let
// go, or the message of the refusal.
std::string secondOpeningBeside(const std::string& path, const char* name, bool holdsBriefly) {
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
        return "pipe failed";
    }
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        ::prctl(PR_SET_NAME, name);
        const fm::FileDescriptor lock = fm::openLocked(path, O_RDWR);
        [[maybe_unused]] const auto written = ::write(ready[1], "x", 1);
        if (holdsBriefly) {
            // The time a command takes to act, well inside a start's patience.
            ::usleep(100'000);
        } else {
            char end = 0;
            [[maybe_unused]] const auto got = ::read(hold[0], &end, 1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char locked = 0;
    if (::read(ready[0], &locked, 1) != 1) {
        return "the holder took no lock";
    }
    std::string met = "taken";
    try {
        const fm::FileDescriptor second = fm::openLocked(path, O_RDWR);
    } catch (const fm::PortBusy& busy) {
        met = busy.what();
    }
    ::close(hold[1]);
    ::waitpid(holder, nullptr, 0);
    return met;
}

// A process named as a command that takes the lock on `path`, waiting for it where `queues`,
// holds it for most of a start's patience and ends. Tells `ready` once it has the lock.
pid_t commandHolding(const std::string& path, bool queues, int ready) {
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::prctl(PR_SET_NAME, fm::kCommandName);
        const fm::FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (::flock(lock.get(), queues ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            ::_exit(1);
        }
        [[maybe_unused]] const auto written = ::write(ready, "x", 1);
        std::this_thread::sleep_for(fm::kKeeperPatience * 3 / 4);
        ::_exit(0);
    }
    return holder;
}

// Whether a second opening of `path` takes it while a queue of `holders` commands holds it one
// after the other, each for most of a start's patience: the patience is each holder's, not the
// whole queue's.
bool takenAfterAQueue(const std::string& path, int holders) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return false;
    }
    // The first takes the port at once; the others queue behind it in the kernel.
    std::vector<pid_t> queue{commandHolding(path, false, ready[1])};
    char locked = 0;
    bool taken = ::read(ready[0], &locked, 1) == 1;
    while (static_cast<int>(queue.size()) < holders) {
        queue.push_back(commandHolding(path, true, ready[1]));
    }
    try {
        const fm::FileDescriptor opened = fm::openLocked(path, O_RDWR);
    } catch (const fm::PortBusy&) {
        taken = false;
    }
    for (const pid_t holder : queue) {
        int status = 0;
        ::waitpid(holder, &status, 0);
        taken = taken && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::close(ready[0]);
    ::close(ready[1]);
    return taken;
}

}  // namespace

// Finding the panel that holds a port: the process whose lock, as the port backends take it,
// the kernel lists on that very file.
class LockHolderTest : public QObject {
    Q_OBJECT
private slots:
    void holder_data();
    void holder();
    void keeperHoldsTheLock_data();
    void keeperHoldsTheLock();
    void aCommandIsWaitedFor_data();
    void aCommandIsWaitedFor();
    void eachHolderIsWaitedForInTurn();
    void lockFileTakesTheNewProcessNumber();
    void commandsAtOnceEachHaveTheirTurn();
};

void LockHolderTest::holder_data() {
    QTest::addColumn<QString>("locked");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("held");
    QTest::newRow("the locked journal") << "port.journal"
                                        << "port.journal" << true;
    QTest::newRow("a journal nobody locked") << ""
                                             << "port.journal" << false;
    QTest::newRow("the unlocked file beside a locked one") << "other.journal"
                                                           << "port.journal" << false;
    QTest::newRow("a missing file") << "port.journal"
                                    << "missing.journal" << false;
}

void LockHolderTest::holder() {
    QFETCH(QString, locked);
    QFETCH(QString, asked);
    QFETCH(bool, held);
    WorkFolder folder;
    folder.write("port.journal", {});
    folder.write("other.journal", {});
    fm::FileDescriptor lock;
    if (!locked.isEmpty()) {
        lock = fm::openLocked(folder.path(locked).toStdString(), O_RDWR);
    }
    // Asked from another process, as the second panel asks: the answer is the holder, not the
    // one that asks.
    const std::string path = folder.path(asked).toStdString();
    const std::string answer = childReport([&path] {
        const std::optional<pid_t> holder = fm::lockHolder(path);
        return holder ? std::to_string(*holder) : std::string("none");
    });
    QCOMPARE(answer, held ? std::to_string(::getpid()) : std::string("none"));
}

void LockHolderTest::keeperHoldsTheLock_data() {
    QTest::addColumn<bool>("ownPidNamespace");
    QTest::addColumn<bool>("panelGone");
    QTest::addColumn<QString>("holder");
    QTest::newRow("the panel, its keeper beside it") << false << false << "the panel";
    // /proc/locks goes on naming the process that took the lock.
    QTest::newRow("the panel gone, its keeper holding on") << false << true << "the panel";
    QTest::newRow("in a pid namespace, the panel, its keeper beside it")
        << true << false << "the panel";
    // There /proc/locks leaves out a lock whose taker is gone; the keeper's open file shows it.
    QTest::newRow("in a pid namespace, the panel gone, its keeper holding on")
        << true << true << "the keeper";
}

void LockHolderTest::keeperHoldsTheLock() {
    QFETCH(bool, ownPidNamespace);
    QFETCH(bool, panelGone);
    QFETCH(QString, holder);
    WorkFolder folder;
    folder.write("port.journal", {});
    const std::string path = folder.path("port.journal").toStdString();
    const auto ask = [&path, panelGone] { return holderBesideKeeper(path, panelGone); };
    const std::string answer =
        childReport([&] { return ownPidNamespace ? inPidNamespace(ask) : ask(); });
    if (answer.starts_with("skip: ")) {
        FM_SKIP_FOR_MACHINE(answer.c_str());
    }
    QCOMPARE(QString::fromStdString(answer), holder);
}

void LockHolderTest::aCommandIsWaitedFor_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("brief");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a command, waited for") << fm::kCommandName << true << true;
    QTest::newRow("a keeper, waited for, never taken for a panel")
        << fm::kKeeperName << true << true;
    QTest::newRow("a panel, given way to at once") << "fmpanel" << false << false;
}

void LockHolderTest::aCommandIsWaitedFor() {
    QFETCH(QString, name);
    QFETCH(bool, brief);
    QFETCH(bool, taken);
    WorkFolder folder;
    folder.write("port", "");
    const std::string met =
        secondOpeningBeside(folder.path("port").toStdString(), qPrintable(name), brief);
    QCOMPARE(met == "taken", taken);
}

void LockHolderTest::eachHolderIsWaitedForInTurn() {
    WorkFolder folder;
    folder.write("port", "");
    QVERIFY(takenAfterAQueue(folder.path("port").toStdString(), 3));
}

void LockHolderTest::lockFileTakesTheNewProcessNumber() {
    WorkFolder folder;
    folder.write("port.journal.lock", "4194303   \n");
    const fm::FileDescriptor lock = fm::takeLockFile(folder.path("port.journal.lock").toStdString(),
                                                     folder.journalPath().toStdString());
    QCOMPARE(folder.read("port.journal.lock"), QString("%1\n").arg(::getpid(), -10).toLatin1());
}

// Many commands started at once on one journal, with no panel: each waits for the one that holds
// the port, however long the queue before it, and none interleaves its accesses with another's.
void LockHolderTest::commandsAtOnceEachHaveTheirTurn() {
    constexpr int kCommands = 50;
    WorkFolder folder;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("FM_PORT", "simulated:" + folder.journalPath());
    variables.insert("XDG_CONFIG_HOME", folder.path("config"));
    variables.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.path("no-bus"));
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int position = 1; position <= kCommands; ++position) {
        auto& command = commands.emplace_back(std::make_unique<QProcess>());
        command->setProcessEnvironment(variables);
        command->start(FM_BINARY, {"--tune", QString::number(position)});
    }
    QStringList written;
    for (int position = 1; position <= kCommands; ++position) {
        QProcess& command = *commands[position - 1];
        QVERIFY(command.waitForFinished(-1));
        QCOMPARE(QString::fromLocal8Bit(command.readAllStandardError()), QString());
        QCOMPARE(command.exitCode(), 0);
        written << QString("write 0x378 %1").arg(255 - position);
    }
    // Each command reads both registers and writes the station: three whole accesses.
    const QStringList journal = folder.journal();
    QCOMPARE(journal.size(), 3 * kCommands);
    for (const QString& line : journal) {
        QVERIFY2(fm::JournalLine::parse(line.toStdString()), qPrintable(line));
    }
    QStringList writes = journal.filter("write ");
    writes.sort();
    written.sort();
    QCOMPARE(writes, written);
}

FM_TEST(LockHolderTest);
#include "LockHolderTest.moc"

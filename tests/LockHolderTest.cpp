#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "port/LockedFile.h"
#include "port/PortError.h"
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
// /proc, as a sandbox runs a program; in a user namespace, which lets an ordinary user make it,
// with the same user and group inside. "skip: WHY" when the system allows no such namespace.
// Called from a process of a single thread, as the kernel wants for a user namespace.
std::string inPidNamespace(const std::function<std::string()>& body) {
    const std::string user = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0) {
        return std::string("skip: unshare: ") + std::strerror(errno);
    }
    if (!writeTo("/proc/self/uid_map", user + " " + user + " 1\n") ||
        !writeTo("/proc/self/setgroups", "deny") ||
        !writeTo("/proc/self/gid_map", group + " " + group + " 1\n")) {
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

FM_TEST(LockHolderTest);
#include "LockHolderTest.moc"

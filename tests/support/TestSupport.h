#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "port/Port.h"
#include "port/simulated/SimulatedBoard.h"

// Skips the running test for what this machine withholds from it (root, a namespace, another
// user), or fails it where FM_REQUIRE_MACHINE says that every test must run here, as in CI.
#define FM_SKIP_FOR_MACHINE(why)                                  \
    do {                                                          \
        if (!qEnvironmentVariableIsEmpty("FM_REQUIRE_MACHINE")) { \
            QFAIL(why);                                           \
        }                                                         \
        QSKIP(why);                                               \
    } while (false)

namespace fm::test {

// A step that sets a test up failed: the test fails with the step's message. A helper throws it
// rather than use QVERIFY, which would return from the helper alone and let the test go on.
class SetUpFailure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws SetUpFailure saying `what` unless `done`.
void require(bool done, const QString& what);

// A board that can be unplugged while the panel runs: while `unplugged`, every write fails as
// ppdev's would; reads give 0.
class UnpluggedPort final : public fm::Port {
public:
    std::uint8_t read(fm::Register) override { return 0; }
    void write(fm::Register reg, std::uint8_t) override;
    bool unplugged = false;
    // Every write tried, failed or not.
    int writes = 0;
};

// A fresh folder that is the working directory for the life of the object, with a journal
// path for the simulated board inside it.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString root() const { return dir_.path(); }
    QString path(const QString& name) const;
    QString journalPath() const { return path("port.journal"); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    QStringList journal() const;
    void seedJournal(const QStringList& lines) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The presets as the file holds them, nine values.
QByteArray presetBytes(const QList<int>& values);

// The message of the exception that `body` raises, or "" when it raises none.
QString errorOf(const std::function<void()>& body);

// What `body` wrote to standard error.
QByteArray standardErrorOf(const std::function<void()>& body);

// The bytes of the file at `path`, or "<missing>".
QByteArray fileBytes(const QString& path);
// A large file's bytes by their length and digest.
QByteArray describeLarge(const QByteArray& bytes);
// What lies at `path`: the bytes of a small regular file, else what kind of thing it is.
QByteArray whatIsAt(const QString& path);
// Puts a hostile thing at `path`: "fifo", "socket", "directory", "zero" (a link to /dev/zero),
// "sparse" (2 GB of holes), or else a file of `bytes`.
void makeHostile(const QString& setup, const QString& path, const QByteArray& bytes);

// Makes `base` a shared folder that everyone may write (sticky, as /tmp is) and puts in it the
// symbolic link `base`/fm to `target`, as another user who may write there could plant it. Where
// the tests run as root, the folder and the link are nobody's, as they would be another user's.
void plantFolderLink(const QString& base, const QString& target);

// Runs `body` in a child process whose address space may grow by 512 MB at most: a reader that
// held a whole huge or endless file in memory fails there instead of swamping the machine.
// Relative to what is mapped already, for AddressSanitizer maps terabytes of shadow.
std::string childReportWithCappedMemory(const std::function<std::string()>& body);

// A disk of 64 KiB, a tmpfs, in a mount namespace of a child process of its own, gone with it; this
// process reaches it through the child's root, /proc/PID/root. Mounting takes root.
class SmallDisk {
public:
    explicit SmallDisk(const QString& mountPoint);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why it could not be mounted, or "".
    QString failure() const { return failure_; }
    QString path(const QString& name) const {
        return QString("/proc/%1/root%2/%3").arg(child_).arg(mountPoint_, name);
    }

    // Takes every page that is left.
    void fill() const;
    // Gives back what fill() took.
    void free() const;

private:
    QString mountPoint_;
    QString failure_;
    pid_t child_ = -1;
    int hold_[2] = {-1, -1};
};

// Runs `body` in a child process, as an ordinary user if asked (nobody, when the tests run as
// root, for file modes mean nothing to root), and returns what the child reported: what `body`
// returned, or the message of the exception it raised.
std::string childReport(const std::function<std::string()>& body, bool asOrdinaryUser = false);
// The same for a body that returns nothing: "ok" when it raised nothing.
std::string inChildProcess(const std::function<void()>& body, bool asOrdinaryUser = false);

}  // namespace fm::test

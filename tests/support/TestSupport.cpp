/*
 * Gives tests throwaway surroundings and turns what happens in them into strings or bytes that a
 * comparison can show. Set-up steps go through require(), which throws, while several observers
 * put a marker such as "<missing>" in the value they return. Work that changes its process for
 * good, such as lowering a limit or giving up root, runs in a fork that reports over a pipe:
 * childReport() does this, and the capped-memory and inChildProcess() variants wrap it. The small
 * disk also lives in a child, which a second pipe keeps waiting until the object is destroyed.
 */
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "port/PortError.h"
#include "posix/SystemError.h"

namespace fm::test {

void require(bool done, const QString& what) {
    if (!done) {
        throw SetUpFailure(what.toStdString());
    }
}

void UnpluggedPort::write(fm::Register reg, std::uint8_t) {
    ++writes;
    if (unplugged) {
        // ENODEV is passed explicitly, since no system call has run here to set errno.
        throw fm::PortError(fm::withSystemReason(
            reg == fm::Register::Data ? "/dev/parport0: PPWDATA" : "/dev/parport0: PPWCONTROL",
            ENODEV));
    }
}

WorkFolder::WorkFolder() : previous_(QDir::currentPath()) {
    require(dir_.isValid(), "cannot make a temporary folder");
    QDir::setCurrent(dir_.path());
}

WorkFolder::~WorkFolder() {
    // This runs before dir_ is destroyed, so the process has left the folder by the time
    // QTemporaryDir removes it.
    QDir::setCurrent(previous_);
}

QString WorkFolder::path(const QString& name) const {
    return dir_.filePath(name);
}

void WorkFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    require(
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "cannot write " + file.fileName());
}

QByteArray WorkFolder::read(const QString& name) const {
    return fileBytes(path(name));
}

// "a\nb\n" gives {"a", "b"}: one final newline is dropped, for split() would turn it into an extra
// empty line. An absent journal gives the single line "<missing>", not an empty list.
QStringList WorkFolder::journal() const {
    QString text = QString::fromLatin1(read("port.journal"));
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void WorkFolder::seedJournal(const QStringList& lines) const {
    write("port.journal", lines.isEmpty() ? QByteArray() : (lines.join('\n') + '\n').toLatin1());
}

QByteArray presetBytes(const QList<int>& values) {
    QByteArray bytes;
    for (const int value : values) {
        bytes += QByteArray::number(value) + "\r\n";
    }
    return bytes;
}

QString errorOf(const std::function<void()>& body) {
    try {
        body();
        return {};
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QByteArray standardErrorOf(const std::function<void()>& body) {
    // Empties the buffer before the switch, so that earlier text does not land in the capture. The
    // flush after body() likewise puts its last output in the file before the old descriptor
    // returns.
    std::fflush(stderr);
    QTemporaryFile captured;
    if (!captured.open()) {
        return "<no file to capture standard error>";
    }
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its offset with the file, so body()'s output has left it at
    // the end.
    captured.seek(0);
    return captured.readAll();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A large file's bytes by their length and digest.
QByteArray describeLarge(const QByteArray& bytes) {
    return "<" + QByteArray::number(bytes.size()) + " bytes, SHA-256 " +
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ">";
}

// What lies at `path`: the bytes of a small regular file, else what kind of thing it is.
QByteArray whatIsAt(const QString& path) {
    // lstat() looks at a link itself, so one that dangles still shows as a link. The kinds are
    // sorted out before anything is opened, because opening a FIFO to read would block until a
    // writer came.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return "<missing>";
    }
    if (S_ISLNK(status.st_mode)) {
        return "<link to " + QFile::encodeName(QFile::symLinkTarget(path)) + ">";
    }
    if (S_ISFIFO(status.st_mode)) {
        return "<FIFO>";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "<socket>";
    }
    if (S_ISDIR(status.st_mode)) {
        return "<directory>";
    }
    // Must come before the read below, which would pull a huge sparse file into memory.
    if (status.st_size > 0 && status.st_blocks == 0) {
        return "<" + QByteArray::number(qint64(status.st_size)) + " bytes, all a hole>";
    }
    const QByteArray bytes = fileBytes(path);
    return bytes.size() <= 4096 ? bytes : describeLarge(bytes);
}

// Puts a hostile thing at `path`, as the setup column of the hostile-file table names it.
void makeHostile(const QString& setup, const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    if (setup == "fifo") {
        require(::mkfifo(name.constData(), 0644) == 0, "cannot make a FIFO at " + path);
    } else if (setup == "socket") {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.constData());
        const bool bound =
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(listener);
        require(bound, "cannot bind a socket at " + path);
    } else if (setup == "directory") {
        require(::mkdir(name.constData(), 0755) == 0, "cannot make a folder at " + path);
    } else if (setup == "zero") {
        require(::symlink("/dev/zero", name.constData()) == 0, "cannot link " + path);
    } else if (setup == "sparse") {
        // ftruncate() extends the file without writing data. off_t(2) << 30 is 2147483648 bytes;
        // the cast keeps the shift from overflowing an int.
        const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const bool grown = file >= 0 && ::ftruncate(file, off_t(2) << 30) == 0;
        ::close(file);
        require(grown, "cannot make a sparse file at " + path);
    } else {
        std::ofstream(name.constData(), std::ios::binary) << bytes.toStdString();
    }
}

void plantFolderLink(const QString& base, const QString& target) {
    const QByteArray folder = QFile::encodeName(base);
    const QByteArray link = QFile::encodeName(base + "/fm");
    // The mode is set by chmod() after the folder exists, because the umask would strip bits from
    // a mode given at creation.
    require(QDir().mkpath(base) && ::chmod(folder.constData(), 01777) == 0, "cannot share " + base);
    require(::symlink(QFile::encodeName(target).constData(), link.constData()) == 0,
            "cannot plant a link in " + base);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // lchown() changes the link, not its target. The folder goes to the same owner because
        // Linux's protected_symlinks setting can refuse to follow a link in a sticky shared folder
        // when its owner is neither the follower nor the folder's owner.
        require(nobody && ::lchown(link.constData(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                    ::chown(folder.constData(), nobody->pw_uid, nobody->pw_gid) == 0,
                "cannot give " + base + " to nobody");
    }
}

namespace {

// The address space the calling process has mapped, in bytes.
rlim_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string childReportWithCappedMemory(const std::function<std::string()>& body) {
    return childReport([&body]() -> std::string {
        // Measured and set inside the child, so the parent's limit stays as it was. The allowance
        // is 512 << 20 = 536870912 bytes above what is already mapped; a std::bad_alloc beyond it
        // comes back as childReport()'s text.
        const rlim_t cap = mappedBytes() + (rlim_t(512) << 20);
        const rlimit limit{cap, cap};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return "cannot cap the address space";
        }
        return body();
    });
}

SmallDisk::SmallDisk(const QString& mountPoint) : mountPoint_(mountPoint) {
    const QByteArray point = QFile::encodeName(mountPoint);
    require(::mkdir(point.constData(), 0755) == 0, "cannot make the mount point " + mountPoint);
    int ready[2];
    require(::pipe(ready) == 0 && ::pipe(hold_) == 0, "cannot make the small disk's pipes");
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(hold_[1]);
        // The private remount comes before the tmpfs, or the new mount could propagate back to the
        // parent's namespace. The chain stops at the first failure, so errno below belongs to that
        // step.
        const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") == 0;
        const char* answer = mounted ? "" : std::strerror(errno);
        // The terminating NUL is sent too, so success still arrives as one byte.
        [[maybe_unused]] const auto written = ::write(ready[1], answer, std::strlen(answer) + 1);
        char end;
        // Blocks until the parent closes its end of hold_, which ends the read with no data. The
        // child closed its own copy of that end above, or it would wait forever.
        [[maybe_unused]] const auto got = ::read(hold_[0], &end, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    char answer[256] = {};
    // Waits for the child's answer, so the mount has been tried before the constructor returns.
    [[maybe_unused]] const auto got = ::read(ready[0], answer, sizeof answer - 1);
    ::close(ready[0]);
    failure_ = answer;
}

// The pipe must be closed before the wait: the child exits only once its read ends.
SmallDisk::~SmallDisk() {
    ::close(hold_[1]);
    ::waitpid(child_, nullptr, 0);
}

void SmallDisk::free() const {
    require(QFile::remove(path("filler")), "cannot free the small disk");
}

void SmallDisk::fill() const {
    QFile filler(path("filler"));
    require(filler.open(QIODevice::WriteOnly), "cannot fill the small disk");
    const QByteArray page(4096, 'f');
    // The flush makes each page reach the disk, so a full disk ends the loop here instead of
    // leaving data in QFile's buffer. 64 KiB holds at most 16 such pages.
    while (filler.write(page) == page.size() && filler.flush()) {
    }
}

namespace {

void dropToNobody() {
    if (::geteuid() != 0) {
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    // The group goes first, since after setuid() the process may no longer change it. Exit code 3
    // reaches childReport()'s caller as "child failed with status 768", the raw wait status 3 <<
    // 8.
    if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
        ::_exit(3);
    }
}

}  // namespace

std::string childReport(const std::function<std::string()>& body, bool asOrdinaryUser) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (asOrdinaryUser) {
            dropToNobody();
        }
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = error.what();
        }
        [[maybe_unused]] const auto written = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[256];
    // Reads to the end before waiting: a child whose report overfills the pipe would block in
    // write() and never exit.
    for (ssize_t count; (count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed with status " + std::to_string(status);
    }
    return report;
}

std::string inChildProcess(const std::function<void()>& body, bool asOrdinaryUser) {
    return childReport(
        [&body] {
            body();
            return std::string("ok");
        },
        asOrdinaryUser);
}

}  // namespace fm::test

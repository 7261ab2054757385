/*
 * Builds the surroundings the tests run in: temporary working folders with a board journal, a
 * shown window on a simulated board, captured standard error, child processes and answered message
 * boxes. Several helpers change state that the whole process shares, such as the current
 * directory, descriptor 2 or the application's event filters, and put it back when they end. A
 * change that cannot be undone, such as a lower memory limit or another user id, belongs in a
 * child process, whose report comes back through a pipe.
 */
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTest>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "PortError.h"
#include "SystemError.h"

namespace fm::test {

void UnpluggedPort::write(fm::Register reg, std::uint8_t) {
    if (unplugged) {
        throw fm::PortError(fm::withSystemReason(
            reg == fm::Register::Data ? "/dev/parport0: PPWDATA" : "/dev/parport0: PPWCONTROL",
            ENODEV));
    }
}

WorkFolder::WorkFolder() : previous_(QDir::currentPath()) {
    QVERIFY2(dir_.isValid(), "cannot make a temporary folder");
    QDir::setCurrent(dir_.path());
}

WorkFolder::~WorkFolder() {
    // Leaves the folder before dir_, destroyed after this body, removes it from disk.
    QDir::setCurrent(previous_);
}

QString WorkFolder::path(const QString& name) const {
    return dir_.filePath(name);
}

void WorkFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray WorkFolder::read(const QString& name) const {
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        // The marker lets a comparison tell a missing file from an empty one; journal() then gives
        // it as its single line.
        return "<missing>";
    }
    return file.readAll();
}

QStringList WorkFolder::journal() const {
    QString text = QString::fromLatin1(read("port.journal"));
    // Drops just the newline that ends the last line, so "a\nb\n" gives two entries and not a
    // third, empty one. Empty text is handled apart because split() would turn it into one empty
    // string.
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void WorkFolder::seedJournal(const QStringList& lines) const {
    write("port.journal", lines.isEmpty() ? QByteArray() : (lines.join('\n') + '\n').toLatin1());
}

namespace {

// Before the board: the folder must hold the file and the journal by the time they are read.
std::string seeded(const WorkFolder& folder, const QList<int>& presets,
                   const QStringList& journal) {
    folder.write("data.ctf", presetBytes(presets));
    folder.seedJournal(journal);
    return folder.journalPath().toStdString();
}

}  // namespace

// Relies on the members' declaration order: the folder exists when seeded() fills it, the board
// then opens the journal, and the form comes last. Destruction runs the other way, so the form
// goes before the board it was given.
ShownWindow::ShownWindow(const QList<int>& presets, const QStringList& journal)
    : board(seeded(folder, presets, journal)), form(board) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    journalAtStart = folder.journal();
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
    // Flushed before the switch so that earlier output stays out of the capture, and again after
    // `body` so that its own output gets in.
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
    captured.seek(0);
    return captured.readAll();
}

void capAddressSpaceGrowth(std::size_t bytes) {
    QFile status("/proc/self/status");
    std::size_t usedKiB = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                // For "VmSize:   2048 kB" this skips the seven characters of the label and takes
                // the first word, 2048. With `bytes` at 1048576 the limit becomes 2048 * 1024 +
                // 1048576 = 3145728.
                usedKiB = line.mid(7).trimmed().split(' ').first().toULongLong();
            }
        }
    }
    const rlim_t limit = usedKiB * 1024 + bytes;
    const rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_AS, &cap);
}

namespace {

void dropToNobody() {
    if (::geteuid() != 0) {
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    // The group goes first: once setuid() has given up root, setgid() would be refused. Exit
    // status 3 reaches the parent as the raw wait status 768, which childReport() puts in its
    // failure text.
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
    // The child leaves through _exit(), so the exit handlers and static destructors inherited from
    // the test program do not run a second time.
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
    // Reads until end of file, which comes once the child has exited, as the parent has closed its
    // own write end. Waiting for the child first could hang: a report larger than the pipe holds
    // would block its write.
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

MessageBoxWatcher::MessageBoxWatcher() {
    qApp->installEventFilter(this);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    qApp->removeEventFilter(this);
}

QStringList MessageBoxWatcher::texts() const {
    QStringList all;
    for (const auto& box : seen) {
        all << box.text;
    }
    return all;
}

bool MessageBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
        seen.append({box->windowTitle(), box->text(), box->icon(),
                     static_cast<int>(box->standardButtons())});
        // Queued, so the click comes from the event loop after the show event has been handled,
        // not in the middle of it. With the box as context object, the call is dropped if the box
        // is destroyed first.
        QMetaObject::invokeMethod(
            box, [box] { QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fm::test

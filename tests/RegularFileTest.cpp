#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "posix/FileDescriptor.h"
#include "posix/RegularFile.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::RegularFile;
using fm::test::require;
using fm::test::WorkFolder;

namespace {

constexpr std::size_t kLargest = 16;

// What reading `file` whole, with `largest` bytes at most, came to: its bytes, or the step that
// failed with the errno's name.
QByteArray outcomeOf(RegularFile& file, std::size_t largest = kLargest) {
    const auto bytes = file.readAtMost(largest);
    const QByteArray error = strerrorname_np(file.error()) ? strerrorname_np(file.error()) : "";
    switch (file.failure()) {
        case RegularFile::Failure::None:
            return QByteArray::fromStdString(*bytes);
        case RegularFile::Failure::Open:
            return "open: " + error;
        case RegularFile::Failure::NotRegular:
            return "not regular";
        case RegularFile::Failure::TooLarge:
            return "too large";
        case RegularFile::Failure::Read:
            return "read: " + error;
    }
    return "unknown failure";
}

void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    require(file.open(QIODevice::Append) && file.write(bytes) == bytes.size(),
            "cannot append to " + path);
}

// A copy of this process that does nothing till it is killed. The kernel's list of its mappings,
// /proc/PID/maps, stands still meanwhile, is longer than the page that one read of it returns, and
// calls itself a regular file.
class IdleChild {
public:
    IdleChild() : pid_(::fork()) {
        if (pid_ == 0) {
            for (;;) {
                ::pause();
            }
        }
        require(pid_ > 0, "cannot start a child process");
    }
    ~IdleChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    IdleChild(const IdleChild&) = delete;
    IdleChild& operator=(const IdleChild&) = delete;

    std::string mapsPath() const { return "/proc/" + std::to_string(pid_) + "/maps"; }

private:
    pid_t pid_;
};

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one read of the file at `path`, with room for all of it and more, returns.
std::size_t oneRead(const std::string& path, std::size_t room) {
    const fm::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes(room, '\0');
    const ssize_t count = ::read(file.get(), bytes.data(), bytes.size());
    require(count >= 0, "cannot read " + QString::fromStdString(path));
    return static_cast<std::size_t>(count);
}

}  // namespace

// The one way the program opens a file that must be a regular one and reads it whole with a cap:
// what it refuses, and that it reads all there is however the kernel hands it out.
class RegularFileTest : public QObject {
    Q_OBJECT
private slots:
    void onlyARegularFileIsOpenedAndNothingWaits_data();
    void onlyARegularFileIsOpenedAndNothingWaits();
    void linkIsFollowedAsTheFlagsSay_data();
    void linkIsFollowedAsTheFlagsSay();
    void capHoldsWhateverFstatSaid_data();
    void capHoldsWhateverFstatSaid();
    void shortReadsAreContinued();
    void failedReadKeepsItsErrno();
    void nameIsTakenInTheOpenFolder();
};

void RegularFileTest::onlyARegularFileIsOpenedAndNothingWaits_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("outcome");
    // A FIFO with no writer holds up an open that waits till the test's timeout.
    QTest::newRow("FIFO") << "fifo" << QByteArray("not regular");
    QTest::newRow("socket") << "socket" << QByteArray("open: ENXIO");
    QTest::newRow("folder") << "directory" << QByteArray("not regular");
    QTest::newRow("link to a device") << "zero" << QByteArray("not regular");
    QTest::newRow("missing") << "none" << QByteArray("open: ENOENT");
    QTest::newRow("regular file") << "file" << QByteArray("a file\n");
}

void RegularFileTest::onlyARegularFileIsOpenedAndNothingWaits() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, outcome);
    const WorkFolder folder;
    if (setup != "none") {
        fm::test::makeHostile(setup, folder.path("thing"), "a file\n");
    }

    RegularFile file(AT_FDCWD, "thing", O_RDONLY);

    // Nothing refused is kept open.
    QCOMPARE(file.get() >= 0, setup == "file");
    QCOMPARE(outcomeOf(file), outcome);
}

void RegularFileTest::linkIsFollowedAsTheFlagsSay_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("outcome");
    QTest::newRow("followed") << O_RDONLY << QByteArray("the target\n");
    QTest::newRow("not followed") << (O_RDONLY | O_NOFOLLOW) << QByteArray("open: ELOOP");
}

void RegularFileTest::linkIsFollowedAsTheFlagsSay() {
    QFETCH(int, flags);
    QFETCH(QByteArray, outcome);
    const WorkFolder folder;
    folder.write("target", "the target\n");
    require(QFile::link("target", folder.path("link")), "cannot make a link");

    RegularFile file(AT_FDCWD, "link", flags);

    QCOMPARE(outcomeOf(file), outcome);
}

void RegularFileTest::capHoldsWhateverFstatSaid_data() {
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<QByteArray>("grownBy");
    QTest::addColumn<QByteArray>("outcome");
    const QByteArray atTheCap(kLargest, 'x');
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("at the cap") << atTheCap << QByteArray() << atTheCap;
    QTest::newRow("one byte over") << atTheCap + "y" << QByteArray() << QByteArray("too large");
    QTest::newRow("grown to the cap since it was opened")
        << atTheCap.left(10) << atTheCap.mid(10) << atTheCap;
    QTest::newRow("grown over the cap since it was opened")
        << atTheCap.left(10) << atTheCap.mid(10) + "y" << QByteArray("too large");
}

void RegularFileTest::capHoldsWhateverFstatSaid() {
    QFETCH(QByteArray, opened);
    QFETCH(QByteArray, grownBy);
    QFETCH(QByteArray, outcome);
    const WorkFolder folder;
    folder.write("file", opened);

    RegularFile file(AT_FDCWD, "file", O_RDONLY);
    append(folder.path("file"), grownBy);

    QCOMPARE(file.status().st_size, static_cast<off_t>(opened.size()));
    QCOMPARE(outcomeOf(file), outcome);
}

void RegularFileTest::shortReadsAreContinued() {
    const IdleChild child;
    const std::string maps = child.mapsPath();
    const QString mapsName = QString::fromStdString(maps);
    const std::string whole = wholeFile(maps);
    constexpr std::size_t kLargestMaps = 1 << 20;
    // The fixture shows the fault only where one read falls short of the end.
    require(!whole.empty() && whole.size() < kLargestMaps, "unexpected size of " + mapsName);
    require(oneRead(maps, kLargestMaps) < whole.size(),
            "one read of " + mapsName + " takes it all");

    RegularFile file(AT_FDCWD, maps, O_RDONLY);

    QCOMPARE(outcomeOf(file, kLargestMaps), QByteArray::fromStdString(whole));
}

void RegularFileTest::failedReadKeepsItsErrno() {
    // A regular file to the kernel, whose first byte stands for address 0 of this process.
    RegularFile memory(AT_FDCWD, "/proc/self/mem", O_RDONLY);

    QCOMPARE(outcomeOf(memory), QByteArray("read: EIO"));
}

void RegularFileTest::nameIsTakenInTheOpenFolder() {
    const WorkFolder work;
    require(QDir().mkdir("records"), "cannot make a folder");
    work.write("records/name", "in the open folder\n");
    const fm::FileDescriptor records(::open("records", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    require(records.isOpen() && QDir().rename("records", "moved") && QDir().mkdir("records"),
            "cannot move the folder");
    work.write("records/name", "in the folder put in its place\n");

    RegularFile file(records.get(), "name", O_RDONLY);

    QCOMPARE(outcomeOf(file, 64), QByteArray("in the open folder\n"));
}

FM_TEST(RegularFileTest);
#include "RegularFileTest.moc"

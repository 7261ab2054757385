#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>

#include "FileError.h"
#include "Panel.h"
#include "PresetFile.h"
#include "SimulatedBoard.h"
#include "TestMain.h"
#include "TestSupport.h"

using fm::PresetTable;
using fm::test::childReport;
using fm::test::WorkFolder;

namespace {

const PresetTable kFirst{1, 2, 3, 4, 5, 6, 7, 8, 9};
const PresetTable kSecond{254, 0, -2147483647, 100, 2147483647, 17, 0, 0, 200};

// Saves the two tables in turn for ever, reporting each save through `progress`.
[[noreturn]] void saveForEver(int progress) {
    try {
        for (;;) {
            fm::savePresets(fm::kPresetFileName, kFirst);
            [[maybe_unused]] auto a = ::write(progress, "1", 1);
            fm::savePresets(fm::kPresetFileName, kSecond);
            [[maybe_unused]] auto b = ::write(progress, "2", 1);
        }
    } catch (...) {
        ::_exit(1);
    }
}

}  // namespace

class SafeSaveTest : public QObject {
    Q_OBJECT
private slots:
    void killedSavesLeaveOneWholeTable();
    void fullDiskKeepsTheOldFile();
    void copyThatFindsNoRoomStopsTheSave();
    void twoSaversInOneFolderNeverMix();
};

void SafeSaveTest::killedSavesLeaveOneWholeTable() {
    WorkFolder folder;
    fm::savePresets(fm::kPresetFileName, kFirst);
    const QByteArray first = QByteArray::fromStdString(fm::presetFileText(kFirst));
    const QByteArray second = QByteArray::fromStdString(fm::presetFileText(kSecond));
    std::mt19937 random(20261222);

    for (int kill = 0; kill < 200; ++kill) {
        int progress[2];
        QVERIFY(::pipe(progress) == 0);
        const pid_t saver = ::fork();
        QVERIFY(saver >= 0);
        if (saver == 0) {
            ::close(progress[0]);
            saveForEver(progress[1]);
        }
        ::close(progress[1]);
        // Let a few saves go by, then a random number of yields, so that the kill falls at a
        // different step of a save each time.
        char done;
        for (int saves = std::uniform_int_distribution(1, 3)(random); saves > 0; --saves) {
            QCOMPARE(::read(progress[0], &done, 1), 1);
        }
        for (int yields = std::uniform_int_distribution(0, 300)(random); yields > 0; --yields) {
            ::sched_yield();
        }
        QVERIFY(::kill(saver, SIGKILL) == 0);
        int status = 0;
        QVERIFY(::waitpid(saver, &status, 0) == saver);
        ::close(progress[0]);
        QVERIFY2(WIFSIGNALED(status), "the saver stopped before it was killed");

        const QByteArray left = folder.read("data.ctf");
        QVERIFY2(left == first || left == second,
                 qPrintable(QString("after kill %1: '%2'").arg(kill).arg(QString(left))));
    }
}

namespace {

// Runs `body` in a child whose working directory is a small disk of its own that `prepare` has
// filled up. Reports "skip: ..." where no such disk can be mounted.
std::string onAFullDisk(const WorkFolder& folder, const std::function<void()>& prepare,
                        const std::function<std::string()>& body) {
    const QByteArray disk = folder.path("disk").toLocal8Bit();
    if (::mkdir(disk.constData(), 0755) != 0) {
        return "cannot make the mount point";
    }
    return childReport([&]() -> std::string {
        // A mount of our own, gone with the child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=64k") != 0) {
            return std::string("skip: cannot mount a small tmpfs here (") + std::strerror(errno) +
                   "); it takes root";
        }
        if (::chdir(disk.constData()) != 0) {
            return "cannot enter the tmpfs";
        }
        prepare();
        const int filler = ::open("filler", O_WRONLY | O_CREAT, 0600);
        static const char block[4096] = {};
        while (::write(filler, block, sizeof block) > 0) {
        }
        const int fillError = errno;
        ::close(filler);
        if (fillError != ENOSPC) {
            return std::string("filling stopped with ") + std::strerror(fillError);
        }
        return body();
    });
}

}  // namespace

void SafeSaveTest::fullDiskKeepsTheOldFile() {
    WorkFolder folder;
    const std::string report = onAFullDisk(
        folder, [] { fm::savePresets(fm::kPresetFileName, kFirst); },
        []() -> std::string {
            try {
                fm::savePresets(fm::kPresetFileName, kSecond);
                return "the save onto a full disk succeeded";
            } catch (const fm::FileError& error) {
                PresetTable left{};
                fm::loadPresets(fm::kPresetFileName, left);
                return std::string(error.what()) +
                       (left == kFirst ? ", old file kept" : ", old file lost");
            }
        });
    if (report.starts_with("skip: ")) {
        QSKIP(report.c_str() + 6);
    }
    QCOMPARE(QString::fromStdString(report), "I/O error 28, old file kept");
}

void SafeSaveTest::copyThatFindsNoRoomStopsTheSave() {
    WorkFolder folder;
    // A file that does not load: its stations must be kept before a save replaces it.
    const std::string unreadable = "\xef\xbb\xbf" + fm::presetFileText(kFirst);
    const std::string report = onAFullDisk(
        folder,
        [&] {
            const int fd = ::open(fm::kPresetFileName, O_WRONLY | O_CREAT, 0644);
            [[maybe_unused]] const auto written = ::write(fd, unreadable.data(), unreadable.size());
            ::close(fd);
        },
        [&] {
            fm::SimulatedBoard board;
            fm::Panel panel(board);
            const QString loadError = fm::test::errorOf([&] { panel.startUp(); });
            const QString saveError = fm::test::errorOf([&] { panel.pressPreset(1); });
            QFile left(fm::kPresetFileName);
            left.open(QIODevice::ReadOnly);
            return (loadError + " | " + saveError + " | " +
                    (left.readAll().toStdString() == unreadable ? "kept" : "lost") + " | " +
                    (QFile::exists("data.ctf~") ? "copy left" : "no copy"))
                .toStdString();
        });
    if (report.starts_with("skip: ")) {
        QSKIP(report.c_str() + 6);
    }
    QCOMPARE(QString::fromStdString(report),
             "'\ufeff1' is not a valid integer value | I/O error 28 | kept | no copy");
}

void SafeSaveTest::twoSaversInOneFolderNeverMix() {
    // Two panels on two ports, started in the same folder.
    WorkFolder folder;
    fm::savePresets(fm::kPresetFileName, kFirst);
    const QByteArray first = QByteArray::fromStdString(fm::presetFileText(kFirst));
    const QByteArray second = QByteArray::fromStdString(fm::presetFileText(kSecond));
    pid_t savers[2];
    for (const auto& [saver, table] : {std::pair{0, kFirst}, std::pair{1, kSecond}}) {
        savers[saver] = ::fork();
        QVERIFY(savers[saver] >= 0);
        if (savers[saver] == 0) {
            try {
                for (int save = 0; save < 500; ++save) {
                    fm::savePresets(fm::kPresetFileName, table);
                }
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
    }
    int statuses[2] = {-1, -1};
    const auto running = [&] {
        for (int saver = 0; saver < 2; ++saver) {
            if (statuses[saver] == -1 && ::waitpid(savers[saver], &statuses[saver], WNOHANG) == 0) {
                statuses[saver] = -1;
            }
        }
        return statuses[0] == -1 || statuses[1] == -1;
    };
    while (running()) {
        const QByteArray now = folder.read("data.ctf");
        QVERIFY2(now == first || now == second, now.constData());
    }
    for (const int status : statuses) {
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a saver's save failed");
    }
    QCOMPARE(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.ctf"});
}

FM_TEST(SafeSaveTest, Core);
#include "SafeSaveTest.moc"

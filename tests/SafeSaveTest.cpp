#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>

#include "panel/Panel.h"
#include "port/simulated/SimulatedBoard.h"
#include "presets/FileError.h"
#include "presets/PresetFile.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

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

// Runs `body` in a child process that strace has taken on before the body begins, and leaves in
// `trace` the calls it traced there, as `strace -y` writes them: each file descriptor with the
// path it stands for.
void traceInChild(const std::function<void()>& body, QString& trace) {
    int go[2];
    QVERIFY(::pipe2(go, O_CLOEXEC) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(go[1]);
        // strace is no ancestor of this process, which Yama would otherwise require.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) {
            ::_exit(2);
        }
        try {
            body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the traced body raised: %s\n", error.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(go[0]);
    const QTemporaryDir traceFolder;
    const QString traceFile = traceFolder.filePath("trace");
    QProcess strace;
    strace.setProcessChannelMode(QProcess::MergedChannels);
    strace.start("strace",
                 {"-f", "-y", "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-o",
                  traceFile, "-p", QString::number(child)});
    // strace says so once it has seized the child and asked it to stop: from there on the child
    // makes no call that strace does not see.
    const QString attached = QString("Process %1 attached").arg(child);
    QString said;
    while (!said.contains(attached) && strace.waitForReadyRead(60000)) {
        said += QString::fromLocal8Bit(strace.readAll());
    }
    const bool following = said.contains(attached);
    if (following) {
        [[maybe_unused]] const auto written = ::write(go[1], "g", 1);
    }
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    strace.waitForFinished(60000);
    QVERIFY2(following, qPrintable("strace did not take on the child: " + strace.errorString() +
                                   "; it said: " + said));
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the traced body failed");
    trace = QString::fromLocal8Bit(fm::test::fileBytes(traceFile));
}

// The steps that make a file durable, from a trace of traceInChild: each new file created, each
// flush to disk and each rename, of the files in `folder`, named relative to it ("." is the
// folder itself) and with the random part of a new file's name as "*".
QStringList durableSteps(const QString& trace, const QString& folder) {
    const QDir root(folder);
    // A null string for a path outside the folder.
    const auto named = [&](const QString& path) {
        const QString relative = root.relativeFilePath(root.absoluteFilePath(path));
        return relative.startsWith("..")
                   ? QString()
                   : QString(relative).replace(QRegularExpression("\\.[0-9a-f]{16}$"), ".*");
    };
    const std::pair<QString, QRegularExpression> calls[] = {
        {"create", QRegularExpression(R"re(openat\(.*O_CREAT.*\)\s*= \d+<([^>]*)>$)re")},
        {"flush", QRegularExpression(R"re(f(?:data)?sync\(\d+<([^>]*)>\)\s*= 0$)re")},
        {"rename",
         QRegularExpression(R"re(rename(?:at2?)?\(.*?"([^"]*)".*?"([^"]*)".*\)\s*= 0$)re")},
    };
    QStringList steps;
    for (const QString& line : trace.split('\n')) {
        for (const auto& [verb, pattern] : calls) {
            const auto match = pattern.match(line);
            QStringList step{verb};
            for (int path = 1; path <= match.lastCapturedIndex(); ++path) {
                step << named(match.captured(path));
            }
            if (match.hasMatch() && !step.contains(QString())) {
                steps << step.join(' ');
            }
        }
    }
    return steps;
}

}  // namespace

class SafeSaveTest : public QObject {
    Q_OBJECT
private slots:
    void killedSavesLeaveOneWholeTable();
    void fullDiskKeepsTheOldFile();
    void copyThatFindsNoRoomStopsTheSave();
    void twoSaversInOneFolderNeverMix();
    void savesReachTheDiskInOrder_data();
    void savesReachTheDiskInOrder();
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

void SafeSaveTest::fullDiskKeepsTheOldFile() {
    WorkFolder folder;
    const fm::test::SmallDisk disk(folder.path("disk"));
    if (!disk.failure().isEmpty()) {
        FM_SKIP_FOR_MACHINE(
            qPrintable("cannot mount a small tmpfs here (" + disk.failure() + "); it takes root"));
    }
    const std::string file = disk.path("data.ctf").toStdString();
    fm::savePresets(file, kFirst);
    disk.fill();
    const QString error = fm::test::errorOf([&] { fm::savePresets(file, kSecond); });
    PresetTable left{};
    fm::loadPresets(file, left);
    QCOMPARE(error + (left == kFirst ? ", old file kept" : ", old file lost"),
             "I/O error 28, old file kept");
}

void SafeSaveTest::copyThatFindsNoRoomStopsTheSave() {
    WorkFolder folder;
    const fm::test::SmallDisk disk(folder.path("disk"));
    if (!disk.failure().isEmpty()) {
        FM_SKIP_FOR_MACHINE(
            qPrintable("cannot mount a small tmpfs here (" + disk.failure() + "); it takes root"));
    }
    // A file that does not load: its stations must be kept before a save replaces it.
    const QByteArray unreadable =
        "\xef\xbb\xbf" + QByteArray::fromStdString(fm::presetFileText(kFirst));
    {
        QFile file(disk.path("data.ctf"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(unreadable) == unreadable.size());
    }
    disk.fill();
    fm::SimulatedBoard board;
    fm::Panel panel(board, disk.path("data.ctf").toStdString());
    const QString loadError = fm::test::errorOf([&] { panel.startUp(); });
    const QString saveError = fm::test::errorOf([&] { panel.pressPreset(1); });
    QCOMPARE(loadError + " | " + saveError + " | " +
                 (fm::test::fileBytes(disk.path("data.ctf")) == unreadable ? "kept" : "lost") +
                 " | " + (QFile::exists(disk.path("data.ctf~")) ? "copy left" : "no copy"),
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

void SafeSaveTest::savesReachTheDiskInOrder_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("steps");
    // The new file reaches the disk before it takes the old one's name, and the rename does
    // before the save is done; a crash at any moment leaves one whole file under the name.
    const QStringList save{"create .data.ctf.*", "flush .data.ctf.*", "rename .data.ctf.* data.ctf",
                           "flush ."};
    QTest::newRow("save") << QByteArray::fromStdString(fm::presetFileText(kFirst)) << save;
    // A file that did not load is kept first, made as durable as the save that replaces it.
    QTest::newRow("kept copy, then the save")
        << "\xef\xbb\xbf" + QByteArray::fromStdString(fm::presetFileText(kFirst))
        << QStringList{"create .data.ctf~.*", "flush .data.ctf~.*", "rename .data.ctf~.* data.ctf~",
                       "flush ."} +
               save;
}

void SafeSaveTest::savesReachTheDiskInOrder() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, steps);
    WorkFolder folder;
    folder.write("data.ctf", before);
    QString trace;
    traceInChild(
        [] {
            fm::SimulatedBoard board;
            fm::Panel panel(board, fm::kPresetFileName);
            // A file that does not load is the start-up's box, and no failure here.
            fm::test::errorOf([&] { panel.startUp(); });
            panel.pressPreset(1);
        },
        trace);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList traced = durableSteps(trace, QFileInfo(folder.root()).canonicalFilePath());
    QCOMPARE(traced, steps);
}

FM_TEST(SafeSaveTest);
#include "SafeSaveTest.moc"

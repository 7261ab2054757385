#include <QDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

#include "port/simulated/SimulatedBoard.h"
#include "presets/PresetFile.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::childReport;
using fm::test::presetBytes;
using fm::test::WorkFolder;

namespace {

// Lets files grow to `bytes` at most, so that a write crossing the limit is cut short and the
// next one fails with EFBIG, as on a disk that fills up mid-write. For this process only: run it
// in a child.
void limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

class PartialWriteTest : public QObject {
    Q_OBJECT
private slots:
    void journalLineCutShortIsReportedWithItsReason();
    void presetSaveCutShortKeepsTheOldFile();
};

void PartialWriteTest::journalLineCutShortIsReportedWithItsReason() {
    WorkFolder folder;
    folder.seedJournal({"write 0x378 7"});
    const std::string report = childReport([&] {
        fm::SimulatedBoard board(folder.journalPath().toStdString());
        limitFileSize(folder.read("port.journal").size() + 5);
        board.write(fm::Register::Data, 200);
        return std::string("the write was reported as done");
    });
    // The errno of the write that failed, not a stale one from before it ("Success").
    QCOMPARE(QString::fromStdString(report), folder.journalPath() + ": File too large");
}

void PartialWriteTest::presetSaveCutShortKeepsTheOldFile() {
    WorkFolder folder;
    const QByteArray old = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    folder.write("data.ctf", old);
    const std::string report = childReport([] {
        limitFileSize(10);
        fm::savePresets(fm::kPresetFileName, {100, 200, 254, 100, 200, 254, 100, 200, 254});
        return std::string("the save was reported as done");
    });
    QCOMPARE(QString::fromStdString(report), "I/O error 27");
    QCOMPARE(folder.read("data.ctf"), old);
    QCOMPARE(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.ctf"});
}

FM_TEST(PartialWriteTest);
#include "PartialWriteTest.moc"

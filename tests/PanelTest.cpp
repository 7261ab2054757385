#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>

#include "panel/Panel.h"
#include "panel/PanelStatus.h"
#include "port/PortError.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::Panel;
using fm::PanelChange;
using fm::Register;
using fm::test::errorOf;
using fm::test::presetBytes;
using fm::test::WorkFolder;

// Lets a preset table be a column of test data, as QFETCH and addColumn carry values in QVariant.
// It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(fm::PresetTable)

namespace {

// A board that records every access as the journal would and fails the access numbered
// `failAt` (counting from 1), as an unplugged board does. Control bits in `pulledUp` read back
// as ones, as on many real ports.
class RecordingPort final : public fm::Port {
public:
    // Pulled-up bits are added to the value returned and not to the latch, so a control register
    // written with 0 can read back as 192 or 2 while `control` still holds 0.
    std::uint8_t read(Register reg) override {
        const auto value = std::uint8_t(latch(reg) | (reg == Register::Control ? pulledUp : 0));
        access("read", reg, value);
        return value;
    }
    // The access is recorded first, so a write that throws leaves the latch at its old value, and
    // a test can tell what the board still holds from what the panel wanted.
    void write(Register reg, std::uint8_t value) override {
        access("write", reg, value);
        latch(reg) = value;
    }

    std::uint8_t data = 0;
    std::uint8_t control = 0;
    // ORed into control reads alone; data reads return the latch as it is.
    std::uint8_t pulledUp = 0;
    // With 0 no access fails, since the count compared with it starts at 1. To make the next
    // access fail, a test sets it to accesses.size() + 1.
    int failAt = 0;
    QStringList accesses;

private:
    // Returns a reference, so that write() can assign through it and read() can share the same
    // choice of register.
    std::uint8_t& latch(Register reg) { return reg == Register::Data ? data : control; }
    void access(const char* verb, Register reg, std::uint8_t value) {
        // The throw comes before the access is added, so a failed access leaves no line and the
        // count stands still. Every later access then fails too, until failAt is changed or the
        // list is cleared.
        if (accesses.size() + 1 == failAt) {
            throw fm::PortError("unplugged");
        }
        // One line per access, such as "write data 128" or "read control 0"; the tests compare
        // these strings word for word.
        accesses
            << QString("%1 %2 %3").arg(verb, reg == Register::Data ? "data" : "control").arg(value);
    }
};

// Every change the panel announced and every notice it told, in order.
class Announcements final : public fm::PanelListener {
public:
    // The listener is registered for the lifetime of this object, so it must be declared after its
    // panel: locals are destroyed in reverse order, and the destructor still calls the panel. What
    // the panel announced before this point is not in the lists, which is why some tests create it
    // late.
    explicit Announcements(Panel& panel) : panel_(panel) { panel_.addListener(*this); }
    ~Announcements() { panel_.removeListener(*this); }
    void panelChanged(PanelChange change) override { seen << int(change); }
    void panelNotice(const std::string& text) override { notices << QString::fromStdString(text); }
    bool has(PanelChange change) const { return seen.contains(int(change)); }
    // Kept as int, which QCOMPARE can print when two lists differ. Order and repeats are
    // preserved.
    QList<int> seen;
    QStringList notices;

private:
    Panel& panel_;
};

// The state a listener can read, in one comparable line.
QString stateOf(const Panel& panel) {
    // radioOff is printed as the number the panel holds, not as yes or no: 0 while on, 1 after a
    // toggle, 2 when the off bit was read from the port. The expected strings below rely on that
    // difference.
    return QString("position %1, tuneValue %2, radioOff %3, memoryMode %4, indicator %5, max %6")
        .arg(panel.position())
        .arg(panel.tuneValue())
        .arg(panel.radioOff())
        .arg(panel.memoryMode())
        .arg(panel.indicatorShown() ? "shown" : "hidden")
        .arg(panel.maxEnabled() ? "enabled" : "disabled");
}

// The same nine stations that init() writes to data.ctf, so comparing with it shows that the whole
// file was loaded.
const fm::PresetTable kStations{10, 20, 30, 40, 50, 60, 70, 80, 90};

}  // namespace

// Qt Test runs init() and cleanup() around every data row, so rows share neither port nor folder.
// A slot ending in _data fills the rows for the slot of the same name without the suffix; the two
// names must stay in step.
class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void failedStartUpKeepsWhatItDid_data();
    void failedStartUpKeepsWhatItDid();
    void recallFollowsTheSlidersClamp_data();
    void recallFollowsTheSlidersClamp();
    void storeAndMemoryMode();
    void failedRecallWriteKeepsTheMoveAndSkipsTheSave();
    void failedSaveKeepsTheStore();
    void viewsOfferEachOther();
    void unreadFileIsKeptBeforeTheFirstSave_data();
    void unreadFileIsKeptBeforeTheFirstSave();
    void secondUnluckyStartKeepsTheFirstCopy();
    void unreadableFileIsNeverSavedOver();
    void failedSwitchOffLeavesTheRadioOn();
    void endedPanelTakesNoAction_data();
    void endedPanelTakesNoAction();
    void endSwitchesOffOnce();
    void stepsFromThePresetShown_data();
    void stepsFromThePresetShown();
    void presetShownFollowsOneRule_data();
    void presetShownFollowsOneRule();
    void statusReportsThePort_data();
    void statusReportsThePort();
    void switchRadioTogglesOnlyWhenItMust();
    void takeOverWritesNothing_data();
    void takeOverWritesNothing();
    void remoteRecallNeverStores();
    void sleepTimerSwitchesOffOnlyARadioThatIsOn_data();
    void sleepTimerSwitchesOffOnlyARadioThatIsOn();
    void programmingErrorIsNoFailure_data();
    void programmingErrorIsNoFailure();
    void startUpRemovesStaleSaves();

private:
    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<RecordingPort> port_;
};

// The folder comes first because the preset file must be in place before a test starts its panel.
// Tests reach the file by the bare name data.ctf, as the panel does by default.
void PanelTest::init() {
    folder_ = std::make_unique<WorkFolder>();
    folder_->write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    port_ = std::make_unique<RecordingPort>();
}

// The panels are locals of the test functions, so they are gone by now and nothing refers to the
// port any more.
void PanelTest::cleanup() {
    port_.reset();
    folder_.reset();
}

// A tune value and a slider position mirror each other: position = 255 - tuneValue, held within 1
// to 255. Latched 128 gives 127 and latched 0 gives 255. The slider begins at 1, and the station
// is written back only when the slider moves from there.
void PanelTest::startUp_data() {
    QTest::addColumn<int>("latched");
    QTest::addColumn<int>("controlReadBack");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("accesses");
    // The radio is switched on before the latched station is read, so this write heads the list in
    // every row.
    const QString on = "write control 0";
    QTest::newRow("128 in the middle")
        << 128 << 0
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 128", "write data 128", "read control 0"};
    QTest::newRow("0, the right end")
        << 0 << 0
        << "position 255, tuneValue 0, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 0", "write data 0", "read control 0"};
    // 255 - 254 = 1, where the slider already stands. Nothing moves, so there is no "write data"
    // between the two reads.
    QTest::newRow("254 leaves the slider at 1 unmoved")
        << 254 << 0
        << "position 1, tuneValue 254, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 254", "read control 0"};
    // 255 - 255 = 0 is below the slider's range and becomes 1, again no move. The tune value
    // therefore keeps the 255 that was read instead of turning into 254.
    QTest::newRow("255 clamps to 1 and stays 255")
        << 255 << 0
        << "position 1, tuneValue 255, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 255", "read control 0"};
    // 0xc0 is 192, as the last access shows, yet radioOff is 0: the panel looks at the off bit,
    // value 2, and drops the others.
    QTest::newRow("pulled-up control bits still read as on")
        << 128 << 0xc0
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 128", "write data 128", "read control 192"};
    // Start-up wrote 0, but the port answers 2. The window's state follows the value read back, so
    // radioOff is 2.
    QTest::newRow("the off bit reads as off")
        << 128 << 2
        << "position 127, tuneValue 128, radioOff 2, memoryMode 0, indicator hidden, max disabled"
        << QStringList{on, "read data 128", "write data 128", "read control 2"};
}

void PanelTest::startUp() {
    QFETCH(int, latched);
    QFETCH(int, controlReadBack);
    QFETCH(QString, state);
    QFETCH(QStringList, accesses);
    port_->data = std::uint8_t(latched);
    port_->pulledUp = std::uint8_t(controlReadBack);
    Panel panel(*port_);
    // Attached before startUp(), because the announcements made during start-up are what the loop
    // at the end looks for.
    Announcements announced(panel);

    panel.startUp();
    QCOMPARE(stateOf(panel), state);
    QCOMPARE(port_->accesses, accesses);
    QCOMPARE(panel.presets(), kStations);
    // The order and number of announcements are left open; each kind has to come at least once, or
    // a view would keep showing its values from before start-up.
    for (const auto change : {PanelChange::Station, PanelChange::Memory, PanelChange::View,
                              PanelChange::Presets, PanelChange::Radio}) {
        QVERIFY2(announced.has(change), qPrintable(QString::number(int(change))));
    }
}

// The four accesses of a start-up from 128 are, in order: switch on, read the station, write it
// back, read the on/off state. Failing each in turn shows how far the panel had come. "indicator
// shown, max enabled" is how a new panel stands, and the table is all zeros until the file is
// loaded.
void PanelTest::failedStartUpKeepsWhatItDid_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("presetFile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("state");
    QTest::addColumn<fm::PresetTable>("presets");
    QTest::newRow("switching on")
        << 1 << true << "unplugged"
        << "position 1, tuneValue 0, radioOff 0, memoryMode 0, indicator shown, max enabled"
        << fm::PresetTable{};
    QTest::newRow("reading the latched station")
        << 2 << true << "unplugged"
        << "position 1, tuneValue 0, radioOff 0, memoryMode 0, indicator shown, max enabled"
        << fm::PresetTable{};
    // The slider is moved before the write, so position 127 and tune value 128 stay although the
    // port refused them.
    QTest::newRow("restoring the station: the slider has moved")
        << 3 << true << "unplugged"
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator shown, max enabled"
        << fm::PresetTable{};
    // Only the last access fails here. The presets are loaded and the indicator is hidden by then,
    // so both belong to the expected result.
    QTest::newRow("reading the on/off state: the presets are in")
        << 4 << true << "unplugged"
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << kStations;
    // failAt 0 lets the port work throughout; the error comes from the file, which the test
    // removes. The indicator is hidden all the same, but the table stays at zeros.
    QTest::newRow("no preset file: the on/off state is not read")
        << 0 << false << "File not found"
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator hidden, max disabled"
        << fm::PresetTable{};
}

void PanelTest::failedStartUpKeepsWhatItDid() {
    QFETCH(int, failAt);
    QFETCH(bool, presetFile);
    QFETCH(QString, error);
    QFETCH(QString, state);
    QFETCH(fm::PresetTable, presets);
    if (!presetFile) {
        QVERIFY(QFile::remove("data.ctf"));
    }
    port_->data = 128;
    // The off bit is latched beforehand. When the very first write fails it stays latched, and the
    // state still says radioOff 0, since start-up stopped before reading the control register.
    port_->control = 2;
    port_->failAt = failAt;
    Panel panel(*port_);

    QCOMPARE(errorOf([&] { panel.startUp(); }), error);
    QCOMPARE(stateOf(panel), state);
    QCOMPARE(panel.presets(), presets);
}

// A recall sets the tune value and then moves the slider to 255 - stored, clamped to 1 to 255. If
// the slider moves, the tune value is taken back from its position and written to the port; if it
// does not, the stored number stands and nothing is written. For 100 from the middle: 255 - 100 =
// 155, so "write data 100".
void PanelTest::recallFollowsTheSlidersClamp_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("startPosition");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("tuneValue");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("in range") << 100 << 127 << 155 << 100 << QStringList{"write data 100"};
    // 255 - 128 = 127 is where the slider already stands, so the recall causes no write.
    QTest::newRow("the station shown") << 128 << 127 << 127 << 128 << QStringList{};
    QTest::newRow("above 254 from the middle")
        << 300 << 127 << 1 << 254 << QStringList{"write data 254"};
    // 255 - 300 = -45 clamps to 1. From 127 that is a move, and the tune value becomes 255 - 1 =
    // 254; from 1 it is none, and 300 remains. The start position alone decides between this row
    // and the one before.
    QTest::newRow("above 254 at the left end stays out of range")
        << 300 << 1 << 1 << 300 << QStringList{};
    // 255 - (-5) = 260 clamps to 255, where the slider already is, so -5 remains and nothing is
    // written.
    QTest::newRow("negative at the right end stays out of range")
        << -5 << 255 << 255 << -5 << QStringList{};
    // 255 + 2147483648 = 2147483903 does not fit in 32 bits and wraps to -2147483393. That clamps
    // to 1, not to the right end, and gives 254.
    QTest::newRow("lowest values wrap to the left end")
        << int(-2147483648LL) << 127 << 1 << 254 << QStringList{"write data 254"};
}

void PanelTest::recallFollowsTheSlidersClamp() {
    QFETCH(int, stored);
    QFETCH(int, startPosition);
    QFETCH(int, position);
    QFETCH(int, tuneValue);
    QFETCH(QStringList, writes);
    folder_->write("data.ctf", presetBytes({stored, 0, 0, 0, 0, 0, 0, 0, 0}));
    port_->data = 128;
    Panel panel(*port_);
    panel.startUp();
    panel.followSlider(startPosition);
    // Taken after the slider was placed, so that the writes of start-up and of followSlider() are
    // left out of the comparison.
    const auto before = port_->accesses.size();

    panel.pressPreset(1);
    QCOMPARE(panel.position(), position);
    QCOMPARE(panel.tuneValue(), tuneValue);
    QCOMPARE(port_->accesses.mid(before), writes);
    // The save after a recall writes the table, not the clamped tune value: a stored 300 is still
    // 300 in the file.
    QCOMPARE(folder_->read("data.ctf"), presetBytes({stored, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(panel.lastPressedPreset(), 1);
    // The station has not moved since the recall, wherever the slider's clamp put it.
    QCOMPARE(panel.presetShown(), 1);
}

void PanelTest::storeAndMemoryMode() {
    // The station to be stored later: start-up takes 200 from the port as the tune value.
    port_->data = 200;
    Panel panel(*port_);
    panel.startUp();
    Announcements announced(panel);
    // Start-up has read the file by now, so the panel does not depend on its content any more and
    // the mark can take its place.
    folder_->write("data.ctf", "mark");

    panel.pressMemory();
    QVERIFY(panel.memoryMode() && panel.indicatorShown());
    QCOMPARE(panel.indicatorCaption(), "Atminitis");
    QCOMPARE(announced.seen, QList<int>{int(PanelChange::Memory)});
    QCOMPARE(folder_->read("data.ctf"), "mark");  // entering saves nothing

    // In memory mode the same button stores instead of recalling: slot 9 goes from 90 to 200, and
    // the table is saved at once.
    panel.pressPreset(9);
    QCOMPARE(folder_->read("data.ctf"), presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 200}));
    QVERIFY(announced.has(PanelChange::Presets));
    // The station stored is the preset's now: a listener names it.
    QCOMPARE(panel.presetShown(), 9);
    // Marked again, because the store has just saved the very bytes expected next; without the
    // mark a save on leaving could not be seen. Storing did not end memory mode, so this press of
    // M leaves it.
    folder_->write("data.ctf", "mark");
    panel.pressMemory();
    QVERIFY(!panel.memoryMode() && !panel.indicatorShown());
    QCOMPARE(folder_->read("data.ctf"), presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 200}));
}

void PanelTest::failedRecallWriteKeepsTheMoveAndSkipsTheSave() {
    port_->data = 128;
    Panel panel(*port_);
    panel.startUp();
    // Counted from the accesses start-up has made, so the recall's own write is the one that
    // fails.
    port_->failAt = port_->accesses.size() + 1;
    Announcements announced(panel);
    folder_->write("data.ctf", "mark");

    QCOMPARE(errorOf([&] { panel.pressPreset(3); }), "unplugged");
    // 255 - 30 = 225. The slider and the tune value show preset 3 although the port never took it,
    // and the exception leaves pressPreset() before the save.
    QCOMPARE(panel.position(), 225);
    QCOMPARE(panel.tuneValue(), 30);
    QVERIFY(announced.has(PanelChange::Station));
    QCOMPARE(folder_->read("data.ctf"), "mark");
}

void PanelTest::failedSaveKeepsTheStore() {
    // The folder does not exist, so loading and saving both fail, while the port works. Start-up
    // reports the load, but the panel can still be used.
    Panel panel(*port_, "no-such-folder/data.ctf");
    QCOMPARE(errorOf([&] { panel.startUp(); }), "Invalid filename");
    panel.followSlider(55);
    panel.pressMemory();
    Announcements announced(panel);

    QCOMPARE(errorOf([&] { panel.pressPreset(2); }), "Invalid filename");
    // Index 1 is slot 2. Slider position 55 means tune value 255 - 55 = 200, and the table keeps
    // it although the save failed.
    QCOMPARE(panel.presets()[1], 200);
    QVERIFY(announced.has(PanelChange::Presets));
}

void PanelTest::viewsOfferEachOther() {
    Panel panel(*port_);
    panel.startUp();
    QCOMPARE(panel.view(), fm::View::Designed);
    // Reads three flags in the order memory button, Max, Min. The full-size views offer M and Min,
    // "1 0 1"; the compact view offers just Max, "0 1 0".
    const auto offered = [&] {
        return QString("%1 %2 %3")
            .arg(panel.memoryButtonEnabled())
            .arg(panel.maxEnabled())
            .arg(panel.minEnabled());
    };
    QCOMPARE(offered(), "1 0 1");
    panel.showCompactView();
    QCOMPARE(offered(), "0 1 0");
    // Toggled while compact, to show further down that changing the view does not reset it.
    panel.toggleStaysOnTop();
    panel.showFullView();
    QCOMPARE(offered(), "1 0 1");
    QCOMPARE(panel.view(), fm::View::Full);
    QVERIFY(panel.staysOnTop());
    QCOMPARE(port_->accesses.size(), 4);  // views write nothing to the port
}

// When start-up did not take in the whole file, the first save would replace content the panel
// does not know. The old bytes must then be found in data.ctf~. `saved` is the table the panel had
// at that moment, `kept` is what the copy holds afterwards.
void PanelTest::unreadFileIsKeptBeforeTheFirstSave_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("portFailsAtStartUp");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray stations = presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
    const QByteArray zeros = presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0});
    QTest::newRow("start-up stopped before the load") << stations << true << zeros << stations;
    QTest::newRow("byte-order mark")
        << "\xef\xbb\xbf" + stations << false << zeros << "\xef\xbb\xbf" + stations;
    // 99999999999 is too large for a 32-bit integer, so the load stops at line two. Slot 1 already
    // has its 10 and the other eight stay 0, though the lines after the bad one are well formed.
    const QByteArray badSecond = "10\r\n99999999999\r\n30\r\n40\r\n50\r\n60\r\n70\r\n80\r\n90\r\n";
    QTest::newRow("bad second line")
        << badSecond << false << presetBytes({10, 0, 0, 0, 0, 0, 0, 0, 0}) << badSecond;
    const QByteArray crOnly = "10\r20\r30\r40\r50\r60\r70\r80\r90\r";
    QTest::newRow("CR-only line ends") << crOnly << false << zeros << crOnly;
    // What the save writes, and more that it would lose.
    QTest::newRow("start-up stopped before the load, the saved text and a tenth line")
        << zeros + "100\r\n"
        << true << zeros << zeros + "100\r\n";
    QTest::newRow("a whole load keeps no copy")
        << stations << false << stations << QByteArray("an older copy");
}

void PanelTest::unreadFileIsKeptBeforeTheFirstSave() {
    QFETCH(QByteArray, file);
    QFETCH(bool, portFailsAtStartUp);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, kept);
    folder_->write("data.ctf", file);
    // An older copy is in place in every row. It must give way when unread content is at stake,
    // and must be left alone after a whole load.
    folder_->write("data.ctf~", "an older copy");
    port_->failAt = portFailsAtStartUp ? 1 : 0;
    Panel panel(*port_);
    Announcements announced(panel);
    // Only the whole load succeeds.
    QCOMPARE(errorOf([&] { panel.startUp(); }).isEmpty(), kept == "an older copy");
    // The port works again, so the presses below reach their save.
    port_->failAt = 0;

    // Recalls slot 1: the station shown, or 0 where nothing loaded.
    panel.pressPreset(1);
    QCOMPARE(folder_->read("data.ctf"), saved);
    QCOMPARE(folder_->read("data.ctf~"), kept);
    const QStringList told =
        kept == "an older copy"
            ? QStringList()
            : QStringList{
                  "data.ctf could not be read at start-up; its old content is kept in "
                  "data.ctf~"};
    QCOMPARE(announced.notices, told);

    // Only the first save keeps a copy, and tells of it: later ones would keep the table of
    // this run.
    panel.pressPreset(2);
    // By now data.ctf holds the panel's own table. A second copy would put that over the stations
    // that were rescued.
    QCOMPARE(folder_->read("data.ctf~"), kept);
    QCOMPARE(announced.notices, told);
}

// In run 2 data.ctf holds the zeros saved by run 1, exactly what the new save would write. Copying
// them would lose nothing from data.ctf but would overwrite the stations in data.ctf~, so no copy
// is made.
void PanelTest::secondUnluckyStartKeepsTheFirstCopy() {
    const QByteArray stations = presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
    const QByteArray zeros = presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Two runs in a row whose start-up stops at the unplugged board, each ended by "M", which
    // saves, as the indicator was never hidden.
    for (int run = 1; run <= 2; ++run) {
        port_->failAt = 1;
        Panel panel(*port_);
        QCOMPARE(errorOf([&] { panel.startUp(); }), "unplugged");
        port_->failAt = 0;
        // Memory mode was never entered. With the indicator still shown from construction, M acts
        // as leaving it, and leaving is what saves.
        fm::test::standardErrorOf([&] { panel.pressMemory(); });
        QCOMPARE(folder_->read("data.ctf"), zeros);
        QCOMPARE(folder_->read("data.ctf~"), stations);
    }
}

void PanelTest::unreadableFileIsNeverSavedOver() {
    const QByteArray stations = presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
    // Open to all users, so that a refusal can come from the file's own mode and not from the
    // folder.
    QVERIFY(::chmod(folder_->root().toLocal8Bit(), 0777) == 0);
    // 0200 allows writing but not reading: a plain overwrite would succeed and destroy stations
    // that nobody has seen. The panel has to refuse by itself.
    QVERIFY(::chmod(folder_->path("data.ctf").toLocal8Bit(), 0200) == 0);
    const std::string report = fm::test::childReport(
        [&] {
            fm::SimulatedBoard board;
            Panel panel(board);
            // Both errors are caught inside the child and returned as one string, load first, so
            // that the parent can compare them together.
            const QString load = errorOf([&] { panel.startUp(); });
            const QString save = errorOf([&] { panel.pressPreset(1); });
            return (load + " | " + save).toStdString();
        },
        true);
    QCOMPARE(QString::fromStdString(report), "File access denied | File access denied");
    // Read permission has to be back before the test can look at the content.
    QVERIFY(::chmod(folder_->path("data.ctf").toLocal8Bit(), 0644) == 0);
    QCOMPARE(folder_->read("data.ctf"), stations);
    QCOMPARE(folder_->read("data.ctf~"), "<missing>");
}

void PanelTest::failedSwitchOffLeavesTheRadioOn() {
    Panel panel(*port_);
    panel.startUp();
    port_->failAt = port_->accesses.size() + 1;
    // The failed switch-off does not end the panel. That is why the second call below still
    // reaches the port and can clear radioLeftOn().
    QCOMPARE(errorOf([&] { panel.switchOff(); }), "unplugged");
    QVERIFY(panel.radioLeftOn());
    port_->failAt = 0;
    panel.switchOff();
    QVERIFY(!panel.radioLeftOn());
    QCOMPARE(port_->accesses.last(), "write control 2");
}

using PanelAction = std::function<void(Panel&)>;
// Lets a data row carry the action to perform, so that one test body serves many of them.
Q_DECLARE_METATYPE(PanelAction)

void PanelTest::endedPanelTakesNoAction_data() {
    QTest::addColumn<bool>("byEnd");
    QTest::addColumn<PanelAction>("action");
    // Each action is entered twice below, once for a panel ended by switchOff() and once for one
    // ended by end(): 11 actions make 22 rows. An action newly added to the panel belongs in this
    // list.
    const std::pair<const char*, PanelAction> actions[] = {
        {"slider", [](Panel& panel) { panel.followSlider(3); }},
        {"OFF/ON", [](Panel& panel) { panel.toggleRadio(); }},
        {"switch on", [](Panel& panel) { panel.switchRadio(true); }},
        {"preset", [](Panel& panel) { panel.pressPreset(2); }},
        {"M", [](Panel& panel) { panel.pressMemory(); }},
        {"Min", [](Panel& panel) { panel.showCompactView(); }},
        {"Ant", [](Panel& panel) { panel.toggleStaysOnTop(); }},
        {"save", [](Panel& panel) { panel.saugot(); }},
        {"start-up", [](Panel& panel) { panel.startUp(); }},
        {"second switch-off", [](Panel& panel) { panel.switchOff(); }},
        {"second end", [](Panel& panel) { panel.end(); }},
    };
    for (const auto& [name, action] : actions) {
        QTest::addRow("after Durys: %s", name) << false << action;
        QTest::addRow("after a signal: %s", name) << true << action;
    }
}

// Whatever was queued behind the end, the switch-off stays the port's last access and the
// presets stay as they were.
void PanelTest::endedPanelTakesNoAction() {
    QFETCH(bool, byEnd);
    QFETCH(PanelAction, action);
    Panel panel(*port_);
    panel.startUp();
    byEnd ? panel.end() : panel.switchOff();
    QVERIFY(panel.ended());
    // Both ways of ending have written their switch-off by now. The copies are taken after it, so
    // a difference can only come from the action.
    const QStringList accesses = port_->accesses;
    const QString state = stateOf(panel);
    action(panel);
    QCOMPARE(port_->accesses, accesses);
    QCOMPARE(port_->accesses.last(), "write control 2");
    QCOMPARE(stateOf(panel), state);
    // Covers the "save" and "preset" actions: the table still equals the file, so what this proves
    // is that the stations have survived, not that no write happened.
    QCOMPARE(folder_->read("data.ctf"), presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

void PanelTest::endSwitchesOffOnce() {
    Panel panel(*port_);
    const Announcements announced(panel);
    panel.startUp();
    QVERIFY(!panel.ended());
    // A failed "Durys" leaves the panel running; the end that follows does not write again.
    port_->failAt = port_->accesses.size() + 1;
    // This attempt leaves no line in the access list, and the panel counts as running: no Ended is
    // announced.
    QCOMPARE(errorOf([&] { panel.switchOff(); }), "unplugged");
    QVERIFY(!panel.ended());
    QVERIFY(!announced.has(PanelChange::Ended));
    port_->failAt = 0;
    // The port works again from here, so another switch-off by end() would succeed and be
    // recorded. An unchanged count therefore shows that none was tried, and radioLeftOn() stays
    // true.
    const auto before = port_->accesses.size();
    panel.end();
    QVERIFY(panel.ended());
    QVERIFY(panel.radioLeftOn());
    QCOMPARE(port_->accesses.size(), before);
    QVERIFY(announced.has(PanelChange::Ended));
}

// The step starts from the preset whose station is shown; if there is none, from the one pressed
// last; if none was pressed, it enters at 1 going on and at 9 going back. Numbers wrap between 9
// and 1.
void PanelTest::stepsFromThePresetShown_data() {
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("preset");
    // The board starts at 0, no preset's station; slider 0 leaves the slider alone.
    QTest::newRow("none pressed, on") << 0 << 0 << 1 << 1;
    QTest::newRow("none pressed, back") << 0 << 0 << -1 << 9;
    QTest::newRow("on from 4") << 4 << 0 << 1 << 5;
    QTest::newRow("back from 4") << 4 << 0 << -1 << 3;
    QTest::newRow("on from 9 wraps") << 9 << 0 << 1 << 1;
    QTest::newRow("back from 1 wraps") << 1 << 0 << -1 << 9;
    // Slider 185 is tune value 255 - 185 = 70, the station of preset 7, so the next one is 8
    // although no button was pressed.
    QTest::newRow("none pressed, on from preset 7's station") << 0 << 185 << 1 << 8;
    QTest::newRow("4 pressed, then preset 7's station: on from 7") << 4 << 185 << 1 << 8;
    QTest::newRow("4 pressed, then preset 7's station: back from 7") << 4 << 185 << -1 << 6;
    // Slider 100 is tune value 155, which no preset holds, so the last press counts again: 4 + 1 =
    // 5.
    QTest::newRow("4 pressed, then no preset's station: on from 4") << 4 << 100 << 1 << 5;
}

void PanelTest::stepsFromThePresetShown() {
    QFETCH(int, pressed);
    QFETCH(int, slider);
    QFETCH(int, step);
    QFETCH(int, preset);
    Panel panel(*port_);
    panel.startUp();
    if (pressed != 0) {
        panel.pressPreset(pressed);
    }
    if (slider != 0) {
        panel.followSlider(slider);
    }
    QCOMPARE(panel.presetAfter(step), preset);
}

// A preset is shown when it holds the current station. If several do, the one recalled or stored
// last wins for as long as the station has not moved since; otherwise the lowest number wins. 0
// means none.
void PanelTest::presetShownFollowsOneRule_data() {
    QTest::addColumn<QList<int>>("presets");
    QTest::addColumn<int>("latched");
    QTest::addColumn<PanelAction>("actions");
    QTest::addColumn<int>("shown");
    const QList<int> stations{10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Station 30 is in slots 3 and 6, so these rows can tell "the lowest" from "the one used
    // last".
    const QList<int> twice{10, 20, 30, 40, 50, 30, 70, 80, 90};
    // Wrapped in PanelAction wherever it is used, since QTest insists that a row's value has
    // exactly the type of its column and a bare lambda has a type of its own.
    const auto startUp = [](Panel& panel) { panel.startUp(); };
    QTest::newRow("starts on preset 3's station") << stations << 30 << PanelAction(startUp) << 3;
    QTest::newRow("starts on no preset's station") << stations << 128 << PanelAction(startUp) << 0;
    QTest::newRow("two hold it: the lower") << twice << 30 << PanelAction(startUp) << 3;
    QTest::newRow("recalled last, over a lower one that holds it too")
        << twice << 128 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressPreset(6);
           })
        << 6;
    // Start-up shows 30, which slot 3 holds. Storing it in slot 8 makes two holders, and the one
    // just stored is shown.
    QTest::newRow("stored last, over a lower one that holds it too")
        << stations << 30 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressMemory();
               panel.pressPreset(8);
           })
        << 8;
    // 255 - 225 = 30, the station already tuned. That is no move, so preset 6 keeps its precedence
    // over 3.
    QTest::newRow("the slider on the same station keeps the one recalled")
        << twice << 128 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressPreset(6);
               panel.followSlider(225);
           })
        << 6;
    // Position 100 is station 155. Leaving 30 forgets the recall, and coming back finds the lowest
    // holder, slot 3.
    QTest::newRow("moved away and back: the lower")
        << twice << 128 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressPreset(6);
               panel.followSlider(100);
               panel.followSlider(225);
           })
        << 3;
    QTest::newRow("moved to no preset's station")
        << stations << 30 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressPreset(3);
               panel.followSlider(100);
           })
        << 0;
    // 300 clamps to position 1 and tune value 254, which no slot holds. The recall itself still
    // makes preset 1 the one shown.
    QTest::newRow("a recall that the clamp moves on is still shown")
        << QList<int>{300, 0, 0, 0, 0, 0, 0, 0, 0} << 128 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.pressPreset(1);
           })
        << 1;
    // The station counts as moved to 155 even though the port refused it, so the recall of preset
    // 3 no longer applies. The row captures `this` to arm the port in the middle of the action.
    QTest::newRow("a slider move that fails still moves the station")
        << stations << 30 << PanelAction([this](Panel& panel) {
               panel.startUp();
               panel.pressPreset(3);
               port_->failAt = int(port_->accesses.size()) + 1;
               QCOMPARE(errorOf([&] { panel.followSlider(100); }), "unplugged");
           })
        << 0;
    // An empty list tells the test to remove the file. After the failed load the zeros do count as
    // stations, and slot 1 is the lowest that matches the latched 0.
    QTest::newRow("no file: the table of 0s holds station 0")
        << QList<int>() << 0 << PanelAction([](Panel& panel) {
               QCOMPARE(errorOf([&] { panel.startUp(); }), "File not found");
           })
        << 1;
    // Here the table is also all zeros and the latched station is 0, but no load was attempted
    // yet, so no preset is named. Compare the row before, where the attempt alone makes the
    // difference.
    QTest::newRow("taken over: no preset before the file is read")
        << stations << 0 << PanelAction([](Panel& panel) { panel.takeOver(); }) << 0;
    QTest::newRow("taken over and read") << stations << 30 << PanelAction([](Panel& panel) {
        panel.takeOver();
        panel.skaityt();
    }) << 3;
}

// The preset that the title, the tooltips, the screen reader and --status name.
void PanelTest::presetShownFollowsOneRule() {
    QFETCH(QList<int>, presets);
    QFETCH(int, latched);
    QFETCH(PanelAction, actions);
    QFETCH(int, shown);
    if (presets.isEmpty()) {
        QVERIFY(QFile::remove("data.ctf"));
    } else {
        folder_->write("data.ctf", presetBytes(presets));
    }
    port_->data = std::uint8_t(latched);
    Panel panel(*port_);
    actions(panel);
    QCOMPARE(panel.presetShown(), shown);
}

// The status tells what the port last accepted or returned, while stateOf() tells what the window
// shows. The two part when a write fails, and each row gives both.
void PanelTest::statusReportsThePort_data() {
    QTest::addColumn<int>("latched");
    QTest::addColumn<PanelAction>("actions");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");
    // Runs start-up undisturbed, then makes the next access fail and checks that the action really
    // did fail; otherwise a row could pass without testing anything.
    const auto failing = [this](const std::function<void(Panel&)>& action) {
        return PanelAction([this, action](Panel& panel) {
            panel.startUp();
            port_->failAt = int(port_->accesses.size()) + 1;
            QCOMPARE(errorOf([&] { action(panel); }), "unplugged");
        });
    };
    const QString stateOn = "radioOff 0, memoryMode 0, indicator hidden, max disabled";
    // The window moves to 10, tune value 245, but the port still holds 128, so the status stays at
    // position 127.
    QTest::newRow("a slider write that failed")
        << 128 << failing([](Panel& panel) { panel.followSlider(10); })
        << "radio=on\nposition=127\nstation=128\nfrequency=103.5\npreset=0\nname=\n"
        << "position 10, tuneValue 245, " + stateOn;
    QTest::newRow("a recall whose write failed, from no preset's station")
        << 128 << failing([](Panel& panel) { panel.pressPreset(3); })
        << "radio=on\nposition=127\nstation=128\nfrequency=103.5\npreset=0\nname=\n"
        << "position 225, tuneValue 30, " + stateOn;
    // Start-up from 40 stands on preset 4, and that remains the preset in the status after the
    // failed recall of 3. The window is already at 225 and 30.
    QTest::newRow("a recall whose write failed, from preset 4's station")
        << 40 << failing([](Panel& panel) { panel.pressPreset(3); })
        << "radio=on\nposition=215\nstation=40\nfrequency=106.6\npreset=4\nname=Preset 4\n"
        << "position 225, tuneValue 30, " + stateOn;
    QTest::newRow("a switch-off that failed")
        << 128 << failing([](Panel& panel) { panel.toggleRadio(); })
        << "radio=on\nposition=127\nstation=128\nfrequency=103.5\npreset=0\nname=\n"
        << "position 127, tuneValue 128, " + stateOn;
    // Slider 1 writes 254. Recalling 255 then gives 255 - 255 = 0, clamped to 1: no move and no
    // write. The port keeps 254, the window says 255, and the status still names preset 9 as the
    // one recalled.
    QTest::newRow("255 recalled where 254 was written") << 128 << PanelAction([this](Panel& panel) {
        folder_->write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 255}));
        panel.startUp();
        panel.followSlider(1);
        panel.pressPreset(9);
    }) << "radio=on\nposition=1\nstation=254\nfrequency=99.0\npreset=9\nname=Preset 9\n"
                                                        << "position 1, tuneValue 255, " + stateOn;
    // Here 255 was read from the port and not replaced, so unlike the row before the status gives
    // station=255. Both stand at position 1 with the same frequency.
    QTest::newRow("255 latched") << 255 << PanelAction([](Panel& panel) {
        panel.startUp();
    }) << "radio=on\nposition=1\nstation=255\nfrequency=99.0\npreset=0\nname=\n"
                                 << "position 1, tuneValue 255, " + stateOn;
    QTest::newRow("switched off")
        << 128 << PanelAction([](Panel& panel) {
               panel.startUp();
               panel.toggleRadio();
           })
        << "radio=off\nposition=127\nstation=128\nfrequency=103.5\npreset=0\nname=\n"
        << "position 127, tuneValue 128, radioOff 1, memoryMode 0, indicator hidden, max disabled";
    // 0 was written and 2 came back. The status goes by the value written and says on; the window
    // goes by the value read, radioOff 2.
    QTest::newRow("switched on, the off bit read back")
        << 128 << PanelAction([this](Panel& panel) {
               port_->pulledUp = 2;
               panel.startUp();
           })
        << "radio=on\nposition=127\nstation=128\nfrequency=103.5\npreset=0\nname=\n"
        << "position 127, tuneValue 128, radioOff 2, memoryMode 0, indicator hidden, max disabled";
}

void PanelTest::statusReportsThePort() {
    QFETCH(int, latched);
    QFETCH(PanelAction, actions);
    QFETCH(QString, status);
    QFETCH(QString, state);
    port_->data = std::uint8_t(latched);
    Panel panel(*port_);
    actions(panel);
    QCOMPARE(QString::fromStdString(fm::statusOf(panel)), status);
    // The window keeps what the failed action did.
    QCOMPARE(stateOf(panel), state);
}

// Start-up leaves the radio on, so the first call writes nothing. The second switches off, the
// third finds it off already, the fourth switches on: four calls, two writes.
void PanelTest::switchRadioTogglesOnlyWhenItMust() {
    Panel panel(*port_);
    panel.startUp();
    const auto before = port_->accesses.size();
    panel.switchRadio(true);
    panel.switchRadio(false);
    panel.switchRadio(false);
    panel.switchRadio(true);
    QCOMPARE(port_->accesses.mid(before), (QStringList{"write control 2", "write control 0"}));
}

// takeOver() adopts what the board holds without switching it on, restoring the station or loading
// presets. The indicator therefore stays shown and Max enabled, as on a new panel, and an off
// radio stays off.
void PanelTest::takeOverWritesNothing_data() {
    QTest::addColumn<int>("latched");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("state");
    QTest::newRow("on, in the middle")
        << 128 << 0
        << "position 127, tuneValue 128, radioOff 0, memoryMode 0, indicator shown, max enabled";
    QTest::newRow("off, at the left end")
        << 254 << 2
        << "position 1, tuneValue 254, radioOff 2, memoryMode 0, indicator shown, max enabled";
    QTest::newRow("255 stands at position 1")
        << 255 << 0
        << "position 1, tuneValue 255, radioOff 0, memoryMode 0, indicator shown, max enabled";
}

void PanelTest::takeOverWritesNothing() {
    QFETCH(int, latched);
    QFETCH(int, control);
    QFETCH(QString, state);
    port_->data = std::uint8_t(latched);
    port_->control = std::uint8_t(control);
    folder_->write("data.ctf", "mark");
    Panel panel(*port_);
    Announcements announced(panel);
    panel.takeOver();
    QCOMPARE(stateOf(panel), state);
    // The whole list, not just its end: two reads, data before control, and no write, not even
    // where the slider moves from 1 to 127.
    QCOMPARE(port_->accesses, (QStringList{QString("read data %1").arg(latched),
                                           QString("read control %1").arg(control)}));
    QVERIFY(announced.has(PanelChange::Station) && announced.has(PanelChange::Radio));
    QCOMPARE(folder_->read("data.ctf"), "mark");
}

void PanelTest::remoteRecallNeverStores() {
    port_->data = 200;
    Panel panel(*port_);
    panel.startUp();
    panel.pressMemory();
    // Memory mode is on at this point, where pressPreset(4) would store 200 in slot 4 and save.
    // The mark and the table show that recallPreset() does neither.
    folder_->write("data.ctf", "mark");
    port_->accesses.clear();

    panel.recallPreset(4);
    QCOMPARE(port_->accesses, QStringList{"write data 40"});
    QCOMPARE(panel.tuneValue(), 40);
    QCOMPARE(panel.presetShown(), 4);
    QVERIFY(panel.memoryMode());
    QCOMPARE(panel.presets(), kStations);
    QCOMPARE(folder_->read("data.ctf"), "mark");
}

void PanelTest::sleepTimerSwitchesOffOnlyARadioThatIsOn_data() {
    QTest::addColumn<bool>("radioOn");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("on: switched off") << true << QStringList{"write control 2"};
    QTest::newRow("off: left off") << false << QStringList{};
}

// The test calls sleepTimerRanOut() itself, so nothing waits for the deadline; it only has to be
// set for the call to have an effect.
void PanelTest::sleepTimerSwitchesOffOnlyARadioThatIsOn() {
    QFETCH(bool, radioOn);
    QFETCH(QStringList, writes);
    Panel panel(*port_);
    panel.startUp();
    panel.switchRadio(radioOn);
    Announcements announced(panel);
    port_->accesses.clear();

    const auto deadline = std::chrono::steady_clock::now();
    panel.setSleepTimer(deadline);
    QCOMPARE(panel.sleepDeadline(), std::optional(deadline));
    panel.sleepTimerRanOut();
    QCOMPARE(port_->accesses, writes);
    // Compared with 0 because off may be held as 1 or as 2.
    QCOMPARE(panel.radioOff() != 0, true);
    QCOMPARE(panel.sleepDeadline(), std::nullopt);
    QVERIFY(announced.has(PanelChange::Sleep));
    // A timer that was cancelled runs out to nothing.
    panel.switchRadio(true);
    port_->accesses.clear();
    // The radio is on again here, so a timer still in force would write. The empty list is
    // therefore due to the cancelling, not to a radio that is already off.
    panel.setSleepTimer(deadline);
    panel.setSleepTimer(std::nullopt);
    panel.sleepTimerRanOut();
    QCOMPARE(port_->accesses, QStringList());
}

// Slots run from 1 to 9. The rows take both neighbours of that range and a negative number,
// through each of three methods that accept a slot.
void PanelTest::programmingErrorIsNoFailure_data() {
    QTest::addColumn<PanelAction>("action");
    QTest::addColumn<QString>("error");
    QTest::newRow("preset 10") << PanelAction([](Panel& panel) { panel.pressPreset(10); })
                               << "no preset slot 10";
    QTest::newRow("preset 0") << PanelAction([](Panel& panel) { panel.pressPreset(0); })
                              << "no preset slot 0";
    QTest::newRow("remote recall of 10")
        << PanelAction([](Panel& panel) { panel.recallPreset(10); }) << "no preset slot 10";
    QTest::newRow("frequency of preset -1")
        << PanelAction([](Panel& panel) { panel.presetFrequency(-1); }) << "no preset slot -1";
}

// A slot that no button has is refused before anything changes: no write, no announcement,
// no save.
void PanelTest::programmingErrorIsNoFailure() {
    QFETCH(PanelAction, action);
    QFETCH(QString, error);
    Panel panel(*port_);
    panel.startUp();
    const QStringList accesses = port_->accesses;
    const QString state = stateOf(panel);
    folder_->write("data.ctf", "mark");
    Announcements announced(panel);

    // The action runs twice, once for the exception's type and once for its text, so the checks
    // that follow cover two refusals. std::logic_error marks a mistake of the caller, as opposed
    // to a failing port or file.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, action(panel));
    QCOMPARE(errorOf([&] { action(panel); }), error);
    QCOMPARE(port_->accesses, accesses);
    QCOMPARE(stateOf(panel), state);
    QCOMPARE(announced.seen, QList<int>());
    QCOMPARE(folder_->read("data.ctf"), "mark");
}

// What a save killed before its rename left, an hour old and more, goes; a save of now stays.
void PanelTest::startUpRemovesStaleSaves() {
    const QString old = ".data.ctf.0123456789abcdef";
    const QString recent = ".data.ctf.fedcba9876543210";
    folder_->write(old, "1\r\n");
    folder_->write(recent, "2\r\n");
    // Two hours back, clearly past the one-hour limit. The recent file keeps the time of its
    // creation, a moment ago.
    const timespec then{std::time(nullptr) - 2 * 3600, 0};
    const timespec times[2]{then, then};
    // Sets access and modification time alike. AT_FDCWD resolves the bare name against the current
    // directory, which is the work folder.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), times, 0) == 0);
    Panel panel(*port_);
    panel.startUp();
    QCOMPARE(fm::test::whatIsAt(folder_->path(old)), "<missing>");
    QCOMPARE(fm::test::whatIsAt(folder_->path(recent)), "2\r\n");
    // The leftovers are valid preset text, "1" and "2", yet the table comes from data.ctf alone.
    QCOMPARE(panel.presets(), kStations);
}

FM_TEST(PanelTest);
#include "PanelTest.moc"

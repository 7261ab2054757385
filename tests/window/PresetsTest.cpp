/*
 * Drives the preset buttons of the window and checks what a press does to the slider, the panel,
 * the port and data.ctf. A slot button recalls its station, or stores the current one while memory
 * mode is on, and Button9 switches that mode. A change of station shows as new journal lines, and
 * a save shows as new file bytes. The slider runs opposite to the port, so the byte written is 255
 * less the slider position.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <optional>

#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::SimulatedBoard;
using fm::test::childReport;
using fm::test::MessageBoxWatcher;
using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::UnpluggedPort;
using fm::test::WorkFolder;

namespace {

// Slots count from 1 to 9 and are not checked here. Button9 is the memory button, so the table
// goes from Button8 for slot 7 straight to Button10 for slot 8.
QPushButton* presetButton(TForm1& form, int slot) {
    QPushButton* const buttons[] = {form.Button2, form.Button3,  form.Button4,
                                    form.Button5, form.Button6,  form.Button7,
                                    form.Button8, form.Button10, form.Button11};
    return buttons[slot - 1];
}

// The events go directly to the button, so this also works in the tests that never show the form.
void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class PresetsTest : public QObject {
    Q_OBJECT
private slots:
    void storeThenRecallAcrossARestart();
    void eachButtonHasItsSlot_data();
    void eachButtonHasItsSlot();
    void recallingTheStationShownWritesNothingButSaves();
    void outOfRangeSlots_data();
    void outOfRangeSlots();
    void memoryModeSavesOnEveryStoreAndOnLeaving();
    void labelVisibilityDecidesTheMemoryButton();
    void failedSaveKeepsTheStoredSlotAndTheFile();
};

void PresetsTest::storeThenRecallAcrossARestart() {
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    {
        // The inner block ends the first run: its form, panel and board are destroyed before the
        // second board opens the same journal.
        SimulatedBoard board(folder.journalPath().toStdString());
        fm::Panel panel(board);
        TForm1 form(panel);
        form.TrackBar1->setValue(56);  // station 199
        click(form.Button9);
        QVERIFY(form.panel().memoryMode());
        // The form is never shown here, so isVisible() would be false for any child. isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(!form.Label1->isHidden());
        QCOMPARE(form.Label1->text(), "Atminitis");
        click(form.Button4);
        click(form.Button9);
        QVERIFY(!form.panel().memoryMode());
        QVERIFY(form.Label1->isHidden());
        QCOMPARE(folder.read("data.ctf"), presetBytes({0, 0, 199, 0, 0, 0, 0, 0, 0}));
        QVERIFY(form.close());
    }
    SimulatedBoard board(folder.journalPath().toStdString());
    fm::Panel panel(board);
    TForm1 form(panel);
    // The journal still holds 199, so the new window starts on that station and a recall would
    // move nothing. End takes the slider to 255, byte 0, and gives the recall a change to write.
    QTest::keyClick(form.TrackBar1, Qt::Key_End);
    const auto before = folder.journal().size();
    click(form.Button4);
    QCOMPARE(folder.journal().mid(before), QStringList{"write 0x378 199"});
    QCOMPARE(form.TrackBar1->value(), 56);
    QCOMPARE(form.panel().tuneValue(), 199);
}

void PresetsTest::eachButtonHasItsSlot_data() {
    QTest::addColumn<int>("slot");
    for (int slot = 1; slot <= 9; ++slot) {
        QTest::addRow("button %d", slot) << slot;
    }
}

void PresetsTest::eachButtonHasItsSlot() {
    QFETCH(int, slot);
    // Slot n holds n times 10, so a button wired to the wrong slot recalls a wrong number: slot 4
    // must give 40.
    ShownWindow window({10, 20, 30, 40, 50, 60, 70, 80, 90});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    QCOMPARE(presetButton(form, slot)->text(), QString::number(slot));

    click(presetButton(form, slot));
    QCOMPARE(form.panel().tuneValue(), slot * 10);
    QCOMPARE(folder.journal().last(), QString("write 0x378 %1").arg(slot * 10));

    click(form.Button9);
    // Position 248 is byte 7, which no slot holds yet, so the store below changes exactly one
    // entry whatever the slot.
    form.TrackBar1->setValue(255 - 7);
    click(presetButton(form, slot));
    QList<int> expected{10, 20, 30, 40, 50, 60, 70, 80, 90};
    expected[slot - 1] = 7;
    QCOMPARE(folder.read("data.ctf"), presetBytes(expected));
}

void PresetsTest::recallingTheStationShownWritesNothingButSaves() {
    WorkFolder folder;
    // $64 is hexadecimal for 100, the station already latched in the journal. The recall therefore
    // leaves the slider where it is, while a save replaces this spelling with the one that
    // presetBytes gives.
    folder.write("data.ctf", "0\n0\n$64\n0\n0\n0\n0\n0\n0");
    folder.seedJournal({"write 0x378 100"});
    SimulatedBoard board(folder.journalPath().toStdString());
    fm::Panel panel(board);
    TForm1 form(panel);
    // Counted after start-up, whose own port accesses are journalled too.
    const auto before = folder.journal().size();

    click(form.Button4);
    QCOMPARE(folder.journal().size(), before);
    QCOMPARE(folder.read("data.ctf"), presetBytes({0, 0, 100, 0, 0, 0, 0, 0, 0}));
}

void PresetsTest::outOfRangeSlots_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("written");
    // The slider is asked for 255 less the stored value and clamps to 1 to 255. For 255 that is 0,
    // which becomes 1 and writes 254; for -1 it is 256, which becomes 255 and writes 0.
    QTest::newRow("255") << 255 << 1 << 254;
    QTest::newRow("256") << 256 << 1 << 254;
    QTest::newRow("2147483647") << 2147483647 << 1 << 254;
    QTest::newRow("-1") << -1 << 255 << 0;
    // The subtraction wraps at 32 bits: 255 + 2147483393 is 2147483648, one above the largest int,
    // and turns into the lowest int, so the slider clamps to 1. One stored value higher gives
    // 2147483647, which still fits and clamps to 255.
    QTest::newRow("-2147483393, the highest that still wraps") << -2147483393 << 1 << 254;
    // The digits 2147483648 do not fit an int, so the plain literal would have a wider type than
    // the int column, and QTest demands the exact type. Hence the cast.
    QTest::newRow("-2147483648, the lowest") << int(-2147483648LL) << 1 << 254;
    QTest::newRow("-2147483392, the lowest that does not wrap") << -2147483392 << 255 << 0;
}

void PresetsTest::outOfRangeSlots() {
    QFETCH(int, stored);
    QFETCH(int, position);
    QFETCH(int, written);
    // Byte 128 puts the slider at 127, so a clamp to either end is a real move and causes a write.
    ShownWindow window({stored, 0, 0, 0, 0, 0, 0, 0, 0}, {"write 0x378 128"});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;

    // From the middle, the slider moves to the end it clamps to and writes that end's byte.
    click(form.Button2);
    QCOMPARE(form.TrackBar1->value(), position);
    QCOMPARE(folder.journal().last(), QString("write 0x378 %1").arg(written));
    QCOMPARE(form.panel().tuneValue(), written);

    // Already at that end, nothing moves: the out-of-range value stands until the slider
    // moves, and a store made meanwhile stores it.
    const auto before = folder.journal().size();
    click(form.Button2);
    QCOMPARE(folder.journal().size(), before);
    QCOMPARE(form.panel().tuneValue(), stored);
    click(form.Button9);
    click(form.Button3);
    QCOMPARE(folder.read("data.ctf"), presetBytes({stored, stored, 0, 0, 0, 0, 0, 0, 0}));
}

void PresetsTest::memoryModeSavesOnEveryStoreAndOnLeaving() {
    ShownWindow window({0, 0, 0, 0, 0, 0, 0, 0, 0}, {"write 0x378 100"});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    // Each save rewrites the whole file, so a mark put in it between presses shows every one.
    const auto mark = [&] { folder.write("data.ctf", "mark"); };

    mark();
    click(form.Button9);
    // Entering memory mode saves nothing: the mark is still there.
    QCOMPARE(folder.read("data.ctf"), "mark");
    click(form.Button2);
    QCOMPARE(folder.read("data.ctf"), presetBytes({100, 0, 0, 0, 0, 0, 0, 0, 0}));
    mark();
    // One step right takes the slider from 155 to 156, so the station goes from 100 to 99 and the
    // next stores can be told from the first.
    QTest::keyClick(form.TrackBar1, Qt::Key_Right);
    click(form.Button3);
    QCOMPARE(folder.read("data.ctf"), presetBytes({100, 99, 0, 0, 0, 0, 0, 0, 0}));
    mark();
    click(form.Button11);
    QCOMPARE(folder.read("data.ctf"), presetBytes({100, 99, 0, 0, 0, 0, 0, 0, 99}));
    mark();
    click(form.Button9);
    QCOMPARE(folder.read("data.ctf"), presetBytes({100, 99, 0, 0, 0, 0, 0, 0, 99}));
    // The arrow key made the last port write. Storing and leaving the mode saved the file without
    // touching the port.
    QCOMPARE(folder.journal().last(), "write 0x378 99");
}

void PresetsTest::labelVisibilityDecidesTheMemoryButton() {
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Start-up fails at its first write, before it hides the label: shown, but memory mode off.
    UnpluggedPort port;
    port.unplugged = true;
    fm::Panel panel(port);
    // An optional lets the form be built while the watcher lives and still outlast it. Declared
    // after the panel, it is destroyed before the panel it uses.
    std::optional<TForm1> started;
    {
        MessageBoxWatcher boxes;
        started.emplace(panel);
        QCOMPARE(boxes.texts(), QStringList{"/dev/parport0: PPWCONTROL: No such device."});
    }
    TForm1& form = *started;
    port.unplugged = false;
    QVERIFY(!form.Label1->isHidden());
    QCOMPARE(form.Label1->text(), "Label1");
    folder.write("data.ctf", "mark");

    // The button goes by the label, not by the mode. With the label visible, the press counts as
    // leaving: it hides the label and saves, although memory mode was never on.
    click(form.Button9);
    QVERIFY(form.Label1->isHidden());
    QVERIFY(!form.panel().memoryMode());
    QCOMPARE(form.Label1->text(), "Atminitis");
    QCOMPARE(folder.read("data.ctf"), presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void PresetsTest::failedSaveKeepsTheStoredSlotAndTheFile() {
    WorkFolder folder;
    const QByteArray original = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    folder.write("data.ctf", original);
    // The folder lets any user create files, so what refuses the save is the preset file, which is
    // read-only.
    QVERIFY(::chmod(folder.path(".").toLocal8Bit(), 0777) == 0);
    QVERIFY(::chmod(folder.path("data.ctf").toLocal8Bit(), 0444) == 0);

    const auto report = childReport(
        [&] {
            SimulatedBoard board(folder.journalPath().toStdString());
            fm::Panel panel(board);
            TForm1 form(panel);
            form.TrackBar1->setValue(55);
            MessageBoxWatcher boxes;
            click(form.Button9);
            click(form.Button4);
            // The lambda returns text for the parent to compare, since a failing QCOMPARE leaves
            // its function with a bare return and cannot stand in a function that returns a
            // string.
            return (boxes.texts().join('|') + QString(" slot 3 %1, memory mode %2")
                                                  .arg(form.panel().presets()[2])
                                                  .arg(int(form.panel().memoryMode())))
                .toStdString();
        },
        true);
    // Position 55 is byte 200. The slot keeps it in memory and the mode stays on, although the
    // save failed.
    QCOMPARE(QString::fromStdString(report), "File access denied. slot 3 200, memory mode 1");
    QCOMPARE(folder.read("data.ctf"), original);
}

FM_TEST(PresetsTest);
#include "PresetsTest.moc"

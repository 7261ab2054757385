/*
 * Drives the tuner window with clicks, keys and slider actions and checks what reaches the port.
 * The simulated board journals port reads and writes as text lines, so a test notes the journal's
 * length, acts, and compares the lines added since. The byte sent to 0x378 is 255 minus the
 * slider's position, while 0x37a carries the on/off state, with 2 for off and 0 for on. Seeding
 * the journal with a write sets the byte the board holds when the window starts.
 */
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::Register;
using fm::SimulatedBoard;
using fm::test::MessageBoxWatcher;
using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::WorkFolder;

namespace {

// A port whose unused control bits read back as ones, as many real ones do.
class PortWithPullUps final : public fm::Port {
public:
    std::uint8_t read(Register reg) override {
        // A control byte of 0 reads back as 0xc0, or 192, so a panel that took any nonzero value
        // for off would be caught.
        return reg == Register::Control ? board.read(reg) | 0xc0 : board.read(reg);
    }
    void write(Register reg, std::uint8_t value) override { board.write(reg, value); }

    SimulatedBoard board;
};

// A point on the slider's groove, `offset` pixels right of the thumb's centre.
QPoint besideTheThumb(const QSlider& slider, int offset) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.sliderValue = slider.value();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    const QRect thumb = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                       QStyle::SC_SliderHandle, &slider);
    return thumb.center() + QPoint(offset, 0);
}

void appendTo(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    fm::test::require(
        file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size(),
        "cannot append to " + path);
}

// Appends whole read lines of 13 and 14 bytes to the journal until `room` bytes are left in its
// last page.
void leaveRoomInLastPage(const QString& journal, qint64 room) {
    const qint64 page = 4096;
    const qint64 size = QFile(journal).size();
    // Bytes to add so that the size leaves the remainder page - room. The second remainder keeps
    // the result between 0 and 4095 when the first is negative: with size % page at 4095 and room
    // 6, -5 becomes 4091.
    qint64 needed = ((page - room - size % page) % page + page) % page;
    // Any length from 168 on is a sum of 13s and 14s.
    while (needed < 168) {
        needed += page;
    }
    // Since 14 is 13 + 1, the remainder by 13 is the count of 14-byte lines. It is at most 12, or
    // 168 bytes, so from 168 on the other count cannot turn negative. For 4022 bytes, 4022 % 13 is
    // 5 and (4022 - 70) / 13 is 304.
    const qint64 fourteens = needed % 13;
    const qint64 thirteens = (needed - 14 * fourteens) / 13;
    appendTo(journal, QByteArray("read 0x378 55\n").repeated(fourteens) +
                          QByteArray("read 0x378 5\n").repeated(thirteens));
    fm::test::require(QFile(journal).size() % page == (page - room) % page,
                      "cannot leave the room asked for in the journal's last page");
}

// Journal lines written since `before` lines.
QStringList since(const WorkFolder& folder, qsizetype before) {
    return folder.journal().mid(before);
}

}  // namespace

class TunerTest : public QObject {
    Q_OBJECT
private slots:
    void startUpKeepsTheLatchedStation_data();
    void startUpKeepsTheLatchedStation();
    void missingPresetFileSkipsTheOnOffReadBack();
    void onOffReadBackTakesOnlyTheOffBit();
    void offOnTwiceReturnsToOn();
    void spaceRightAfterStartTogglesTheRadio();
    void sliderActionsTuneTheBoard_data();
    void sliderActionsTuneTheBoard();
    void dragWritesAsItMovesAndAgainAtTheEnd();
    void closeSwitchesOff_data();
    void closeSwitchesOff();
    void fullDiskFailsTheSliderMove_data();
    void fullDiskFailsTheSliderMove();
};

// The slider starts at its minimum, 1, and the data byte is written back just when the latched one
// moves it. Byte 128 gives 255 - 128 = 127, a move and so a write; 254 gives 1, and 255 gives 0,
// which clamps to 1, so neither adds a write to 0x378.
void TunerTest::startUpKeepsTheLatchedStation_data() {
    QTest::addColumn<int>("latched");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("journal");
    QTest::newRow("0, the right end")
        << 0 << 255
        << QStringList{"write 0x37a 0", "read 0x378 0", "write 0x378 0", "read 0x37a 0"};
    QTest::newRow("128") << 128 << 127
                         << QStringList{"write 0x37a 0", "read 0x378 128", "write 0x378 128",
                                        "read 0x37a 0"};
    QTest::newRow("254, the left end, moves nothing")
        << 254 << 1 << QStringList{"write 0x37a 0", "read 0x378 254", "read 0x37a 0"};
    QTest::newRow("255, never written by the panel, clamps without a change")
        << 255 << 1 << QStringList{"write 0x37a 0", "read 0x378 255", "read 0x37a 0"};
}

void TunerTest::startUpKeepsTheLatchedStation() {
    QFETCH(int, latched);
    QFETCH(int, position);
    QFETCH(QStringList, journal);
    ShownWindow window({1, 2, 3, 4, 5, 6, 7, 8, 9}, {QString("write 0x378 %1").arg(latched)});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;

    QCOMPARE(since(folder, 1), journal);
    QCOMPARE(form.TrackBar1->value(), position);
    // The panel keeps the byte it read: for 255 the slider shows 1, which by itself would mean
    // 254.
    QCOMPARE(form.panel().tuneValue(), latched);
    QCOMPARE(form.panel().radioOff(), 0);
    QVERIFY(!form.panel().memoryMode());
    QVERIFY(form.Label1->isHidden());
    QVERIFY(!form.Max1->isEnabled());
    QCOMPARE(form.panel().presets(), (fm::PresetTable{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

void TunerTest::missingPresetFileSkipsTheOnOffReadBack() {
    WorkFolder folder;
    folder.seedJournal({"write 0x378 100"});
    SimulatedBoard board(folder.journalPath().toStdString());
    // Has to exist before the form, whose constructor already shows the box; nothing else here
    // would answer it.
    MessageBoxWatcher boxes;
    fm::Panel panel(board);
    TForm1 form(panel);

    QCOMPARE(boxes.texts(), QStringList{"File not found."});
    // With presets loaded, a read of 0x37a would follow as the fourth line; the failed load ends
    // the start-up before it.
    QCOMPARE(since(folder, 1), (QStringList{"write 0x37a 0", "read 0x378 100", "write 0x378 100"}));
    QCOMPARE(form.panel().presets(), fm::PresetTable{});
    QCOMPARE(form.panel().radioOff(), 0);
    QVERIFY(!QFile::exists("data.ctf"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

void TunerTest::onOffReadBackTakesOnlyTheOffBit() {
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    PortWithPullUps port;
    fm::Panel panel(port);
    TForm1 form(panel);
    QCOMPARE(form.panel().radioOff(), 0);

    // Seen as on, the radio goes off and bit 2 is set. Had the high bits counted as off, this
    // click would have switched it on and left the bit clear. The board is then read directly,
    // past the added ones.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(port.board.read(Register::Control) & 2, 2);
}

void TunerTest::offOnTwiceReturnsToOn() {
    ShownWindow window({0, 0, 0, 0, 0, 0, 0, 0, 0});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    const auto before = folder.journal().size();

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.panel().radioOff(), 1);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.panel().radioOff(), 0);
    QCOMPARE(since(folder, before), (QStringList{"write 0x37a 2", "write 0x37a 0"}));
    QCOMPARE(form.Button1->text(), "OFF/ON");
}

void TunerTest::spaceRightAfterStartTogglesTheRadio() {
    ShownWindow window({0, 0, 0, 0, 0, 0, 0, 0, 0});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    // Without an active window there is no focus widget to send the key to.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Button1);
    const auto before = folder.journal().size();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(since(folder, before), QStringList{"write 0x37a 2"});
}

// Position is 255 minus the byte. From byte 128, position 127, Page Up goes to 129 and writes 126,
// then two Page Downs go through 127 and 125 and write 128 and 130. Left at position 1 changes
// nothing yet still writes, so these writes follow the slider's actions and not its value changes.
void TunerTest::sliderActionsTuneTheBoard_data() {
    QTest::addColumn<int>("latched");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("right arrow") << 254 << QList<int>{Qt::Key_Right}
                                 << QStringList{"write 0x378 253"};
    QTest::newRow("left arrow at the left end writes the same byte again")
        << 254 << QList<int>{Qt::Key_Left} << QStringList{"write 0x378 254"};
    QTest::newRow("page keys move by 2")
        << 128 << QList<int>{Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageDown}
        << QStringList{"write 0x378 126", "write 0x378 128", "write 0x378 130"};
    QTest::newRow("far right is byte 0, far left 254")
        << 128 << QList<int>{Qt::Key_End, Qt::Key_Home}
        << QStringList{"write 0x378 0", "write 0x378 254"};
}

void TunerTest::sliderActionsTuneTheBoard() {
    QFETCH(int, latched);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, writes);
    ShownWindow window({0, 0, 0, 0, 0, 0, 0, 0, 0}, {QString("write 0x378 %1").arg(latched)});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    const auto before = folder.journal().size();

    for (const int key : keys) {
        QTest::keyClick(form.TrackBar1, Qt::Key(key));
    }
    QCOMPARE(since(folder, before), writes);
    QCOMPARE(form.panel().tuneValue(), 255 - form.TrackBar1->value());
}

void TunerTest::dragWritesAsItMovesAndAgainAtTheEnd() {
    ShownWindow window({0, 0, 0, 0, 0, 0, 0, 0, 0}, {"write 0x378 254"});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    const auto before = folder.journal().size();

    // The thumb stands at the left end, position 1; a click beside it pages by 2.
    QTest::mouseClick(form.TrackBar1, Qt::LeftButton, {}, besideTheThumb(*form.TrackBar1, 200));
    QCOMPARE(since(folder, before), QStringList{"write 0x378 252"});
    QCOMPARE(form.TrackBar1->value(), 3);

    // Pressing writes nothing by itself. The move to 10 writes 255 - 10 = 245, and the release
    // writes the same byte again.
    form.TrackBar1->setSliderDown(true);
    form.TrackBar1->setSliderPosition(10);
    form.TrackBar1->setSliderDown(false);
    QCOMPARE(since(folder, before + 1), (QStringList{"write 0x378 245", "write 0x378 245"}));
}

void TunerTest::closeSwitchesOff_data() {
    QTest::addColumn<int>("clicks");
    QTest::newRow("radio on") << 0;
    QTest::newRow("radio off") << 1;
}

void TunerTest::closeSwitchesOff() {
    QFETCH(int, clicks);
    ShownWindow window({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const WorkFolder& folder = window.folder;
    TForm1& form = window.form;
    const QByteArray presets = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    }
    // Closing writes off to the board but leaves this flag alone, so after closing with the radio
    // on the flag is still 0 while the board holds 2.
    const int radioOff = form.panel().radioOff();

    QVERIFY(form.close());
    QCOMPARE(folder.journal().last(), "write 0x37a 2");
    QCOMPARE(form.panel().radioOff(), radioOff);
    QCOMPARE(folder.read("data.ctf"), presets);
}

// The step goes from byte 100 to 99, and its line, write 0x378 99 with the newline, takes 15
// bytes. With room 0 none of it fits; with room 6 six bytes would fit and nine would not, and the
// file must still end as before.
void TunerTest::fullDiskFailsTheSliderMove_data() {
    QTest::addColumn<int>("room");
    QTest::newRow("line needs a page of its own") << 0;
    QTest::newRow("line would straddle two pages") << 6;
}

void TunerTest::fullDiskFailsTheSliderMove() {
    QFETCH(int, room);
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Declared after the folder that holds its mount point, so it is destroyed first.
    fm::test::SmallDisk disk(folder.path("disk"));
    if (!disk.failure().isEmpty()) {
        FM_SKIP_FOR_MACHINE(
            qPrintable("cannot mount a small tmpfs here (" + disk.failure() + "); it takes root"));
    }
    const QString journal = disk.path("port.journal");
    folder.write("seed", "write 0x378 100\n");
    QVERIFY(QFile::copy(folder.path("seed"), journal));
    SimulatedBoard board(journal.toStdString());
    fm::Panel panel(board);
    TForm1 form(panel);
    // The order matters: start-up appends its own lines, so the padding comes after the form, and
    // the padding itself needs disk space, so the filling comes last.
    leaveRoomInLastPage(journal, room);
    disk.fill();
    const QByteArray before = fm::test::fileBytes(journal);

    MessageBoxWatcher boxes;
    form.TrackBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(boxes.texts(), QStringList{journal + ": No space left on device."});
    QCOMPARE(fm::test::fileBytes(journal), before);

    disk.free();
    form.TrackBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(boxes.texts().size(), 1);
    // The expected byte is taken from the panel, so this holds wherever the failed step left the
    // slider.
    QCOMPARE(fm::test::fileBytes(journal),
             before + "write 0x378 " + QByteArray::number(form.panel().tuneValue() & 0xff) + "\n");
}

FM_TEST(TunerTest);
#include "TunerTest.moc"

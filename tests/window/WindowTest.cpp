/*
 * Checks the window as built (geometry, captions, tab order, menu) and how failures surface in it.
 * The shared fixture is a working window on a simulated board, recreated for each test; tests of
 * failing ports and preset files build a second panel and form. MessageBoxWatcher answers the
 * modal boxes, so it has to exist before the action that raises one. Errors from the outside world
 * appear in a box and the program goes on, whereas a programming error is written to standard
 * error and ends it.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <sys/wait.h>

#include <csignal>

#include "app/window/ErrorBox.h"
#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::SimulatedBoard;
using fm::test::MessageBoxWatcher;
using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::UnpluggedPort;
using fm::test::WorkFolder;

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAsDesigned();
    void controls_data();
    void controls();
    void menuItems();
    void tabOrderStartsAtOffOn();
    void rightClickOpensTheMenu_data();
    void rightClickOpensTheMenu();
    void theMenuOpenedFirstShowsTheStateBefore();
    void indicatorReadsInRed();
    void errorsShowInTheStandardBox();
    void noticesShowInAnInformationBox();
    void portFailureEndsTheHandler();
    void failedRecallWriteSkipsTheSave();
    void programmingErrorEndsTheProgramWithoutABox();

private:
    std::unique_ptr<ShownWindow> shown_;
};

void WindowTest::init() {
    shown_ = std::make_unique<ShownWindow>(QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0}, QStringList{});
}

void WindowTest::cleanup() {
    shown_.reset();
}

void WindowTest::windowAsDesigned() {
    QCOMPARE(shown_->form.windowTitle(), "Form1");
    QCOMPARE(QApplication::applicationDisplayName(), "FM");
    QCOMPARE(shown_->form.frameGeometry(), QRect(249, 139, 537, 132));
    QVERIFY(!shown_->form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(shown_->form.minimumSize(), QSize(0, 0));

    // Made smaller than its controls, the resizable window scrolls to them.
    shown_->form.resize(200, 60);
    QTRY_VERIFY(shown_->form.horizontalScrollBar()->isVisible());
    QVERIFY(shown_->form.verticalScrollBar()->isVisible());
}

void WindowTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    // Button9 is missing because it is the M button, so the names and the slots part company after
    // Button8: slot 7 is Button10, with caption 8.
    const char* presets[] = {"Button2", "Button3", "Button4",  "Button5", "Button6",
                             "Button7", "Button8", "Button10", "Button11"};
    for (int slot = 0; slot < 9; ++slot) {
        // Buttons are 25 wide but stand 24 apart, sharing one pixel column: slot 7 covers x 168 to
        // 192, where slot 8 begins. M follows at 24 * 9 = 216.
        QTest::newRow(presets[slot])
            << presets[slot] << QString::number(slot + 1) << QRect(24 * slot, 0, 25, 25);
    }
    QTest::newRow("Button9") << "Button9"
                             << "M" << QRect(216, 0, 41, 25);
    QTest::newRow("Button1") << "Button1"
                             << "OFF/ON" << QRect(256, 0, 57, 25);
    QTest::newRow("TrackBar1") << "TrackBar1"
                               << "" << QRect(0, 48, 521, 33);
}

void WindowTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    auto* control = shown_->form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible() && control->isEnabled());
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
    }
}

void WindowTest::menuItems() {
    QStringList captions;
    for (const QAction* item : shown_->form.popupMenu().actions()) {
        captions << item->text();
    }
    QCOMPARE(captions, (QStringList{"Stotys", "Max", "Min", "Ant", "Durys"}));
    QVERIFY(shown_->form.Ant1->isCheckable() && !shown_->form.Ant1->isChecked());
    QVERIFY(!shown_->form.Max1->isEnabled() && shown_->form.Min1->isEnabled());

    const auto& slider = *shown_->form.TrackBar1;
    // With the byte being 255 minus the position, this range gives bytes 254 down to 0; 255 cannot
    // be chosen.
    QCOMPARE(slider.minimum(), 1);
    QCOMPARE(slider.maximum(), 255);
    QCOMPARE(slider.tickPosition(), QSlider::TicksBelow);
    QCOMPARE(slider.tickInterval(), 1);
    QCOMPARE(slider.pageStep(), 2);

    QCOMPARE(shown_->form.Label3->text(),
             "    99 MHz   100 MHz  101 MHz  102 MHz   103 MHz  104 MHz   105 MHz  106 MHz  "
             "107 MHz   108 MHz");
    QCOMPARE(shown_->form.Label3->pos(), QPoint(8, 80));
    QVERIFY(shown_->form.Label3->width() <= 502);
    QVERIFY(shown_->form.Label1->isHidden());
    QCOMPARE(shown_->form.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void WindowTest::tabOrderStartsAtOffOn() {
    QApplication::setActiveWindow(&shown_->form);
    QVERIFY(QTest::qWaitForWindowActive(&shown_->form));
    QStringList order{QApplication::focusWidget()->objectName()};
    // Eleven Tabs after the first name make twelve controls. The key goes to whichever widget has
    // the focus at that moment, so a widget that kept Tab for itself would appear twice. Button9
    // comes between Button8 and Button10 although it stands to the right of them on screen.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             (QStringList{"Button1", "TrackBar1", "Button2", "Button3", "Button4", "Button5",
                          "Button6", "Button7", "Button8", "Button9", "Button10", "Button11"}));
}

void WindowTest::rightClickOpensTheMenu_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Button1", "Button4", "Button9", "Button10", "Button11", "TrackBar1",
                             "Label3", "background"}) {
        QTest::newRow(name) << name;
    }
}

void WindowTest::rightClickOpensTheMenu() {
    QFETCH(QString, name);
    QWidget* target = shown_->form.findChild<QWidget*>(name);
    // The background row names no widget, so it falls back to the widget inside the scroll area.
    if (!target) {
        target = shown_->form.widget();
    }
    // Through the window, as the platform delivers it, so that Qt makes the context-menu event.
    QTest::mouseClick(shown_->form.windowHandle(), Qt::RightButton, {},
                      target->mapTo(&shown_->form, QPoint(3, 3)));
    QTRY_VERIFY(shown_->form.popupMenu().isVisible());
    shown_->form.popupMenu().close();
}

// The menu is made at its first opening; its items have followed the panel since the start.
void WindowTest::theMenuOpenedFirstShowsTheStateBefore() {
    // Holds as long as nothing has opened the menu yet, so this check has to come first.
    QVERIFY(!shown_->form.findChild<QMenu*>());
    // The panel is changed directly and not through the items, so the items can have learned of it
    // from the panel alone.
    shown_->panel.toggleStaysOnTop();
    shown_->panel.showCompactView();
    QTest::mouseClick(shown_->form.windowHandle(), Qt::RightButton, {}, QPoint(3, 3));
    auto* menu = shown_->form.findChild<QMenu*>("PopupMenu1");
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions(),
             (QList<QAction*>{shown_->form.Stotys1, shown_->form.Max1, shown_->form.Min1,
                              shown_->form.Ant1, shown_->form.Durys1}));
    QVERIFY(shown_->form.Ant1->isChecked());
    QVERIFY(shown_->form.Max1->isEnabled() && !shown_->form.Min1->isEnabled());
    menu->close();
}

void WindowTest::indicatorReadsInRed() {
    QTest::mouseClick(shown_->form.Button9, Qt::LeftButton);
    const QImage label = shown_->form.Label1->grab().toImage();
    bool red = false;
    for (int y = 0; y < label.height() && !red; ++y) {
        for (int x = 0; x < label.width() && !red; ++x) {
            const QColor pixel = label.pixelColor(x, y);
            // Letter edges are blended with the background, so one clear red pixel is enough: 255,
            // 0, 0 passes, a half-blended 255, 128, 128 does not.
            red = pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80;
        }
    }
    QVERIFY2(red, "no red pixel in the memory-mode indicator");
    QCOMPARE(shown_->form.Label1->text(), "Atminitis");
}

void WindowTest::errorsShowInTheStandardBox() {
    MessageBoxWatcher boxes;
    // The fixture's form has already read its presets, so the new file reaches the second form
    // alone. Values 1 and 2 are read, the third line is empty, and the conversion fails there,
    // leaving the other seven slots at 0.
    shown_->folder.write("data.ctf", "1\n2\n");
    fm::SimulatedBoard board;
    fm::Panel secondPanel(board);
    TForm1 second(secondPanel);

    QCOMPARE(boxes.seen.size(), 1);
    const auto& box = boxes.seen.first();
    QCOMPARE(box.title, "FM");
    QCOMPARE(box.text, "'' is not a valid integer value.");
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(box.buttons, int(QMessageBox::Ok));
    QVERIFY(!second.isVisible());
    QCOMPARE(second.panel().presets(), (fm::PresetTable{1, 2, 0, 0, 0, 0, 0, 0, 0}));
}

void WindowTest::noticesShowInAnInformationBox() {
    MessageBoxWatcher boxes;
    const QString notice = "The parallel port at 0x378 cannot be reached";
    // One call reports twice, in the box and on standard error, and adds the full stop in both;
    // standard error also gets the FM prefix.
    const QByteArray written = fm::test::standardErrorOf([&] { fm::showNotice(notice); });

    QCOMPARE(boxes.seen.size(), 1);
    const auto& box = boxes.seen.first();
    QCOMPARE(box.title, "FM");
    QCOMPARE(box.text, notice + ".");
    QCOMPARE(box.icon, int(QMessageBox::Information));
    QCOMPARE(box.buttons, int(QMessageBox::Ok));
    QCOMPARE(written, "FM: " + notice.toUtf8() + ".\n");
}

void WindowTest::portFailureEndsTheHandler() {
    UnpluggedPort port;
    fm::Panel panel(port);
    TForm1 form(panel);
    // Unplugged after the form is built, so that start-up succeeds and the click is what fails.
    port.unplugged = true;
    MessageBoxWatcher boxes;

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{"/dev/parport0: PPWCONTROL: No such device."});
    // The flag follows a successful write, so a failed one leaves it at on and the next click
    // tries off again.
    QCOMPARE(form.panel().radioOff(), 0);

    // The program carries on: the next event runs as usual.
    port.unplugged = false;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.panel().radioOff(), 1);
}

void WindowTest::failedRecallWriteSkipsTheSave() {
    UnpluggedPort port;
    // Written before the form, which reads its presets as it is built. Button4 is the third slot
    // and recalls byte 100.
    shown_->folder.write("data.ctf", presetBytes({0, 0, 100, 0, 0, 0, 0, 0, 0}));
    fm::Panel panel(port);
    TForm1 form(panel);
    port.unplugged = true;
    MessageBoxWatcher boxes;

    QTest::mouseClick(form.Button4, Qt::LeftButton);
    // The error raised by the nested slider change ends the recall before it saves, and is
    // shown once.
    QCOMPARE(boxes.texts(), QStringList{"/dev/parport0: PPWDATA: No such device."});
    // The slider has already moved to 255 - 100 = 155 when the write fails, and it stays there.
    QCOMPARE(form.TrackBar1->value(), 155);
    QCOMPARE(shown_->folder.read("data.ctf"), presetBytes({0, 0, 100, 0, 0, 0, 0, 0, 0}));
}

void WindowTest::programmingErrorEndsTheProgramWithoutABox() {
    // Answers a box in the child too, which would then carry on and say so.
    MessageBoxWatcher boxes;
    std::string report;
    const QByteArray said = fm::test::standardErrorOf([&] {
        report = fm::test::childReport([] {
            // The test runner's own report of the abort would read as a failure of this test.
            ::signal(SIGABRT, SIG_DFL);
            // std::out_of_range is a std::logic_error and ends the program; the std::runtime_error
            // further down is shown in a box.
            fm::runReportingErrors([] { throw std::out_of_range("slot 10"); });
            return std::string("the program carried on");
        });
    });
    QCOMPARE(QString::fromStdString(report).section(' ', 0, 3), "child failed with status");
    // The last word of the report is the wait status. On Linux an abort gives 6, or 134 with the
    // core-dump flag, and WTERMSIG yields 6, SIGABRT, for both.
    QCOMPARE(WTERMSIG(std::stoi(report.substr(report.rfind(' ') + 1))), SIGABRT);
    QCOMPARE(said, "FM: programming error: slot 10\n");
    // A failure of the outside world, by contrast, is shown and the program carries on.
    fm::runReportingErrors([] { throw std::runtime_error("File not found"); });
    QCOMPARE(boxes.texts(), QStringList{"File not found."});
}

FM_TEST(WindowTest);
#include "WindowTest.moc"

/*
 * Switches the window between its compact and full views, and its stay-on-top state, by clicks in
 * the popup menu, and checks size, flags, enabled controls and position afterwards. A change of
 * window flags hides a Qt window, so the checks first wait until it is visible again. Changing the
 * view must not touch the port: the journal is compared with the one left by start-up. Each test
 * gets a window of its own, made in init and destroyed in cleanup.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::WorkFolder;

class ViewsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void minThenMax();
    void antTwiceReturnsToNormal();
    void viewAndStayOnTopAreIndependent();
    void memoryModeSurvivesTheCompactView();
    void stotysOnlyClosesTheMenu();
    void durysEndsThroughTheEventLoop();

private:
    // Right-clicks the first preset button, in every view, and clicks `item` in the menu.
    void choose(QAction* item);
    void expectView(QSize client, Qt::WindowType type, bool memoryButton);

    std::unique_ptr<ShownWindow> shown_;
};

// Byte 100 puts the slider at 255 - 100 = 155, the value expectView looks for.
void ViewsTest::init() {
    shown_ = std::make_unique<ShownWindow>(QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0},
                                           QStringList{"write 0x378 100"});
}

void ViewsTest::cleanup() {
    shown_.reset();
}

void ViewsTest::choose(QAction* item) {
    QTest::mouseClick(shown_->form.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
    QMenu& menu = shown_->form.popupMenu();
    // Item positions are taken from the menu once it is on screen, and waiting for it to go again
    // shows that the click landed.
    QTRY_VERIFY(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    QTRY_VERIFY(!menu.isVisible());
}

// Equal minimum and maximum sizes mean a window the user cannot resize. The last argument also
// stands for the full view: when true, Min can be chosen and Max cannot, and when false the
// reverse.
void ViewsTest::expectView(QSize client, Qt::WindowType type, bool memoryButton) {
    QTRY_VERIFY(shown_->form.isVisible());
    QCOMPARE(shown_->form.size(), client);
    QCOMPARE(shown_->form.minimumSize(), client);
    QCOMPARE(shown_->form.maximumSize(), client);
    QCOMPARE(shown_->form.windowType(), type);
    QCOMPARE(shown_->form.Button9->isEnabled(), memoryButton);
    QCOMPARE(shown_->form.Max1->isEnabled(), memoryButton == false);
    QCOMPARE(shown_->form.Min1->isEnabled(), memoryButton);
    QVERIFY(!shown_->form.horizontalScrollBar()->isVisible());
    QVERIFY(!shown_->form.verticalScrollBar()->isVisible());
    QCOMPARE(shown_->form.pos(), QPoint(249, 139));
    QCOMPARE(shown_->form.TrackBar1->value(), 155);
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

void ViewsTest::minThenMax() {
    choose(shown_->form.Min1);
    expectView({314, 25}, Qt::Window, false);
    const auto compact = shown_->form.windowFlags();
    QVERIFY(compact.testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(compact.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(compact.testFlag(Qt::WindowSystemMenuHint));
    // The button row alone is in view.
    QVERIFY(shown_->form.Button1->geometry().bottomRight().x() < 314);
    QVERIFY(shown_->form.Label1->y() >= 25 && shown_->form.TrackBar1->y() >= 25);

    choose(shown_->form.Max1);
    expectView({533, 100}, Qt::Dialog, true);
    const auto full = shown_->form.windowFlags();
    QVERIFY(full.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!full.testFlag(Qt::WindowMinMaxButtonsHint));
}

void ViewsTest::antTwiceReturnsToNormal() {
    const auto flags = shown_->form.windowFlags();
    choose(shown_->form.Ant1);
    QTRY_VERIFY(shown_->form.isVisible());
    QVERIFY(shown_->form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(shown_->form.Ant1->isChecked());
    QCOMPARE(shown_->form.pos(), QPoint(249, 139));

    choose(shown_->form.Ant1);
    QTRY_VERIFY(shown_->form.isVisible());
    // Compared whole, so a flag lost or added on the way through the two changes shows up.
    QCOMPARE(shown_->form.windowFlags(), flags);
    QVERIFY(!shown_->form.Ant1->isChecked());
    QCOMPARE(shown_->form.pos(), QPoint(249, 139));
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

void ViewsTest::viewAndStayOnTopAreIndependent() {
    choose(shown_->form.Ant1);
    choose(shown_->form.Min1);
    expectView({314, 25}, Qt::Window, false);
    QVERIFY(shown_->form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    choose(shown_->form.Ant1);
    QTRY_VERIFY(shown_->form.isVisible());
    QVERIFY(!shown_->form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    expectView({314, 25}, Qt::Window, false);
}

void ViewsTest::memoryModeSurvivesTheCompactView() {
    QTest::mouseClick(shown_->form.Button9, Qt::LeftButton);
    choose(shown_->form.Min1);
    QVERIFY(shown_->form.panel().memoryMode());
    // isHidden tells whether the label was hidden explicitly; here it was not, though it lies
    // below the 25 visible rows.
    QVERIFY(!shown_->form.Label1->isHidden());
    QVERIFY(!shown_->form.Button9->isEnabled());

    QTest::mouseClick(shown_->form.Button5, Qt::LeftButton);
    // Button5 is the fourth preset, so the tuned byte 100 lands in the fourth place. Storing does
    // not end memory mode; the later click on Button9 does.
    QCOMPARE(shown_->folder.read("data.ctf"), presetBytes({0, 0, 0, 100, 0, 0, 0, 0, 0}));

    choose(shown_->form.Max1);
    QVERIFY(shown_->form.Button9->isEnabled());
    QTest::mouseClick(shown_->form.Button9, Qt::LeftButton);
    QVERIFY(!shown_->form.panel().memoryMode());
    QVERIFY(shown_->form.Label1->isHidden());
}

void ViewsTest::stotysOnlyClosesTheMenu() {
    const auto flags = shown_->form.windowFlags();
    choose(shown_->form.Stotys1);
    QCOMPARE(shown_->form.windowFlags(), flags);
    QCOMPARE(shown_->form.frameGeometry().size(), QSize(537, 132));
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

void ViewsTest::durysEndsThroughTheEventLoop() {
    // Queued before exec, which blocks until the menu item ends the loop; choose then runs inside
    // it.
    QTimer::singleShot(0, &shown_->form, [this] { choose(shown_->form.Durys1); });
    // The loop returns, as it does for a program that quits; the window was never closed, so
    // its close handler did not switch off a second time.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart + QStringList{"write 0x37a 2"});
    QVERIFY(shown_->form.isVisible());
}

FM_TEST(ViewsTest);
#include "ViewsTest.moc"

/*
 * Drives the window's popup menu and checks what each entry does to the window's size, flags and
 * position, to memory mode and to the board's journal. init() gives each test a new folder, board
 * and form, choose() picks a menu entry with real mouse events, and expectView() compares the
 * outcome with a whole view. The journal as start-up left it is the baseline: a change of view
 * must add nothing to it, while quitting adds one write.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "SimulatedBoard.h"
#include "TForm1.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "TrackBar.h"

using fm::SimulatedBoard;
using fm::test::presetBytes;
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

    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<SimulatedBoard> board_;
    std::unique_ptr<TForm1> form_;
    QStringList journalAtStart_;
};

void ViewsTest::init() {
    folder_ = std::make_unique<WorkFolder>();
    folder_->write("data.ctf", presetBytes({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // This last data write of 100 is the state the window starts from: the tests expect the track
    // bar at 155, which is 255 - 100, and 100 as the value that memory mode stores.
    folder_->seedJournal({"write 0x378 100"});
    board_ = std::make_unique<SimulatedBoard>(folder_->journalPath().toStdString());
    form_ = std::make_unique<TForm1>(*board_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Taken once the window is up, so that accesses made during start-up belong to the baseline.
    journalAtStart_ = folder_->journal();
}

void ViewsTest::cleanup() {
    // Users go before what they use: the form holds the board, and the board's journal lies in the
    // folder.
    form_.reset();
    board_.reset();
    folder_.reset();
}

void ViewsTest::choose(QAction* item) {
    // The click goes to the native window, so Qt itself finds the widget at that point. The handle
    // is fetched on each call, since a change of window flags can replace it.
    QTest::mouseClick(form_->windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
    QMenu& menu = *form_->PopupMenu1;
    // The menu must be up before the entry's rectangle is asked for and clicked.
    QTRY_VERIFY(menu.isVisible());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    QTRY_VERIFY(!menu.isVisible());
}

void ViewsTest::expectView(QSize client, Qt::WindowType type, bool memoryButton) {
    // Qt hides a shown window when its flags change, so this waits until it has been shown again.
    QTRY_VERIFY(form_->isVisible());
    QCOMPARE(form_->size(), client);
    // Equal minimum and maximum sizes mean that the user cannot resize the window in either view.
    QCOMPARE(form_->minimumSize(), client);
    QCOMPARE(form_->maximumSize(), client);
    QCOMPARE(form_->windowType(), type);
    QCOMPARE(form_->Button9->isEnabled(), memoryButton);
    // `memoryButton` also tells the views apart: it is true in the full view, where Min1 can be
    // chosen and Max1 cannot, and false in the compact one.
    QCOMPARE(form_->Max1->isEnabled(), memoryButton == false);
    QCOMPARE(form_->Min1->isEnabled(), memoryButton);
    QVERIFY(!form_->horizontalScrollBar()->isVisible());
    QVERIFY(!form_->verticalScrollBar()->isVisible());
    QCOMPARE(form_->pos(), QPoint(249, 139));
    QCOMPARE(form_->TrackBar1->value(), 155);
    QCOMPARE(folder_->journal(), journalAtStart_);
}

void ViewsTest::minThenMax() {
    choose(form_->Min1);
    expectView({314, 25}, Qt::Window, false);
    const auto compact = form_->windowFlags();
    QVERIFY(compact.testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(compact.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(compact.testFlag(Qt::WindowSystemMenuHint));
    // The button row alone is in view.
    QVERIFY(form_->Button1->geometry().bottomRight().x() < 314);
    // These two lie below the compact client area, which is 25 pixels high, so they are out of
    // view without being hidden.
    QVERIFY(form_->Label1->y() >= 25 && form_->TrackBar1->y() >= 25);

    choose(form_->Max1);
    expectView({533, 100}, Qt::Dialog, true);
    const auto full = form_->windowFlags();
    QVERIFY(full.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!full.testFlag(Qt::WindowMinMaxButtonsHint));
}

void ViewsTest::antTwiceReturnsToNormal() {
    // Kept whole, so that the second click must restore every flag and not just clear the
    // stay-on-top one.
    const auto flags = form_->windowFlags();
    choose(form_->Ant1);
    QTRY_VERIFY(form_->isVisible());
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form_->Ant1->isChecked());
    QCOMPARE(form_->pos(), QPoint(249, 139));

    choose(form_->Ant1);
    QTRY_VERIFY(form_->isVisible());
    QCOMPARE(form_->windowFlags(), flags);
    QVERIFY(!form_->Ant1->isChecked());
    QCOMPARE(form_->pos(), QPoint(249, 139));
    QCOMPARE(folder_->journal(), journalAtStart_);
}

void ViewsTest::viewAndStayOnTopAreIndependent() {
    choose(form_->Ant1);
    // Each setting is changed while the other is on: going compact must keep the window on top,
    // and ending stay-on-top must keep it compact.
    choose(form_->Min1);
    expectView({314, 25}, Qt::Window, false);
    QVERIFY(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    choose(form_->Ant1);
    QTRY_VERIFY(form_->isVisible());
    QVERIFY(!form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    expectView({314, 25}, Qt::Window, false);
}

void ViewsTest::memoryModeSurvivesTheCompactView() {
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    choose(form_->Min1);
    // The mode was entered in the full view and must outlast the switch, though its button is now
    // disabled.
    QVERIFY(form_->panel().memoryMode());
    QVERIFY(!form_->Label1->isHidden());
    QVERIFY(!form_->Button9->isEnabled());

    // In memory mode a preset button stores the current value instead of applying it: Button5 puts
    // 100 at index 3 and leaves the other eight at 0.
    QTest::mouseClick(form_->Button5, Qt::LeftButton);
    QCOMPARE(folder_->read("data.ctf"), presetBytes({0, 0, 0, 100, 0, 0, 0, 0, 0}));

    choose(form_->Max1);
    QVERIFY(form_->Button9->isEnabled());
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    QVERIFY(!form_->panel().memoryMode());
    QVERIFY(form_->Label1->isHidden());
}

void ViewsTest::stotysOnlyClosesTheMenu() {
    const auto flags = form_->windowFlags();
    choose(form_->Stotys1);
    QCOMPARE(form_->windowFlags(), flags);
    // The frame adds 4 to the width and 32 to the height of the full view's 533 by 100 client
    // area.
    QCOMPARE(form_->frameGeometry().size(), QSize(537, 132));
    QCOMPARE(folder_->journal(), journalAtStart_);
}

void ViewsTest::durysEndsThroughTheEventLoop() {
    // Queued before exec() so that the click arrives inside the running loop; a quit requested
    // before the loop starts would not end it.
    QTimer::singleShot(0, form_.get(), [this] { choose(form_->Durys1); });
    // The loop returns, as it does for a program that quits; the window was never closed, so
    // its close handler did not switch off a second time.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(folder_->journal(), journalAtStart_ + QStringList{"write 0x37a 2"});
    QVERIFY(form_->isVisible());
}

FM_TEST(ViewsTest, Widgets);
#include "ViewsTest.moc"

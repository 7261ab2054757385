#include <QAction>
#include <QGuiApplication>
#include <QTest>

#include "app/window/TForm1.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::test::ShownWindow;
using fm::test::standardErrorOf;

// The window as a native client of a real Wayland compositor, which keeps no ordinary window
// above the others: "Ant" shows the style chosen all the same, and the panel says why once.
class WaylandTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void antKeepsItsCheckMarkAndSaysWhyOnce();

private:
    std::unique_ptr<ShownWindow> shown_;
};

void WaylandTest::init() {
    QCOMPARE(QGuiApplication::platformName(), "wayland");
    shown_ = std::make_unique<ShownWindow>(QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0});
}

void WaylandTest::cleanup() {
    shown_.reset();
}

void WaylandTest::antKeepsItsCheckMarkAndSaysWhyOnce() {
    TForm1& form = shown_->form;
    const QByteArray said = standardErrorOf([&] { form.Ant1->trigger(); });
    QVERIFY(form.Ant1->isChecked());
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(said,
             "FM: the Wayland compositor gives ordinary windows no stay-on-top: other windows may "
             "cover the panel while \"Ant\" is checked\n");

    QCOMPARE(standardErrorOf([&] { form.Ant1->trigger(); }), "");
    QVERIFY(!form.Ant1->isChecked());
    QCOMPARE(standardErrorOf([&] { form.Ant1->trigger(); }), "");
    QVERIFY(form.Ant1->isChecked());
    QVERIFY(form.isVisible());
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

FM_TEST(WaylandTest);
#include "WaylandTest.moc"

/*
 * Checks the names, descriptions, roles and values that a screen reader gets for the window's
 * buttons, slider and popup menu, and the tooltips beside them. QtTest runs init and cleanup
 * around each data row, so a click or a stored preset in one row cannot reach the next through
 * shown_. Data functions give an object name and the text expected of it; test bodies find the
 * widget, act on it and read the text back. The expected figures rest on two relations: a station
 * stands at slider position 255 minus its number, and positions 1 to 255 spread evenly over the
 * frequency scale.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::WorkFolder;

// The window as a screen reader reads it through QAccessible: names and descriptions that say
// what each control does now. The offscreen platform has no accessibility bridge to announce
// changes to; the end-to-end scenario hears those through the AT-SPI tree.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void namesAndDescriptions_data();
    void namesAndDescriptions();
    void sliderValueIsTheTuningPosition();
    void descriptionsFollowTheState_data();
    void descriptionsFollowTheState();
    void captionsStayAsDesigned();
    void menuItemsSayWhatTheyDo_data();
    void menuItemsSayWhatTheyDo();
    void menuItemsArePressedThroughTheirInterface();
    void memoryButtonSaysWhatItDoes();
    void namedStationsAreShown();

private:
    // Holds the one window under test. It is remade for each row, so pointers to its widgets or
    // their accessible interfaces must not be kept from one row to another.
    std::unique_ptr<ShownWindow> shown_;
};

namespace {

// The frequencies of the fixture's presets 10 to 90 on the default scale.
constexpr const char* kPresetFrequencies[] = {"107.6", "107.3", "106.9", "106.6", "106.2",
                                              "105.9", "105.5", "105.2", "104.8"};

// A frequency as the user's locale writes it: "106.9 MHz", or "106,9 MHz" in German.
QString mhz(const char* decimal) {
    // The argument is written with a point, which is swapped for the separator of the locale in
    // force, so the expected texts hold whatever locale the tests run under.
    return QString(decimal).replace('.', QLocale().decimalPoint()) + " MHz";
}

// The control must be a live object that Qt has an accessible interface for; a QAction in the menu
// counts as well as a widget.
QString description(QObject* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
}

// A test body that fetches a column called name hides this function and has to call it as ::name.
QString name(QObject* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
}

}  // namespace

// Preset n holds station 10 * n, so a station number in an expected text tells at once which
// preset it came from.
void AccessibilityTest::init() {
    shown_ = std::make_unique<ShownWindow>(QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90},
                                           QStringList{"write 0x378 100"});
}

void AccessibilityTest::cleanup() {
    shown_.reset();
}

void AccessibilityTest::namesAndDescriptions_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Indexed by preset number less one. Button9 is "M", so the run breaks there: preset 7 is
    // Button8, but preset 8 is Button10 and preset 9 is Button11.
    const char* presets[] = {"Button2", "Button3", "Button4",  "Button5", "Button6",
                             "Button7", "Button8", "Button10", "Button11"};
    for (int slot = 1; slot <= 9; ++slot) {
        // A preset without a station name is described by its number in the name's place, which is
        // why "Preset 1" comes twice in the text. Preset 1 holds station 10 at position 245, and
        // 99 + 9 * 244 / 254 gives 107.6 MHz.
        QTest::newRow(presets[slot - 1])
            << presets[slot - 1] << QString("Preset %1").arg(slot)
            << QString("Recalls the station of preset %1, Preset %1, %2")
                   .arg(slot)
                   .arg(mhz(kPresetFrequencies[slot - 1]));
    }
    QTest::newRow("Button9") << "Button9"
                             << "M"
                             << "Memory mode is off";
    QTest::newRow("Button1") << "Button1"
                             << "OFF/ON"
                             << "The radio is on";
    QTest::newRow("TrackBar1") << "TrackBar1"
                               << "Tuning position"
                               << "Tunes the radio from 99 MHz (1) to 108 MHz (255)";
}

void AccessibilityTest::namesAndDescriptions() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // Looked up as a QWidget because the rows name both buttons and the slider. The key is the
    // object name, so renaming a control in the form breaks its row here.
    auto* widget = shown_->form.findChild<QWidget*>(control);
    QCOMPARE(::name(widget), name);
    QCOMPARE(::description(widget), description);
}

void AccessibilityTest::sliderValueIsTheTuningPosition() {
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(shown_->form.TrackBar1);
    QCOMPARE(slider->role(), QAccessible::Slider);
    // The value interface is what lets a reader treat the slider as a number in a range; its
    // numbers are raw positions, while the Value text below is the frequency.
    QAccessibleValueInterface* value = slider->valueInterface();
    QVERIFY(value);
    // Station 100 stands at position 155.
    QCOMPARE(value->currentValue().toInt(), 155);
    QCOMPARE(value->minimumValue().toInt(), 1);
    QCOMPARE(value->maximumValue().toInt(), 255);
    // Position 155 is 99 + 9 * 154 / 254 = 104.46, shown to one decimal as 104.5 MHz. The reader's
    // text and the tooltip have to agree.
    QCOMPARE(slider->text(QAccessible::Value), mhz("104.5"));
    QCOMPARE(shown_->form.TrackBar1->toolTip(), mhz("104.5"));
    // Preset 2 holds station 20, so the slider goes to 255 - 20 = 235, and 99 + 9 * 234 / 254
    // gives 107.3 MHz. The interfaces fetched before the move are read again, which shows that
    // they follow the control rather than a copy of its state.
    shown_->form.dispatch([this] { shown_->form.presetClick(2); });
    QCOMPARE(value->currentValue().toInt(), 235);
    QCOMPARE(slider->text(QAccessible::Value), mhz("107.3"));
    QCOMPARE(shown_->form.TrackBar1->toolTip(), mhz("107.3"));
}

void AccessibilityTest::descriptionsFollowTheState_data() {
    // Buttons clicked in this order before the description is read. The control read need not be
    // among them, since one press can change what another button does.
    QTest::addColumn<QStringList>("pressed");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("description");
    QTest::newRow("OFF/ON switches off") << QStringList{"Button1"} << "Button1"
                                         << "The radio is off";
    QTest::newRow("OFF/ON twice switches on again")
        << QStringList{"Button1", "Button1"} << "Button1"
        << "The radio is on";
    QTest::newRow("M: memory mode is on") << QStringList{"Button9"} << "Button9"
                                          << "Memory mode is on";
    // Memory mode changes the verb of a preset's description from recalling to storing and names
    // the station that would be overwritten, here still the old one because nothing has been
    // stored yet.
    QTest::newRow("M: preset 3 stores")
        << QStringList{"Button9"} << "Button4"
        << "Stores the station shown as preset 3 in place of Preset 3, " + mhz("106.9");
    QTest::newRow("M: preset 9 stores")
        << QStringList{"Button9"} << "Button11"
        << "Stores the station shown as preset 9 in place of Preset 9, " + mhz("104.8");
    // The middle click stores into preset 1, so preset 3 still has station 30 when the second "M"
    // brings its recalling description back.
    QTest::newRow("M, a store, M: preset 3 recalls again")
        << QStringList{"Button9", "Button2", "Button9"} << "Button4"
        << "Recalls the station of preset 3, Preset 3, " + mhz("106.9");
    // Station 100, where start-up left the slider, goes into preset 1.
    QTest::newRow("M, a store: the preset names the station stored")
        << QStringList{"Button9", "Button2"} << "Button2"
        << "Stores the station shown as preset 1 in place of Preset 1, " + mhz("104.5");
    QTest::newRow("memory mode leaves OFF/ON alone") << QStringList{"Button9"} << "Button1"
                                                     << "The radio is on";
}

void AccessibilityTest::descriptionsFollowTheState() {
    QFETCH(QStringList, pressed);
    QFETCH(QString, control);
    QFETCH(QString, description);
    for (const QString& button : pressed) {
        // The clicks go through the real button, so the description is updated by the same path a
        // user's click takes.
        QTest::mouseClick(shown_->form.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    QCOMPARE(::description(shown_->form.findChild<QWidget*>(control)), description);
}

// Both states are changed first, radio off and memory mode on, because that is when a caption
// showing the state would differ from the designed one. The state is told in the descriptions
// only.
void AccessibilityTest::captionsStayAsDesigned() {
    QTest::mouseClick(shown_->form.Button1, Qt::LeftButton);
    QTest::mouseClick(shown_->form.Button9, Qt::LeftButton);
    QCOMPARE(shown_->form.Button1->text(), "OFF/ON");
    QCOMPARE(shown_->form.Button9->text(), "M");
    QCOMPARE(shown_->form.Button4->text(), "3");
    QCOMPARE(shown_->form.windowTitle(), "Form1");
}

void AccessibilityTest::menuItemsSayWhatTheyDo_data() {
    // The item's place among the menu's actions, which serves as its child number in the
    // accessible tree too.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    // What the item's tooltip and its description say; nothing for an item named in English.
    QTest::addColumn<QString>("told");
    QTest::newRow("Stotys") << 0 << "Stotys"
                            << "Stations: a heading, which does nothing";
    QTest::newRow("Max") << 1 << "Max"
                         << "";
    QTest::newRow("Min") << 2 << "Min"
                         << "";
    QTest::newRow("Ant") << 3 << "Ant"
                         << "On top: keeps the window above all others";
    QTest::newRow("Durys") << 4 << "Durys"
                           << "Door: switches the radio off and quits";
}

// The menu's items as the menu shows them, with the mouse resting on one, and as a screen reader
// walks the open menu.
void AccessibilityTest::menuItemsSayWhatTheyDo() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, told);
    QMenu* menu = &shown_->form.popupMenu();
    // popup returns at once, where exec would hold the test until the menu closed. The exposure is
    // waited for so that the items have their final places before their geometry is read.
    menu->popup(shown_->form.mapToGlobal(QPoint(20, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction* item = menu->actions().at(index);
    QCOMPARE(item->text(), caption);

    const QPoint over = menu->actionGeometry(item).center();
    // A help event carries the place twice, in the menu's own coordinates to find the item and in
    // screen coordinates to place the tip.
    QHelpEvent resting(QEvent::ToolTip, over, menu->mapToGlobal(over));
    QApplication::sendEvent(menu, &resting);
    // An item with nothing to tell must show no tip at all; the absent tip is read as an empty
    // string so that one comparison covers both kinds of row.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), told);

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu)->child(index);
    QVERIFY(read);
    // The child stands for the QAction itself, and the steps after this walk back up to the menu
    // and down again, as a reader moving through the tree does.
    QCOMPARE(read->object(), item);
    QCOMPARE(read->role(), QAccessible::MenuItem);
    QCOMPARE(read->text(QAccessible::Name), caption);
    QCOMPARE(read->text(QAccessible::Description), told);
    QCOMPARE(read->parent()->object(), menu);
    QCOMPARE(QAccessible::queryAccessibleInterface(menu)->indexOfChild(read), index);
    QVERIFY(!read->state().invisible);
    // Accessible rectangles are in screen coordinates, hence the mapping of the point before the
    // check.
    QVERIFY(read->rect().contains(menu->mapToGlobal(over)));
    // The tip belongs to the application rather than to the menu, so hiding the menu is not relied
    // on to dismiss it.
    QToolTip::hideText();
    menu->hide();
}

// A screen reader presses an item through its accessible action, as Qt's own items take it.
void AccessibilityTest::menuItemsArePressedThroughTheirInterface() {
    QMenu* menu = &shown_->form.popupMenu();
    menu->popup(shown_->form.mapToGlobal(QPoint(20, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface* ant = QAccessible::queryAccessibleInterface(shown_->form.Ant1);
    QVERIFY(ant->state().checkable);
    QVERIFY(!ant->state().checked);
    // Pressing is the only action offered, although the item can be checked; a reader that looks
    // for a toggle action finds none.
    QCOMPARE(ant->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
    ant->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press must reach the panel's own setting, not only the check mark in the menu.
    QVERIFY(shown_->panel.staysOnTop());
    QVERIFY(ant->state().checked);
    // Max, disabled in the view the window opens in, does nothing.
    QAccessibleInterface* max = QAccessible::queryAccessibleInterface(shown_->form.Max1);
    QVERIFY(max->state().disabled);
    // Going to the compact view makes "Max" useful, and the interface obtained while it was
    // disabled reports the change.
    shown_->form.dispatch([this] { shown_->form.Min1Click(); });
    QVERIFY(!max->state().disabled);
    menu->hide();
}

// "M" says what it does where the mouse rests on it, and keeps the state as its description.
void AccessibilityTest::memoryButtonSaysWhatItDoes() {
    QPushButton* memory = shown_->form.Button9;
    QHelpEvent resting(QEvent::ToolTip, memory->rect().center(),
                       memory->mapToGlobal(memory->rect().center()));
    QApplication::sendEvent(memory, &resting);
    // The tip explains what the button is for and stays apart from the description, which tells
    // the current state; setting one must not overwrite the other.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(),
             "Memory: while it is on, the preset buttons store the station shown");
    QToolTip::hideText();
    QCOMPARE(::description(memory), "Memory mode is off");
}

void AccessibilityTest::namedStationsAreShown() {
    // The window from init is destroyed first. Assigning over it would build the second window
    // while the first was still alive, as make_unique runs before the old object is released.
    shown_.reset();
    fm::Stations stations;
    stations.scale = {98.7, 108.4};
    // The names count from 0, so index 2 is preset 3 and index 4 is preset 5; the others stay
    // unnamed.
    stations.names.names[2] = "Radio Vilnius";
    stations.names.names[4] = "גלגלצ";
    shown_ = std::make_unique<ShownWindow>(QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90},
                                           QStringList{"write 0x378 100"}, stations);
    TForm1& form = shown_->form;
    // Station 30 stands at position 225: 98.7 + 9.7 * 224 / 254 MHz.
    QCOMPARE(form.Button4->toolTip(), "Radio Vilnius, " + mhz("107.3"));
    QCOMPARE(::description(form.Button4),
             "Recalls the station of preset 3, Radio Vilnius, " + mhz("107.3"));
    // With no name given, the preset's number stands in, while the frequency follows the new
    // scale: 98.7 + 9.7 * 214 / 254 is 106.9 MHz.
    QCOMPARE(form.Button5->toolTip(), "Preset 4, " + mhz("106.9"));
    // A right-to-left name keeps its own direction, and the frequency its place after it.
    QCOMPARE(form.Button6->toolTip(), "\u2068גלגלצ\u2069, " + mhz("106.5"));
    // U+2068 opens a stretch whose direction comes from its own first strong letter and U+2069
    // closes it. The left-to-right name of preset 3 is expected without these marks.
    QCOMPARE(::description(form.Button6),
             "Recalls the station of preset 5, \u2068גלגלצ\u2069, " + mhz("106.5"));
    // The same station 100 that reads 104.5 MHz on the default scale is 98.7 + 9.7 * 154 / 254 =
    // 104.6 MHz on this one.
    QCOMPARE(QAccessible::queryAccessibleInterface(form.TrackBar1)->text(QAccessible::Value),
             mhz("104.6"));
}

FM_TEST(AccessibilityTest);
#include "AccessibilityTest.moc"

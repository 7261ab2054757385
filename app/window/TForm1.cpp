#include "app/window/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

#include "app/process/ExitStatus.h"
#include "app/process/StandardError.h"
#include "app/process/StationText.h"
#include "app/window/Activation.h"
#include "app/window/DescribedMenuItem.h"
#include "app/window/ErrorBox.h"
#include "app/window/LatchButton.h"
#include "app/window/ScaleLook.h"
#include "app/window/ScaleText.h"
#include "app/window/TrackBar.h"
#include "app/window/WindowLoss.h"

namespace {

// The window as designed, in pixels at 96 dpi.
constexpr QRect kDesignedFrame(249, 139, 537, 132);
constexpr QSize kCanvasSize(521, 94);
constexpr QSize kFullViewClient(533, 100);
constexpr QSize kCompactViewClient(314, 25);
constexpr QPoint kScalePlace(8, 80);
constexpr int kScaleWidth = 502;
constexpr int kButtonTop = 0;
constexpr int kButtonHeight = 25;
constexpr int kPresetWidth = 25;
// Preset buttons stand on a 24-pixel pitch, so neighbours overlap by a pixel.
constexpr int kPresetPitch = 24;

constexpr Qt::WindowFlags kFullViewBorder =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kCompactViewBorder =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// "MS Sans Serif", 8 point at 96 dpi, or the family that stands in for it here. Qt searches the
// whole font database for a font whose family is missing, and again for each new copy of it, so
// one font is kept for every window. The stand-in is looked up at the designed size: the face
// that Qt loads to find it is then the one that draws the controls.
const QFont& designedFont() {
    static const QFont font = [] {
        QFont missing("MS Sans Serif");
        missing.setPixelSize(11);
        QFont designed(QFontInfo(missing).family());
        designed.setPixelSize(11);
        return designed;
    }();
    return font;
}

}  // namespace

TForm1::TForm1(fm::Panel& panel, QWidget* parent)
    : QScrollArea(parent), panel_(panel), canvas_(new QWidget) {
    setWindowTitle("Form1");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setFont(designedFont());
    // The controls take it from their creation on, not only once the canvas moves into the
    // window: the indicator is sized before that, and would load the toolkit's font for nothing.
    canvas_->setFont(font());
    canvas_->setFixedSize(kCanvasSize);
    // The button-face colour through the palette: a Button background role would also turn
    // the labels' text to the button-text colour.
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    buildControls();
    // Into the scroll area only once its controls are on it: each control added later would go
    // through the area's event handling.
    setWidget(canvas_);
    buildMenu();
    buildKeys();
    move(kDesignedFrame.topLeft());
    resize(kDesignedFrame.size());
    Button1->setFocus();

    // A window that another client destroyed is closed, as the user's close would close it.
    new fm::WindowLoss(*this, [this] { close(); });

    panel_.addListener(*this);
    dispatch([this] { FormCreate(); });
}

TForm1::~TForm1() {
    panel_.removeListener(*this);
}

template <typename Button>
Button* TForm1::addButton(const char* name, const char* caption, int left, int width,
                          Handler handler) {
    auto* button = new Button(caption, canvas_);
    button->setObjectName(name);
    button->setGeometry(left, kButtonTop, width, kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, handler] { dispatchHandler(handler); });
    button->installEventFilter(this);
    return button;
}

void TForm1::buildControls() {
    Button2 = addButton<fm::LatchButton>("Button2", "1", 0 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button2Click);
    Button3 = addButton<fm::LatchButton>("Button3", "2", 1 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button3Click);
    Button4 = addButton<fm::LatchButton>("Button4", "3", 2 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button4Click);
    Button5 = addButton<fm::LatchButton>("Button5", "4", 3 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button5Click);
    Button6 = addButton<fm::LatchButton>("Button6", "5", 4 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button6Click);
    Button7 = addButton<fm::LatchButton>("Button7", "6", 5 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button7Click);
    Button8 = addButton<fm::LatchButton>("Button8", "7", 6 * kPresetPitch, kPresetWidth,
                                         &TForm1::Button8Click);
    Button10 = addButton<fm::LatchButton>("Button10", "8", 7 * kPresetPitch, kPresetWidth,
                                          &TForm1::Button10Click);
    Button11 = addButton<fm::LatchButton>("Button11", "9", 8 * kPresetPitch, kPresetWidth,
                                          &TForm1::Button11Click);
    Button9 = addButton<QPushButton>("Button9", "M", 216, 41, &TForm1::Button9Click);
    Button1 = addButton<fm::LatchButton>("Button1", "OFF/ON", 256, 57, &TForm1::Button1Click);
    QPalette menuText = Button1->palette();
    menuText.setColor(QPalette::ButtonText,
                      QApplication::palette("QMenu").color(QPalette::WindowText));
    Button1->setPalette(menuText);
    for (int slot = 1; slot <= fm::kPresetCount; ++slot) {
        presetButton(slot)->setAccessibleName(QStringLiteral("Preset %1").arg(slot));
    }
    Button9->setAccessibleName("M");
    // Its description is the state; what it does is the tooltip's.
    Button9->setToolTip("Memory: while it is on, the preset buttons store the station shown");
    Button1->setAccessibleName("OFF/ON");
    describeRadio();
    describeMemory();
    showWhatPlays();

    Label1 = new QLabel(canvas_);
    Label1->setObjectName("Label1");
    Label1->move(8, 32);
    showIndicator();
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    TrackBar1 = new fm::TrackBar(
        [this](int position) { return fm::frequencyText(panel_.stations().scale.at(position)); },
        canvas_);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setAccessibleName("Tuning position");
    TrackBar1->setAccessibleDescription(fm::tuningDescription(panel_.stations().scale));
    TrackBar1->setGeometry(0, 48, 521, 33);
    TrackBar1->setRange(fm::kSliderMin, fm::kSliderMax);
    showStation();
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    connect(TrackBar1, &fm::TrackBar::changed, this,
            [this] { dispatch([this] { TrackBar1Change(); }); });

    // The marks of a calibrated scale stand over the handle's centre at their frequencies.
    const auto handleCentre = [this](double position) {
        return TrackBar1->x() + TrackBar1->handleCentre(position) - kScalePlace.x();
    };
    Label3 = new QLabel(fm::scaleText(panel_.stations().scale, handleCentre, kScaleWidth, font()),
                        canvas_);
    Label3->setObjectName("Label3");
    showScale(fm::scaleLook(Label3->text(), kScaleWidth, font()));
    // Searched for and kept after the first frame, which the search would hold up.
    Label3->installEventFilter(this);

    // "OFF/ON" comes first, so the space bar right after start toggles the radio.
    QWidget* const tabOrder[] = {Button1, TrackBar1, Button2, Button3, Button4,  Button5,
                                 Button6, Button7,   Button8, Button9, Button10, Button11};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}

void TForm1::buildMenu() {
    // The designed captions are Lithuanian: what an item does is told in English, where the mouse
    // rests on it and to a screen reader.
    Stotys1 = addMenuItem("Stotys", "Stations: a heading, which does nothing");
    Max1 = addMenuItem("Max");
    Min1 = addMenuItem("Min");
    Ant1 = addMenuItem("Ant", "On top: keeps the window above all others");
    Ant1->setCheckable(true);
    Durys1 = addMenuItem("Durys", "Door: switches the radio off and quits");
    wire(Max1, &TForm1::Max1Click);
    wire(Min1, &TForm1::Min1Click);
    wire(Ant1, &TForm1::Ant1Click);
    wire(Durys1, &TForm1::Durys1Click);
}

QAction* TForm1::addMenuItem(const char* caption, const char* whatItDoes) {
    auto* item = new QAction(caption, this);
    item->setToolTip(whatItDoes);
    return item;
}

QMenu& TForm1::popupMenu() {
    // Made at its first opening: the first frame has no use for it. Its items live from the
    // start, for the window's state shows in them.
    if (!PopupMenu1) {
        PopupMenu1 = new QMenu(this);
        PopupMenu1->setObjectName("PopupMenu1");
        PopupMenu1->addActions({Stotys1, Max1, Min1, Ant1, Durys1});
        PopupMenu1->setToolTipsVisible(true);
        fm::describeMenuItemsByTheirTooltips();
    }
    return *PopupMenu1;
}

void TForm1::buildKeys() {
    // Qt matches the keypad's digits to these as well.
    for (int slot = 1; slot <= fm::kPresetCount; ++slot) {
        const auto digit = static_cast<Qt::Key>(Qt::Key_0 + slot);
        pressOnKeys(presetButton(slot), {QKeySequence(digit)});
    }
    // Only while "M" is enabled: a click on a disabled button does nothing.
    pressOnKeys(Button9, {QKeySequence(Qt::Key_M)});
    // The context-menu key of keyboards without a Menu key, as on most laptops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &TForm1::openMenuAtFocus);
}

void TForm1::openMenuAtFocus() {
    // The event that the Menu key makes: a keyboard's context-menu request to the focused
    // control at its input spot, which the control passes on to the window.
    QWidget* control = focusWidget() ? focusWidget() : this;
    const QPoint spot = control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, spot, control->mapToGlobal(spot));
    QCoreApplication::sendEvent(control, &request);
}

void TForm1::pressOnKeys(QPushButton* button, const QList<QKeySequence>& keys) {
    // Shortcuts of the window reach it wherever the focus is; the slider has no use for these
    // keys, so it keeps its own.
    auto* shortcut = new QShortcut(this);
    shortcut->setKeys(keys);
    // One press a key stroke, as a mouse click: holding a key must not save the presets over
    // and over.
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
}

fm::LatchButton* TForm1::presetButton(int slot) const {
    fm::LatchButton* const buttons[] = {Button2, Button3, Button4,  Button5, Button6,
                                        Button7, Button8, Button10, Button11};
    return buttons[slot - 1];
}

void TForm1::wire(QAction* item, Handler handler) {
    connect(item, &QAction::triggered, this, [this, handler] { dispatchHandler(handler); });
}

void TForm1::dispatchHandler(Handler handler) {
    dispatch([this, handler] { (this->*handler)(); });
}

void TForm1::dispatch(const std::function<void()>& action) {
    fm::runReportingErrors(action);
}

void TForm1::FormCreate() {
    panel_.startUp();
}

void TForm1::FormClose() {
    panel_.switchOff();
}

void TForm1::TrackBar1Change() {
    panel_.followSlider(TrackBar1->value());
}

void TForm1::Button1Click() {
    panel_.toggleRadio();
}

void TForm1::Button9Click() {
    panel_.pressMemory();
}

void TForm1::presetClick(int slot) {
    panel_.pressPreset(slot);
}

void TForm1::bringToFront(const QString& activationToken) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    // A message that waits for an answer stays in front of the window it blocks, and takes the
    // focus.
    if (QApplication::activeModalWidget()) {
        activateWindow();
    }
    if (!fm::bringMessageToFront(activationToken)) {
        fm::activateWithToken(*this, activationToken);
    }
}

void TForm1::Max1Click() {
    panel_.showFullView();
}

void TForm1::Min1Click() {
    panel_.showCompactView();
}

void TForm1::Ant1Click() {
    panel_.toggleStaysOnTop();
}

void TForm1::Durys1Click() {
    panel_.switchOff();
    // Out through the event loop, so that the port is released and Qt shuts down as usual; the
    // window is not closed on this way out, so FormClose does not run.
    QCoreApplication::exit(fm::kExitSuccess);
}

void TForm1::closeEvent(QCloseEvent* event) {
    dispatch([this] { FormClose(); });
    event->accept();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    popupMenu().popup(event->globalPos());
}

void TForm1::moveEvent(QMoveEvent* event) {
    QScrollArea::moveEvent(event);
    fitFrameToDesign();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitFrameToDesign();
}

bool TForm1::viewIsFixed() const {
    return panel_.view() != fm::View::Designed;
}

// A fixed view shows what it cuts to and no more: the keys and the wheel that would scroll the
// resizable window do nothing in it, and the focus moves without scrolling.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (viewIsFixed()) {
        event->ignore();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void TForm1::wheelEvent(QWheelEvent* event) {
    if (viewIsFixed()) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

bool TForm1::focusNextPrevChild(bool next) {
    return viewIsFixed() ? QWidget::focusNextPrevChild(next)
                         : QScrollArea::focusNextPrevChild(next);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::Paint) {
        Label3->removeEventFilter(this);
        // Queued, so that the frame is finished and shown first.
        QMetaObject::invokeMethod(
            this, [this] { showScale(fm::searchedScaleLook(Label3->text(), kScaleWidth, font())); },
            Qt::QueuedConnection);
    }
    // Return and Enter press the focused button as the space bar does, once a stroke.
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat()) {
                button->click();
            }
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void TForm1::showScale(const fm::ScaleLook& look) {
    Label3->setFont(look.font);
    Label3->setGeometry(QRect(kScalePlace, look.size));
}

void TForm1::fitFrameToDesign() {
    // The designed size is the outer one, but the window manager's frame is known only once it
    // has framed the window; without a window manager there is no frame to allow for.
    const QSize frame = frameGeometry().size() - size();
    if (placed_ || !isVisible() || frame.isNull()) {
        return;
    }
    placed_ = true;
    resize(kDesignedFrame.size() - frame);
}

void TForm1::panelChanged(fm::PanelChange change) {
    switch (change) {
        case fm::PanelChange::Station:
            showStation();
            showWhatPlays();
            break;
        case fm::PanelChange::Memory:
            showIndicator();
            describeMemory();
            break;
        case fm::PanelChange::View:
            showView();
            break;
        case fm::PanelChange::Radio:
            describeRadio();
            showWhatPlays();
            break;
        case fm::PanelChange::Presets:
            describePresets();
            showWhatPlays();
            break;
        case fm::PanelChange::Sleep:
            showStation();
            break;
        case fm::PanelChange::Ended:
            break;
    }
}

void TForm1::showStation() {
    // The slider reports only the user's actions; the Panel has already followed this move.
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setValue(panel_.position());
    TrackBar1->setToolTip(fm::withSleepNote(panel_, fm::frequencyText(panel_.frequency())));
}

void TForm1::showIndicator() {
    Label1->setText(QString::fromStdString(panel_.indicatorCaption()));
    Label1->adjustSize();
    Label1->setVisible(panel_.indicatorShown());
}

// What a screen reader says of a control changes with the state, never its caption.
void TForm1::describeRadio() {
    Button1->setAccessibleDescription(panel_.radioOn() ? "The radio is on" : "The radio is off");
}

void TForm1::describeMemory() {
    Button9->setAccessibleDescription(panel_.memoryMode() ? "Memory mode is on"
                                                          : "Memory mode is off");
    describePresets();
}

void TForm1::describePresets() {
    const bool storing = panel_.memoryMode();
    for (int slot = 1; slot <= fm::kPresetCount; ++slot) {
        const QString station = fm::presetText(panel_, slot);
        presetButton(slot)->setToolTip(station);
        presetButton(slot)->setAccessibleDescription(
            storing
                ? QStringLiteral("Stores the station shown as preset %1 in place of %2")
                      .arg(slot)
                      .arg(station)
                : QStringLiteral("Recalls the station of preset %1, %2").arg(slot).arg(station));
    }
}

// As a car radio shows it: "OFF/ON" stays down while the radio plays, and so does the button of
// the preset shown.
void TForm1::showWhatPlays() {
    Button1->setLatched(panel_.radioOff() == 0);
    for (int slot = 1; slot <= fm::kPresetCount; ++slot) {
        presetButton(slot)->setLatched(slot == panel_.presetShown());
    }
}

void TForm1::showView() {
    Button9->setEnabled(panel_.memoryButtonEnabled());
    // The compact view cuts the slider off: out of sight, it leaves the focus chain, so the
    // arrow keys cannot retune the radio unseen.
    TrackBar1->setVisible(panel_.view() != fm::View::Compact);
    if (panel_.view() != viewShown()) {
        if (panel_.view() == fm::View::Full) {
            setFixedView(kFullViewBorder, kFullViewClient);
        } else {
            setFixedView(kCompactViewBorder, kCompactViewClient);
        }
    }
    Max1->setEnabled(panel_.maxEnabled());
    Min1->setEnabled(panel_.minEnabled());
    if (panel_.staysOnTop() != windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setStaysOnTop(panel_.staysOnTop());
    }
    Ant1->setChecked(panel_.staysOnTop());
}

fm::View TForm1::viewShown() const {
    const Qt::WindowFlags border = windowFlags() & ~Qt::WindowStaysOnTopHint;
    if (border == kFullViewBorder) {
        return fm::View::Full;
    }
    return border == kCompactViewBorder ? fm::View::Compact : fm::View::Designed;
}

void TForm1::setFixedView(Qt::WindowFlags border, QSize clientSize) {
    changeFlags(border | (windowFlags() & Qt::WindowStaysOnTopHint));
    setWindowState(Qt::WindowNoState);
    setFixedSize(clientSize);
    // Fixed views cut off what lies outside them, as the designed window never scrolled there.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TForm1::setStaysOnTop(bool onTop) {
    changeFlags(onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                      : windowFlags() & ~Qt::WindowStaysOnTopHint);
    // A Wayland compositor keeps only its own panels above the others. "Ant" still shows the
    // style chosen; the user hears once why the panel may yet be covered.
    if (onTop && !toldNoStayOnTop_ && QGuiApplication::platformName().startsWith("wayland")) {
        toldNoStayOnTop_ = true;
        fm::writeStandardError(
            "the Wayland compositor gives ordinary windows no stay-on-top: other windows may "
            "cover the panel while \"Ant\" is checked");
    }
}

void TForm1::changeFlags(Qt::WindowFlags flags) {
    // QWidget::setWindowFlags() hides the window and shows it anew, and window managers take a
    // window shown anew for a new one: they place it again and forget that it stays on top. The
    // native window takes the new flags where it stands instead; the widget only learns them.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
}

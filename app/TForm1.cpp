#include "TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ErrorBox.h"
#include "PresetFile.h"
#include "TrackBar.h"

namespace {

// The window as designed, in pixels at 96 dpi.
constexpr QRect kDesignedFrame(249, 139, 537, 132);
constexpr QSize kCanvasSize(521, 94);
constexpr QSize kFullViewClient(533, 100);
constexpr QSize kCompactViewClient(314, 25);
constexpr int kScaleWidth = 502;
constexpr int kButtonTop = 0;
constexpr int kButtonHeight = 25;
constexpr int kPresetWidth = 25;
// Preset buttons stand on a 24-pixel pitch, so neighbours overlap by a pixel.
constexpr int kPresetPitch = 24;

constexpr char kScale[] =
    "    99 MHz   100 MHz  101 MHz  102 MHz   103 MHz  104 MHz   105 MHz  106 MHz  107 MHz   "
    "108 MHz";

constexpr Qt::WindowFlags kFullViewBorder =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kCompactViewBorder =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// "MS Sans Serif", 8 point at 96 dpi, or the family that stands in for it here. Qt searches the
// whole font database for a font whose family is missing, and again for each new copy of it, so
// one font is kept for every window.
const QFont& designedFont() {
    static const QFont font = [] {
        QFont designed(QFontInfo(QFont("MS Sans Serif")).family());
        designed.setPixelSize(11);
        return designed;
    }();
    return font;
}

// The scale's font and size. Its blanks place each frequency under its stretch of the slider in
// the designed font; a wider stand-in font is condensed to the designed width to keep them there.
// Fonts widen unevenly as they stretch, so the first guess is narrowed until it fits. Measuring
// the text costs as much as building the rest of the window and depends on the fonts alone, so
// it is done once.
struct ScaleLook {
    QFont font;
    QSize size;
};

const ScaleLook& scaleLook(const QFont& designed) {
    static const ScaleLook look = [&] {
        QFont font = designed;
        const auto widthAt = [&](int stretch) {
            font.setStretch(stretch);
            return QFontMetrics(font).horizontalAdvance(kScale);
        };
        constexpr int kNarrowest = 50;
        int stretch = std::clamp(100 * kScaleWidth / widthAt(100), kNarrowest, 100);
        while (stretch > kNarrowest && widthAt(stretch) > kScaleWidth) {
            --stretch;
        }
        QLabel measure(kScale);
        measure.setFont(font);
        return ScaleLook{font, measure.sizeHint()};
    }();
    return look;
}

}  // namespace

TForm1::TForm1(fm::Port& port, QWidget* parent)
    : QScrollArea(parent), tuner(port), canvas_(new QWidget) {
    setWindowTitle("Form1");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setFont(designedFont());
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
    move(kDesignedFrame.topLeft());
    resize(kDesignedFrame.size());
    Button1->setFocus();

    dispatch(&TForm1::FormCreate);
}

QPushButton* TForm1::addButton(const char* name, const char* caption, int left, int width,
                               Handler handler) {
    auto* button = new QPushButton(caption, canvas_);
    button->setObjectName(name);
    button->setGeometry(left, kButtonTop, width, kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, handler] { dispatch(handler); });
    return button;
}

void TForm1::buildControls() {
    Button2 = addButton("Button2", "1", 0 * kPresetPitch, kPresetWidth, &TForm1::Button2Click);
    Button3 = addButton("Button3", "2", 1 * kPresetPitch, kPresetWidth, &TForm1::Button3Click);
    Button4 = addButton("Button4", "3", 2 * kPresetPitch, kPresetWidth, &TForm1::Button4Click);
    Button5 = addButton("Button5", "4", 3 * kPresetPitch, kPresetWidth, &TForm1::Button5Click);
    Button6 = addButton("Button6", "5", 4 * kPresetPitch, kPresetWidth, &TForm1::Button6Click);
    Button7 = addButton("Button7", "6", 5 * kPresetPitch, kPresetWidth, &TForm1::Button7Click);
    Button8 = addButton("Button8", "7", 6 * kPresetPitch, kPresetWidth, &TForm1::Button8Click);
    Button10 = addButton("Button10", "8", 7 * kPresetPitch, kPresetWidth, &TForm1::Button10Click);
    Button11 = addButton("Button11", "9", 8 * kPresetPitch, kPresetWidth, &TForm1::Button11Click);
    Button9 = addButton("Button9", "M", 216, 41, &TForm1::Button9Click);
    Button1 = addButton("Button1", "OFF/ON", 256, 57, &TForm1::Button1Click);
    QPalette menuText = Button1->palette();
    menuText.setColor(QPalette::ButtonText,
                      QApplication::palette("QMenu").color(QPalette::WindowText));
    Button1->setPalette(menuText);

    Label1 = new QLabel(canvas_);
    Label1->setObjectName("Label1");
    Label1->move(8, 32);
    setIndicatorCaption("Label1");
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    TrackBar1 = new fm::TrackBar(canvas_);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setGeometry(0, 48, 521, 33);
    TrackBar1->setRange(fm::kSliderMin, fm::kSliderMax);
    TrackBar1->setValue(fm::kSliderMin);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    connect(TrackBar1, &fm::TrackBar::changed, this,
            [this] { dispatch(&TForm1::TrackBar1Change); });

    Label3 = new QLabel(kScale, canvas_);
    Label3->setObjectName("Label3");
    const ScaleLook& scale = scaleLook(font());
    Label3->setFont(scale.font);
    Label3->setGeometry(QRect(QPoint(8, 80), scale.size));

    // "OFF/ON" comes first, so the space bar right after start toggles the radio.
    QWidget* const tabOrder[] = {Button1, TrackBar1, Button2, Button3, Button4,  Button5,
                                 Button6, Button7,   Button8, Button9, Button10, Button11};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}

void TForm1::buildMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Stotys1 = PopupMenu1->addAction("Stotys");
    Max1 = PopupMenu1->addAction("Max");
    Min1 = PopupMenu1->addAction("Min");
    Ant1 = PopupMenu1->addAction("Ant");
    Ant1->setCheckable(true);
    Durys1 = PopupMenu1->addAction("Durys");
    wire(Max1, &TForm1::Max1Click);
    wire(Min1, &TForm1::Min1Click);
    wire(Ant1, &TForm1::Ant1Click);
    wire(Durys1, &TForm1::Durys1Click);
}

void TForm1::wire(QAction* item, Handler handler) {
    connect(item, &QAction::triggered, this, [this, handler] { dispatch(handler); });
}

void TForm1::dispatch(Handler handler) {
    // A handler run from inside another (the slider moved by a preset recall) is part of it:
    // its error ends the outer handler too and is shown once.
    if (dispatching_) {
        (this->*handler)();
        return;
    }
    std::optional<QString> failure;
    {
        const QScopedValueRollback nested(dispatching_, true);
        try {
            (this->*handler)();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    if (failure) {
        fm::showError(*failure);
    }
}

void TForm1::FormCreate() {
    tuner.switchOn();
    TrackBar1->setValue(tuner.tuneTo(tuner.latchedStation()));
    memory.memoryMode = false;
    Label1->hide();
    // The window opens in its designed layout, which already is the full one.
    Max1->setEnabled(false);
    skaityt();
    tuner.readOnOffState();
}

void TForm1::FormClose() {
    tuner.switchOff();
}

void TForm1::TrackBar1Change() {
    tuner.followSlider(TrackBar1->value());
}

void TForm1::Button1Click() {
    tuner.toggleRadio();
}

void TForm1::Button9Click() {
    setIndicatorCaption("Atminitis");
    // The label, not memoryMode, decides: the two part when start-up failed before hiding it.
    if (!Label1->isHidden()) {
        memory.memoryMode = false;
        Label1->hide();
        saugot();
    } else {
        Label1->show();
        memory.memoryMode = true;
    }
}

void TForm1::presetClick(int slot) {
    if (const auto station = memory.press(slot, tuner.tuneValue)) {
        TrackBar1->setValue(tuner.tuneTo(*station));
    }
    saugot();
}

void TForm1::Max1Click() {
    Button9->setEnabled(true);
    setFixedView(kFullViewBorder, kFullViewClient);
    Max1->setEnabled(false);
    Min1->setEnabled(true);
}

void TForm1::Min1Click() {
    Button9->setEnabled(false);
    setFixedView(kCompactViewBorder, kCompactViewClient);
    Max1->setEnabled(true);
    Min1->setEnabled(false);
}

void TForm1::Ant1Click() {
    const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    setStaysOnTop(onTop);
    Ant1->setChecked(onTop);
}

void TForm1::Durys1Click() {
    tuner.switchOff();
    std::exit(EXIT_SUCCESS);
}

void TForm1::skaityt() {
    fm::loadPresets(fm::kPresetFileName, memory.presets);
}

void TForm1::saugot() {
    fm::savePresets(fm::kPresetFileName, memory.presets);
}

void TForm1::closeEvent(QCloseEvent* event) {
    dispatch(&TForm1::FormClose);
    event->accept();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu1->popup(event->globalPos());
}

void TForm1::moveEvent(QMoveEvent* event) {
    QScrollArea::moveEvent(event);
    fitFrameToDesign();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitFrameToDesign();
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

void TForm1::setIndicatorCaption(const QString& caption) {
    Label1->setText(caption);
    Label1->adjustSize();
}

void TForm1::setFixedView(Qt::WindowFlags border, QSize clientSize) {
    const QPoint corner = pos();
    const Qt::WindowFlags onTop = windowFlags() & Qt::WindowStaysOnTopHint;
    setWindowFlags(border | onTop);
    setWindowState(Qt::WindowNoState);
    setFixedSize(clientSize);
    // Fixed views cut off what lies outside them, as the designed window never scrolled there.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reshowAt(corner);
}

void TForm1::setStaysOnTop(bool onTop) {
    const QPoint corner = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    reshowAt(corner);
}

void TForm1::reshowAt(QPoint corner) {
    // Qt hides a window whose flags change.
    move(corner);
    show();
}

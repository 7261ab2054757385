#include "app/window/TrackBar.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace fm {

namespace {

// The slider as a screen reader meets it: a slider whose value is the position, read out as the
// slider describes it.
class TrackBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TrackBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? bar()->valueText() : QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant& value) override { bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    TrackBar* bar() const { return static_cast<TrackBar*>(widget()); }
};

QAccessibleInterface* accessibleTrackBar(const QString&, QObject* object) {
    auto* bar = qobject_cast<TrackBar*>(object);
    return bar ? new TrackBarAccessible(bar) : nullptr;
}

}  // namespace

TrackBar::TrackBar(std::function<QString(int position)> describeValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), describeValue_(std::move(describeValue)) {
    [[maybe_unused]] static const bool factoryInstalled =
        (QAccessible::installFactory(accessibleTrackBar), true);
    connect(this, &QSlider::valueChanged, this, &TrackBar::changed);
    connect(this, &QSlider::actionTriggered, this, &TrackBar::reportUnmovedAction);
    connect(this, &QSlider::sliderReleased, this, &TrackBar::changed);
}

QString TrackBar::valueText() const {
    return describeValue_(value());
}

double TrackBar::handleCentre(double position) const {
    const double below = std::floor(position);
    const double centre = handleCentreAt(static_cast<int>(below));
    return centre + (handleCentreAt(static_cast<int>(below) + 1) - centre) * (position - below);
}

double TrackBar::handleCentreAt(int position) const {
    // As the style places it: by how far the position lies along the range, and by the handle.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = position;
    option.sliderValue = position;
    return QRectF(
               style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this))
        .center()
        .x();
}

void TrackBar::reportUnmovedAction() {
    // An action that moves the thumb reaches valueChanged right after this; one that cannot
    // (an arrow key at the end of the range) would otherwise go unreported.
    if (sliderPosition() == value()) {
        emit changed();
    }
}

}  // namespace fm

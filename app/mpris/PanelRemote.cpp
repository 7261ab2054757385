#include "app/mpris/PanelRemote.h"

#include <chrono>
#include <utility>

#include "app/mpris/MprisCalls.h"
#include "panel/Panel.h"
#include "panel/PanelStatus.h"

namespace fm {

namespace {

// The longest activation token, in bytes of UTF-8, that a Wayland request carries: libwayland
// ends the connection to the compositor, and the panel with it, at a request longer than its
// buffer of 4096 bytes. The activation request's header, surface and string length take 16 of
// them, and the token's closing zero one.
constexpr qsizetype kLongestToken = 4096 - 16 - 1;

}  // namespace

PanelRemote::PanelRemote(Panel& panel, MprisCalls& calls,
                         std::function<void(const QString&)> activate, QObject* parent)
    : QDBusAbstractAdaptor(parent), panel_(panel), calls_(calls), activate_(std::move(activate)) {}

void PanelRemote::act(const std::function<void()>& action) {
    calls_.queueAnswering(MprisCalls::Kind::Acts, action);
}

void PanelRemote::On() {
    act([this] { panel_.switchRadio(true); });
}

void PanelRemote::Off() {
    act([this] { panel_.switchRadio(false); });
}

void PanelRemote::Toggle() {
    act([this] { panel_.toggleRadio(); });
}

void PanelRemote::Preset(int slot) {
    if (slot < 1 || slot > kPresetCount) {
        calls_.refuseArguments("The presets are 1 to 9");
        return;
    }
    act([this, slot] { panel_.recallPreset(slot); });
}

void PanelRemote::Tune(int position) {
    if (position < kSliderMin || position > kSliderMax) {
        calls_.refuseArguments("The slider's positions are 1 to 255");
        return;
    }
    act([this, position] { panel_.followSlider(position); });
}

void PanelRemote::OffAfter(int seconds) {
    if (seconds < 0 || seconds > Panel::kLongestSleep.count()) {
        calls_.refuseArguments(QStringLiteral("The sleep timer takes 0 to %1 seconds")
                                   .arg(Panel::kLongestSleep.count()));
        return;
    }
    act([this, seconds] {
        panel_.setSleepTimer(seconds == 0 ? std::nullopt
                                          : std::optional(std::chrono::steady_clock::now() +
                                                          std::chrono::seconds(seconds)));
    });
}

QString PanelRemote::Status() {
    calls_.answerNow(MprisCalls::Kind::Reads,
                     [this] { return QString::fromStdString(statusOf(panel_)); });
    return {};
}

void PanelRemote::Activate(const QString& token) {
    // A UTF-8 byte or more for each UTF-16 unit: the long are refused before they are converted.
    if (token.size() > kLongestToken || token.toUtf8().size() > kLongestToken) {
        calls_.refuseArguments("The activation token is longer than a Wayland request carries");
        return;
    }
    calls_.runNow(MprisCalls::Kind::ReachesMessage, [this, token] { activate_(token); });
}

}  // namespace fm

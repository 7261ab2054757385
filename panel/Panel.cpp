#include "panel/Panel.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "port/OnOff.h"
#include "posix/ReplacementFile.h"

namespace fm {

namespace {

constexpr char kMemoryCaption[] = "Atminitis";

// Every caller knows the nine buttons: another slot is a fault of the program, not of the
// user's world.
void checkSlot(int slot) {
    if (slot < 1 || slot > kPresetCount) {
        throw std::logic_error("no preset slot " + std::to_string(slot));
    }
}

}  // namespace

// Tells the listeners of a change when the step that makes it ends, failed or not: what the
// step changed before it failed stands, and the listeners must show it.
class Panel::Announcement final {
public:
    Announcement(Panel& panel, PanelChange change) : panel_(panel), change_(change) {}
    ~Announcement() { panel_.announce(change_); }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

private:
    Panel& panel_;
    PanelChange change_;
};

Panel::Panel(Port& port, std::string presetFile, Stations stations)
    : tuner_(port), presetFile_(std::move(presetFile)), stations_(std::move(stations)) {}

void Panel::addListener(PanelListener& listener) {
    listeners_.push_back(&listener);
}

void Panel::removeListener(PanelListener& listener) {
    std::erase(listeners_, &listener);
}

void Panel::announce(PanelChange change) {
    // A copy: a listener may stop listening while it is told.
    for (PanelListener* listener : std::vector(listeners_)) {
        listener->panelChanged(change);
    }
}

void Panel::tell(const std::string& notice) {
    for (PanelListener* listener : std::vector(listeners_)) {
        listener->panelNotice(notice);
    }
}

void Panel::startUp() {
    if (ended()) {
        return;
    }
    tuner_.switchOn();
    // The station latched in the data register keeps playing, restored as a recall would.
    tuneTo(tuner_.latchedStation());
    {
        const Announcement memory(*this, PanelChange::Memory);
        memory_.memoryMode = false;
        indicatorShown_ = false;
    }
    {
        // The window opens in its designed layout, which already is the full one.
        const Announcement view(*this, PanelChange::View);
        maxEnabled_ = false;
    }
    fm::removeStaleSaves(presetFile_);
    skaityt();
    const Announcement radio(*this, PanelChange::Radio);
    tuner_.readOnOffState();
}

void Panel::takeOver() {
    if (ended()) {
        return;
    }
    presetsKnown_ = false;
    const std::int32_t latched = tuner_.latchedStation();
    {
        const Announcement shown(*this, PanelChange::Station);
        tuner_.tuneValue = latched;
        position_ = std::clamp(sliderPositionFor(latched), kSliderMin, kSliderMax);
    }
    {
        const Announcement radio(*this, PanelChange::Radio);
        tuner_.readOnOffState();
    }
}

void Panel::tuneTo(std::int32_t station) {
    const Announcement shown(*this, PanelChange::Station);
    // As the slider does with any position assigned to it: clamped into its range, and followed
    // only when it moves.
    const int position = std::clamp(tuner_.tuneTo(station), kSliderMin, kSliderMax);
    if (position != position_) {
        moveSlider(position);
    }
}

void Panel::followSlider(int position) {
    if (ended()) {
        return;
    }
    const Announcement station(*this, PanelChange::Station);
    // Before the move, which stands also when its write fails.
    if (stationAt(position) != tuner_.tuneValue) {
        lastShownPreset_ = 0;
    }
    moveSlider(position);
}

void Panel::moveSlider(int position) {
    position_ = position;
    tuner_.followSlider(position);
}

void Panel::toggleRadio() {
    if (ended()) {
        return;
    }
    const Announcement radio(*this, PanelChange::Radio);
    tuner_.toggleRadio();
}

void Panel::switchRadio(bool on) {
    if (radioOn() != on) {
        toggleRadio();
    }
}

int Panel::presetAfter(int step) const {
    int from = presetShown() != 0 ? presetShown() : lastPressedPreset_;
    if (from == 0) {
        from = step > 0 ? kPresetCount : 1;
    }
    return ((from - 1 + step) % kPresetCount + kPresetCount) % kPresetCount + 1;
}

void Panel::pressPreset(int slot) {
    checkSlot(slot);
    if (ended()) {
        return;
    }
    {
        const Announcement presets(*this, PanelChange::Presets);
        const auto station = memory_.press(slot, tuner_.tuneValue);
        lastPressedPreset_ = slot;
        lastShownPreset_ = slot;
        if (station) {
            tuneTo(*station);
        }
    }
    saugot();
}

void Panel::recallPreset(int slot) {
    const auto station = presetStation(slot);
    if (ended()) {
        return;
    }
    const Announcement presets(*this, PanelChange::Presets);
    lastPressedPreset_ = slot;
    lastShownPreset_ = slot;
    tuneTo(station);
}

void Panel::setSleepTimer(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (ended()) {
        return;
    }
    const Announcement sleep(*this, PanelChange::Sleep);
    sleepDeadline_ = deadline;
}

void Panel::sleepTimerRanOut() {
    if (ended() || !sleepDeadline_) {
        return;
    }
    {
        const Announcement sleep(*this, PanelChange::Sleep);
        sleepDeadline_.reset();
    }
    switchRadio(false);
}

int Panel::presetShown() const {
    return lastShownPreset_ != 0 ? lastShownPreset_ : presetHolding(tuner_.tuneValue);
}

int Panel::presetHolding(std::int32_t station) const {
    const auto& presets = memory_.presets;
    const auto found = std::find(presets.begin(), presets.end(), station);
    return presetsKnown_ && found != presets.end() ? int(found - presets.begin()) + 1 : 0;
}

std::int32_t Panel::presetStation(int slot) const {
    checkSlot(slot);
    return memory_.presets[static_cast<std::size_t>(slot - 1)];
}

double Panel::presetFrequency(int slot) const {
    const auto station = presetStation(slot);
    return stations_.scale.at(std::clamp(sliderPositionFor(station), kSliderMin, kSliderMax));
}

void Panel::pressMemory() {
    if (ended()) {
        return;
    }
    {
        const Announcement memory(*this, PanelChange::Memory);
        indicatorCaption_ = kMemoryCaption;
        // The indicator, not memoryMode, decides: the two part when start-up failed before it
        // hid the indicator.
        const bool entering = !indicatorShown_;
        memory_.memoryMode = entering;
        indicatorShown_ = entering;
        if (entering) {
            return;
        }
    }
    saugot();
}

void Panel::showFullView() {
    setView(View::Full, true);
}

void Panel::showCompactView() {
    setView(View::Compact, false);
}

void Panel::setView(View view, bool memoryButtonEnabled) {
    if (ended()) {
        return;
    }
    const Announcement change(*this, PanelChange::View);
    view_ = view;
    memoryButtonEnabled_ = memoryButtonEnabled;
    // Each view offers the other.
    maxEnabled_ = view != View::Full;
    minEnabled_ = view != View::Compact;
}

void Panel::toggleStaysOnTop() {
    if (ended()) {
        return;
    }
    const Announcement change(*this, PanelChange::View);
    staysOnTop_ = !staysOnTop_;
}

void Panel::switchOff() {
    if (!ended()) {
        writeSwitchOff();
        announce(PanelChange::Ended);
    }
}

void Panel::end() {
    const Announcement ended(*this, PanelChange::Ended);
    const bool tried = switchOffTried_;
    endAsked_ = true;
    if (!tried) {
        writeSwitchOff();
    }
}

void Panel::writeSwitchOff() {
    switchOffTried_ = true;
    // Cleared only once the write has returned: a failure throws past it.
    radioLeftOn_ = true;
    tuner_.switchOff();
    radioLeftOn_ = false;
}

bool Panel::controlLineOn() const {
    return (tuner_.controlHeld() & kControlOff) == 0;
}

void Panel::skaityt() {
    if (ended()) {
        return;
    }
    // A line that fails to convert leaves those before it loaded.
    const Announcement presets(*this, PanelChange::Presets);
    fm::loadPresets(presetFile_, memory_.presets);
    fileMayHoldOtherStations_ = false;
    presetsKnown_ = true;
}

void Panel::saugot() {
    if (ended()) {
        return;
    }
    if (fileMayHoldOtherStations_) {
        keepOldFile();
    }
    fm::savePresets(presetFile_, memory_.presets);
}

void Panel::keepOldFile() {
    // A file that already holds what the save writes loses nothing by it, and a copy an earlier
    // run kept, which may hold the stations, must not give way to it.
    auto kept = presetFile_;
    kept += "~";
    if (!fm::holdsExactly(presetFile_, presetFileText(memory_.presets)) &&
        fm::keepCopy(presetFile_, kept)) {
        // A notice, no failure: the boxes the user sees stay those of the load and of this save.
        tell(presetFile_ + " could not be read at start-up; its old content is kept in " + kept);
    }
    fileMayHoldOtherStations_ = false;
}

}  // namespace fm

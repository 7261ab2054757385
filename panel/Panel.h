#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panel/Stations.h"
#include "panel/Tuner.h"
#include "presets/PresetFile.h"
#include "presets/StationMemory.h"

namespace fm {

class Port;

// What a change touched; the listener reads the new state from the panel.
enum class PanelChange {
    Station,  // tuneValue and the slider position
    Radio,    // radioOff
    Memory,   // memoryMode and the indicator
    Presets,  // a slot of the preset table
    View,     // the view, stay-on-top and which of "M", "Max" and "Min" are enabled
    Ended,    // the radio is off for good: the panel takes no action any more
    Sleep,    // the sleep timer was set, cancelled, or ran out
};

class PanelListener {
public:
    // Called as soon as the change is made, also when the action goes on to fail.
    virtual void panelChanged(PanelChange change) = 0;
    // Something the user should know that is no failure: the action went on as asked.
    virtual void panelNotice([[maybe_unused]] const std::string& text) {}

protected:
    ~PanelListener() = default;
};

// The window's layouts: as designed (resizable), full and compact (both fixed).
enum class View { Designed, Full, Compact };

// The state of one front panel and every action on it. Each action runs to its first failure,
// which it throws, and keeps what it changed before that. Once the panel has ended, every action
// does nothing, so that the switch-off stays the last access of the port whatever was queued
// behind it.
class Panel final {
public:
    explicit Panel(Port& port, std::string presetFile = kPresetFileName, Stations stations = {});
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    void addListener(PanelListener& listener);
    void removeListener(PanelListener& listener);

    // The sequence that runs when the window is created.
    void startUp();
    // Takes the board as it stands, writing nothing: for actions on the port where no window
    // runs.
    void takeOver();
    // The user acted on the slider, which stands at `position` now, moved or not.
    void followSlider(int position);
    // "OFF/ON".
    void toggleRadio();
    // "OFF/ON" where the radio is not `on` already.
    void switchRadio(bool on);
    // Preset button `slot`, 1 to 9: recall, or store in memory mode; then the save.
    void pressPreset(int slot);
    // Recalls preset `slot` as a click outside memory mode does, in memory mode too, and stores
    // nothing: what a remote control asks. Saves nothing either, for the table is unchanged.
    void recallPreset(int slot);
    // "M".
    void pressMemory();
    // "Max" and "Min".
    void showFullView();
    void showCompactView();
    // "Ant".
    void toggleStaysOnTop();
    // "Durys" and the window's close: the radio goes off, and the panel has ended. A switch-off
    // that fails leaves the panel running, as the action failed.
    void switchOff();
    // The end that nobody can refuse (a signal, the session's end, a remote Quit): the panel has
    // ended from now on, and the radio goes off unless a switch-off has been tried already, so
    // that it goes off once.
    void end();
    // The longest sleep timer that the panel is asked for, from the command line or the bus: a
    // week.
    static constexpr std::chrono::seconds kLongestSleep{7 * 24 * 3600};
    // The sleep timer: the radio is to go off at `deadline`; nothing cancels it.
    void setSleepTimer(std::optional<std::chrono::steady_clock::time_point> deadline);
    // The sleep timer ran out: the radio goes off if it is on, never on.
    void sleepTimerRanOut();
    const std::optional<std::chrono::steady_clock::time_point>& sleepDeadline() const {
        return sleepDeadline_;
    }
    // Whether the panel has ended: an end was asked, or a switch-off succeeded.
    bool ended() const { return endAsked_ || (switchOffTried_ && !radioLeftOn_); }
    // Whether the last switch-off failed, leaving the radio on.
    bool radioLeftOn() const { return radioLeftOn_; }
    // Whether the radio plays as the user is told: radioOff says on, and the panel has not
    // ended, for the end switches the board off without touching radioOff.
    bool radioOn() const { return radioOff() == 0 && !ended(); }

    // Loads the preset file into the table.
    void skaityt();
    // Saves the table to the preset file. The first save keeps the file's old content beside
    // it, as "<file>~", unless the table was loaded whole from it: the user's stations must not
    // go for a table that never held them.
    void saugot();

    std::int32_t tuneValue() const { return tuner_.tuneValue; }
    std::int32_t radioOff() const { return tuner_.radioOff; }
    const PresetTable& presets() const { return memory_.presets; }
    bool memoryMode() const { return memory_.memoryMode; }
    int position() const { return position_; }
    bool indicatorShown() const { return indicatorShown_; }
    const std::string& indicatorCaption() const { return indicatorCaption_; }
    View view() const { return view_; }
    bool staysOnTop() const { return staysOnTop_; }
    bool memoryButtonEnabled() const { return memoryButtonEnabled_; }
    bool maxEnabled() const { return maxEnabled_; }
    bool minEnabled() const { return minEnabled_; }
    // The preset button pressed last, 1 to 9, or 0 before the first press.
    int lastPressedPreset() const { return lastPressedPreset_; }
    // The preset `step` buttons on (or back, for a negative step) from the one shown, or, where
    // none is, from the one pressed last, wrapping around; where neither is, one step on is
    // preset 1 and one back preset 9.
    int presetAfter(int step) const;
    // The preset whose station is shown: the one recalled or stored last, while the station has
    // not moved since; else the lowest-numbered one that holds the station; 0 where none does.
    int presetShown() const;
    // The lowest-numbered preset that holds `station`, 0 where none does or the presets are not
    // known.
    int presetHolding(std::int32_t station) const;
    // What the data and control registers hold: the last bytes written there, or, where none
    // was, those read when the panel started. A write that failed changed neither.
    std::uint8_t stationOnPort() const { return tuner_.dataHeld(); }
    // Whether the control register's byte leaves the off bit clear. Unlike radioOn, this is the
    // port's byte, not radioOff, which takes the board's read-back: a board that reads the off
    // bit back after the switch-on has still been told to play.
    bool controlLineOn() const;

    const Stations& stations() const { return stations_; }
    // The frequency of the station shown, in MHz, read off the scale at the slider.
    double frequency() const { return stations_.scale.at(position_); }
    // The frequency of the station stored in preset `slot`, where a recall puts the slider.
    double presetFrequency(int slot) const;

private:
    class Announcement;

    // The station stored in preset `slot`, 1 to 9.
    std::int32_t presetStation(int slot) const;
    void tuneTo(std::int32_t station);
    void moveSlider(int position);
    void setView(View view, bool memoryButtonEnabled);
    void writeSwitchOff();
    void keepOldFile();
    void announce(PanelChange change);
    void tell(const std::string& notice);

    Tuner tuner_;
    StationMemory memory_;
    std::string presetFile_;
    int position_ = kSliderMin;
    // The indicator is visible as designed until start-up hides it.
    bool indicatorShown_ = true;
    std::string indicatorCaption_ = "Label1";
    View view_ = View::Designed;
    bool staysOnTop_ = false;
    bool memoryButtonEnabled_ = true;
    bool maxEnabled_ = true;
    bool minEnabled_ = true;
    bool fileMayHoldOtherStations_ = true;
    bool switchOffTried_ = false;
    bool endAsked_ = false;
    bool radioLeftOn_ = false;
    int lastPressedPreset_ = 0;
    // The preset recalled or stored last, until the station moves; 0 from then on.
    int lastShownPreset_ = 0;
    // The table is the presets of this panel, loaded or not, as designed; one that takes the
    // board over for a command knows no presets until it has read them.
    bool presetsKnown_ = true;
    std::optional<std::chrono::steady_clock::time_point> sleepDeadline_;
    Stations stations_;
    std::vector<PanelListener*> listeners_;
};

}  // namespace fm

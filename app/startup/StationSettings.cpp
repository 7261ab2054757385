/*
 * Builds the panel's Stations from the settings file. lookUpStations() reads the file once and
 * passes its text to stationsFrom(), which takes the scale before the names, so a file with faults
 * in both is reported for its scale. The first value that cannot be taken ends the reading with a
 * PortSettingError, and no partial result is returned.
 */
#include "app/startup/StationSettings.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "app/startup/SettingsFile.h"
#include "port/PortSelection.h"
#include "port/PortSettingError.h"

namespace fm {

namespace {

constexpr char kScaleGroup[] = "Scale";
constexpr char kStationsGroup[] = "Stations";

// A frequency as the file gives it: MHz with a decimal point in every locale.
std::optional<double> megahertz(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // Parsing stops at the first character that does not fit, so "98.7 MHz" stops at the space and
    // fails the comparison with `end`. "inf" and "nan" do parse, which is why isfinite() is asked
    // as well.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double scaleEnd(std::string_view text, const char* key, double otherwise, const std::string& file) {
    const auto value = settingValue(text, kScaleGroup, key, file);
    if (!value) {
        return otherwise;
    }
    const auto mhz = megahertz(*value);
    if (!mhz) {
        throw PortSettingError(std::string(kScaleGroup) + "/" + key + " in " + file +
                               " is no frequency: MHz with a decimal point, such as 98.7");
    }
    return *mhz;
}

FrequencyScale scaleFrom(std::string_view text, const std::string& file) {
    const FrequencyScale defaults;
    const FrequencyScale scale{scaleEnd(text, "first", defaults.first, file),
                               scaleEnd(text, "last", defaults.last, file)};
    // An end that the file leaves out takes part with its default, so one given alone can fail
    // here too. Equal ends are refused.
    if (!(scale.first < scale.last)) {
        throw PortSettingError("Scale/first in " + file + " must lie below Scale/last");
    }
    return scale;
}

// The preset a key of [Stations] names, 1 to 9, or 0.
int presetNamed(const std::string& key) {
    // "7" gives 7, while "0" and "10" give 0. The size is tested first, so key[0] is read only
    // from a one-character key.
    return key.size() == 1 && key[0] >= '1' && key[0] < '1' + kPresetCount ? key[0] - '0' : 0;
}

StationNames namesFrom(std::string_view text, const std::string& file) {
    StationNames names;
    // Going through the keys that are written, not through the presets, lets a mistyped key be
    // reported.
    for (const std::string& key : settingKeys(text, kStationsGroup, file)) {
        const int slot = presetNamed(key);
        if (slot == 0) {
            throw PortSettingError(std::string(kStationsGroup) + "/" + key + " in " + file +
                                   " names no preset: the keys are 1 to 9");
        }
        names.names[static_cast<std::size_t>(slot - 1)] =
            settingValue(text, kStationsGroup, key, file).value_or("");
    }
    return names;
}

}  // namespace

Stations stationsFrom(std::string_view text, const std::string& file) {
    return {scaleFrom(text, file), namesFrom(text, file)};
}

Stations lookUpStations() {
    const std::string path = settingsFilePath().string();
    const auto text = readSettingsFile(path);
    return text ? stationsFrom(*text, path) : Stations{};
}

}  // namespace fm

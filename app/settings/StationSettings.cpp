#include "app/settings/StationSettings.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "port/PortSettingError.h"

namespace fm {

namespace {

constexpr char kScaleGroup[] = "Scale";
constexpr char kStationsGroup[] = "Stations";

// A frequency as the file gives it: MHz with a decimal point in every locale.
std::optional<double> megahertz(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The FM broadcast bands, the OIRT band's 65.8 MHz up to the 108 MHz where the others end,
// with room around them for a board that is off: an end beyond is a typing error, or no
// frequency at all.
constexpr double kLowestEnd = 60;
constexpr double kHighestEnd = 120;
// A narrower scale is a typing error: the board tunes over a stretch of band, not one station.
constexpr double kNarrowestScale = 1;
// The ends are decimals read into binary: 63.1 and 64.1 lie a hair less than 1 MHz apart.
constexpr double kRounding = 1e-9;

[[noreturn]] void refuseEnd(const Settings& settings, const char* key, const std::string& why) {
    throw PortSettingError(std::string(kScaleGroup) + "/" + key + " in " + settings.file() + " " +
                           why);
}

double scaleEnd(const Settings& settings, const char* key, double otherwise) {
    const std::string noFrequency = "is no frequency: MHz with a decimal point, such as 98.7";
    // "98,7" unquoted is a list of two.
    const auto value = settings.value(kScaleGroup, key, noFrequency);
    if (!value) {
        return otherwise;
    }
    const auto mhz = megahertz(*value);
    if (!mhz) {
        refuseEnd(settings, key, noFrequency);
    }
    if (*mhz < kLowestEnd || *mhz > kHighestEnd) {
        refuseEnd(settings, key,
                  "lies outside the FM bands: the scale's ends lie from 60 to 120 MHz");
    }
    return *mhz;
}

FrequencyScale scaleFrom(const Settings& settings) {
    const FrequencyScale defaults;
    const FrequencyScale scale{scaleEnd(settings, "first", defaults.first),
                               scaleEnd(settings, "last", defaults.last)};
    if (!(scale.first < scale.last)) {
        refuseEnd(settings, "first", "must lie below Scale/last");
    }
    if (scale.last - scale.first < kNarrowestScale - kRounding) {
        refuseEnd(settings, "first", "must lie at least 1 MHz below Scale/last");
    }
    return scale;
}

// The preset a key of [Stations] names, 1 to 9, or 0.
int presetNamed(const std::string& key) {
    return key.size() == 1 && key[0] >= '1' && key[0] < '1' + kPresetCount ? key[0] - '0' : 0;
}

StationNames namesFrom(const Settings& settings) {
    StationNames names;
    for (const std::string& key : settings.keys(kStationsGroup)) {
        const int slot = presetNamed(key);
        if (slot == 0) {
            throw PortSettingError(std::string(kStationsGroup) + "/" + key + " in " +
                                   settings.file() + " names no preset: the keys are 1 to 9");
        }
        names.names[static_cast<std::size_t>(slot - 1)] =
            settings.value(kStationsGroup, key).value_or("");
    }
    return names;
}

}  // namespace

Stations stationsFrom(const Settings& settings) {
    return {scaleFrom(settings), namesFrom(settings)};
}

}  // namespace fm

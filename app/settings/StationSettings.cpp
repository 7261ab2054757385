#include "app/settings/StationSettings.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "panel/Tuner.h"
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

[[noreturn]] void refusePoint(const Settings& settings, const std::string& key,
                              const std::string& why) {
    throw PortSettingError(std::string(kScaleGroup) + "/" + key + " in " + settings.file() + " " +
                           why);
}

constexpr char kFirstKey[] = "first";
constexpr char kLastKey[] = "last";

bool namesAnEnd(const std::string& key) {
    return key == kFirstKey || key == kLastKey;
}

// The slider position that a key of [Scale] names: first and last its ends, else the position
// as plain decimal digits, 1 to 255; 0 where it names none.
int positionNamed(const std::string& key) {
    if (namesAnEnd(key)) {
        return key == kFirstKey ? kSliderMin : kSliderMax;
    }
    int position = 0;
    const char* end = key.data() + key.size();
    const auto [stop, error] = std::from_chars(key.data(), end, position);
    const bool plain = !key.empty() && key[0] != '0' && key[0] != '-';
    return plain && error == std::errc() && stop == end && position >= kSliderMin &&
                   position <= kSliderMax
               ? position
               : 0;
}

bool inTheBands(double mhz) {
    return mhz >= kLowestEnd && mhz <= kHighestEnd;
}

// A key of [Scale] and the point it gives.
struct NamedPoint {
    std::string key;
    ScalePoint point;
};

double frequencyAt(const Settings& settings, const std::string& key) {
    const std::string noFrequency = "is no frequency: MHz with a decimal point, such as 98.7";
    // "98,7" unquoted is a list of two.
    const auto mhz = megahertz(settings.value(kScaleGroup, key, noFrequency).value_or(""));
    if (!mhz) {
        refusePoint(settings, key, noFrequency);
    }
    if (!inTheBands(*mhz)) {
        refusePoint(settings, key,
                    std::string("lies outside the FM bands: the scale's ") +
                        (namesAnEnd(key) ? "ends" : "points") + " lie from 60 to 120 MHz");
    }
    return *mhz;
}

// The points that [Scale] gives, by position, each key once: a key written twice is its last
// line's, as for any setting.
std::vector<NamedPoint> pointsGiven(const Settings& settings) {
    std::vector<NamedPoint> points;
    std::set<std::string, std::less<>> seen;
    for (const std::string& key : settings.keys(kScaleGroup)) {
        if (!seen.insert(key).second) {
            continue;
        }
        const int position = positionNamed(key);
        if (position == 0) {
            refusePoint(settings, key,
                        "names no slider position: the keys are first, last and 1 to 255");
        }
        points.push_back({key, {position, frequencyAt(settings, key)}});
    }
    std::stable_sort(points.begin(), points.end(), [](const auto& one, const auto& other) {
        return one.point.position < other.point.position;
    });
    return points;
}

// A file that gives fewer than two points keeps the designed ends where it gives none, as it
// did when it could move only the ends.
void keepDesignedEnds(std::vector<NamedPoint>& points) {
    if (points.size() >= 2) {
        return;
    }
    const FrequencyScale designed;
    const auto free = [&](int position) {
        return points.empty() || points.front().point.position != position;
    };
    if (free(kSliderMin)) {
        points.insert(points.begin(), {kFirstKey, {kSliderMin, designed.first()}});
    }
    if (free(kSliderMax)) {
        points.push_back({kLastKey, {kSliderMax, designed.last()}});
    }
}

// One point at each position, and each at least 1 MHz below the next, as the ends must lie.
void refuseOutOfOrder(const Settings& settings, const std::vector<NamedPoint>& points) {
    for (std::size_t next = 1; next < points.size(); ++next) {
        const NamedPoint& below = points[next - 1];
        const NamedPoint& above = points[next];
        if (below.point.position == above.point.position) {
            refusePoint(settings, above.key,
                        "is a second point at position " + std::to_string(above.point.position) +
                            ", beside Scale/" + below.key);
        }
        if (!(below.point.mhz < above.point.mhz)) {
            refusePoint(settings, below.key, "must lie below Scale/" + above.key);
        }
        if (above.point.mhz - below.point.mhz < kNarrowestScale - kRounding) {
            refusePoint(settings, below.key, "must lie at least 1 MHz below Scale/" + above.key);
        }
    }
}

// The lines beyond the outermost points go on to the slider's ends, which lie in the bands too.
void refuseEndsBeyondTheBands(const Settings& settings, const std::vector<NamedPoint>& points,
                              const FrequencyScale& scale) {
    const auto refuse = [&](const NamedPoint& outermost, int end) {
        refusePoint(settings, outermost.key,
                    "carries the scale beyond the FM bands at position " + std::to_string(end) +
                        ": the scale's ends lie from 60 to 120 MHz");
    };
    if (!inTheBands(scale.first())) {
        refuse(points.front(), kSliderMin);
    }
    if (!inTheBands(scale.last())) {
        refuse(points.back(), kSliderMax);
    }
}

FrequencyScale scaleFrom(const Settings& settings) {
    std::vector<NamedPoint> points = pointsGiven(settings);
    keepDesignedEnds(points);
    refuseOutOfOrder(settings, points);
    std::vector<ScalePoint> curve;
    for (const NamedPoint& named : points) {
        curve.push_back(named.point);
    }
    const FrequencyScale scale(std::move(curve));
    refuseEndsBeyondTheBands(settings, points, scale);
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

#include "PresetFileInvariants.h"

#include "../FuzzSupport.h"
#include "IntegerText.h"
#include "PresetFile.h"

using fm::PresetTable;

namespace {

constexpr PresetTable kBeforeA{11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr PresetTable kBeforeB{-21, -22, -23, -24, -25, -26, -27, -28, -29};

// The error message, or "" when the load succeeded.
std::string load(const std::filesystem::path& file, PresetTable& presets) {
    try {
        fm::loadPresets(file, presets);
        return {};
    } catch (const fm::ConversionError& error) {
        return error.what();
    }
}

}  // namespace

namespace fm::fuzz {

void checkPresetFile(const std::string& bytes, const std::filesystem::path& folder) {
    const auto input = folder / "input.ctf";
    writeFile(input, bytes);

    // Two loads over different tables tell which slots the load set and which it kept.
    PresetTable a = kBeforeA;
    PresetTable b = kBeforeB;
    const std::string errorA = load(input, a);
    FM_REQUIRE(load(input, b) == errorA);

    if (errorA.empty()) {
        FM_REQUIRE(a == b);
        const auto saved = folder / "saved.ctf";
        savePresets(saved, a);
        FM_REQUIRE(readFile(saved) == presetFileText(a));
        PresetTable again = kBeforeB;
        FM_REQUIRE(load(saved, again).empty());
        FM_REQUIRE(again == a);
        return;
    }
    const std::string suffix = "' is not a valid integer value";
    FM_REQUIRE(errorA.front() == '\'');
    FM_REQUIRE(errorA.size() >= suffix.size() + 1 &&
               errorA.compare(errorA.size() - suffix.size(), suffix.size(), suffix) == 0);
    std::size_t kept = 0;
    while (kept < a.size() && a[a.size() - 1 - kept] == kBeforeA[a.size() - 1 - kept] &&
           b[b.size() - 1 - kept] == kBeforeB[b.size() - 1 - kept]) {
        ++kept;
    }
    FM_REQUIRE(kept >= 1);
    for (std::size_t slot = 0; slot + kept < a.size(); ++slot) {
        FM_REQUIRE(a[slot] == b[slot]);
    }
}

}  // namespace fm::fuzz

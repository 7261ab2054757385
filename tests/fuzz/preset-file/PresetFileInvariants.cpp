#include "tests/fuzz/preset-file/PresetFileInvariants.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "panel/Panel.h"
#include "port/simulated/SimulatedBoard.h"
#include "presets/IntegerText.h"
#include "presets/PresetFile.h"
#include "tests/fuzz/FuzzSupport.h"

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

// The copy of the file that a panel started on it keeps once a preset press has saved over it.
std::optional<std::string> keptAfterAPanelSaved(const std::filesystem::path& folder,
                                                const std::string& bytes) {
    const auto file = folder / "data.ctf";
    auto kept = file;
    kept += "~";
    std::filesystem::remove(kept);
    fm::fuzz::writeFile(file, bytes);
    fm::SimulatedBoard board;
    fm::Panel panel(board, file);
    // The panel says on standard error that it kept a copy; a fuzzing run would drown in it.
    const int savedStderr = ::dup(STDERR_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDERR_FILENO);
    try {
        panel.startUp();
    } catch (const fm::ConversionError&) {
    }
    panel.pressPreset(1);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(quiet);
    ::close(savedStderr);
    if (!std::filesystem::exists(kept)) {
        return std::nullopt;
    }
    return fm::fuzz::readFile(kept);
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
    FM_REQUIRE_EQUAL(load(input, b), errorA);

    // Stations that did not load are never lost: the save keeps the old bytes beside the file.
    // A file that loaded whole lives on in the table, and is saved as today, with no copy.
    const auto copy = keptAfterAPanelSaved(folder, bytes);
    FM_REQUIRE_EQUAL(copy, errorA.empty() ? std::nullopt : std::optional(bytes));

    if (errorA.empty()) {
        FM_REQUIRE_EQUAL(a, b);
        const auto saved = folder / "saved.ctf";
        savePresets(saved, a);
        FM_REQUIRE_EQUAL(readFile(saved), presetFileText(a));
        PresetTable again = kBeforeB;
        FM_REQUIRE_EQUAL(load(saved, again), std::string());
        FM_REQUIRE_EQUAL(again, a);
        return;
    }
    const std::string suffix = "' is not a valid integer value";
    FM_REQUIRE(errorA.front() == '\'', errorA);
    FM_REQUIRE(errorA.size() >= suffix.size() + 1 &&
                   errorA.compare(errorA.size() - suffix.size(), suffix.size(), suffix) == 0,
               errorA);
    std::size_t kept = 0;
    while (kept < a.size() && a[a.size() - 1 - kept] == kBeforeA[a.size() - 1 - kept] &&
           b[b.size() - 1 - kept] == kBeforeB[b.size() - 1 - kept]) {
        ++kept;
    }
    FM_REQUIRE(kept >= 1, errorA, a, b);
    for (std::size_t slot = 0; slot + kept < a.size(); ++slot) {
        FM_REQUIRE(a[slot] == b[slot], slot, a, b);
    }
}

}  // namespace fm::fuzz

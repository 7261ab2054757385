/*
 * Picks the text to show for a preset: a numbered fallback, the whole name, or a name cut between
 * two UTF-8 characters.
 */
#include "presets/StationNames.h"

namespace fm {

namespace {

bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
}

// Where the character numbered `count` (from 0) begins in UTF-8 `text`, or npos.
std::size_t characterAt(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes fail the first test, so `seen` counts characters: in "é1" character 1
        // begins at byte 2.
        if (startsCharacter(text[i]) && seen++ == count) {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string StationNames::of(int slot) const {
    const std::string& name = names.at(static_cast<std::size_t>(slot - 1));
    if (name.empty()) {
        return "Preset " + std::to_string(slot);
    }
    // Character number 64 exists only from 65 characters on, so a name of exactly 64 stays whole.
    if (characterAt(name, kLongestStationName) == std::string::npos) {
        return name;
    }
    return name.substr(0, characterAt(name, kLongestStationName - 1)) + "…";
}

}  // namespace fm

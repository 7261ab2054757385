#include "tests/fuzz/settings-file/SettingsFileInvariants.h"

#include <functional>
#include <optional>
#include <stdexcept>

#include "app/settings/SettingsFile.h"
#include "port/PortSettingError.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/settings-file/ReferenceIniSettings.h"

namespace {

constexpr const char* kGroups[] = {"General", "Scale", "Stations", "Panel"};
// The keys the program asks for: the port, the scale's ends, the presets' stations.
constexpr const char* kAskedKeys[] = {"port", "first", "last", "1", "2", "3",
                                      "4",    "5",     "6",    "7", "8", "9"};

// What a call gave: its value, or "refused: " and the message.
template <typename Call>
std::string answer(Call call) {
    try {
        const std::optional<std::string> value = call();
        return value ? "value '" + *value + "'" : "nothing";
    } catch (const fm::PortSettingError& error) {
        return std::string("refused: ") + error.what();
    }
}

template <typename Reader>
std::string answersOf(const std::string& bytes) {
    std::optional<Reader> reader;
    const std::string made = answer([&]() -> std::optional<std::string> {
        reader.emplace(bytes, "fm.conf");
        return std::nullopt;
    });
    if (!reader) {
        return made;
    }
    std::string answers;
    for (const char* group : kGroups) {
        answers += std::string("[") + group + "] keys:";
        for (const std::string& key : reader->keys(group)) {
            answers += " '" + key + "'";
        }
        answers += "\n";
        for (const char* key : kAskedKeys) {
            answers +=
                std::string(key) + ": " + answer([&] { return reader->value(group, key); }) + "\n";
        }
    }
    return answers;
}

}  // namespace

namespace fm::fuzz {

void checkSettingsFile(const std::string& bytes, const std::filesystem::path&) {
    FM_REQUIRE_EQUAL(answersOf<IniSettings>(bytes), answersOf<ReferenceIniSettings>(bytes));
}

}  // namespace fm::fuzz

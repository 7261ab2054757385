/*
 * Tries the option, the environment variable and the settings file in turn, opening the file only
 * when the first two are absent.
 */
#include "app/startup/PortSettingLookup.h"

#include <cstdlib>

#include "app/startup/SettingsFile.h"

namespace fm {

namespace {

constexpr char kVariable[] = "FM_PORT";
constexpr char kKey[] = "port";

PortSetting fromSettingsFile() {
    const std::string path = settingsFilePath().string();
    const auto text = readSettingsFile(path);
    const auto value = text ? settingValue(*text, kGeneralGroup, kKey, path) : std::nullopt;
    // A missing file or key gives an empty value too, still with the key and path as its source.
    return {value.value_or(""), kKey, path};
}

}  // namespace

PortSetting lookUpPortSetting(const std::optional<std::string>& option) {
    if (option) {
        return {*option, "--port", {}};
    }
    // The bytes as they are: a path need not be UTF-8.
    if (const char* variable = std::getenv(kVariable)) {
        return {variable, kVariable, {}};
    }
    return fromSettingsFile();
}

}  // namespace fm

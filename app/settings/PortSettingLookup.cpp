/*
 * Returns at the first source present, so later ones are not even checked: with --port given, a
 * settings port that is no text throws nothing.
 */
#include "app/settings/PortSettingLookup.h"

#include <cstdlib>

namespace fm {

namespace {

constexpr char kVariable[] = "FM_PORT";
constexpr char kKey[] = "port";

}  // namespace

PortSetting lookUpPortSetting(const std::optional<std::string>& option, const Settings& settings) {
    if (option) {
        return {*option, "--port", {}, choosePortAdvice};
    }
    // The bytes as they are: a path need not be UTF-8.
    if (const char* variable = std::getenv(kVariable)) {
        return {variable, kVariable, {}, choosePortAdvice};
    }
    // Only this source names a file; a missing key gives the same empty port as an empty value.
    return {settings.value(kGeneralGroup, kKey).value_or(""), kKey, settings.file(),
            choosePortAdvice};
}

std::string choosePortAdvice(const std::string& device) {
    return "fmpanel --port " + device + ", or " + kKey + "=" + device + " in " + settingsFilePath();
}

}  // namespace fm

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/SettingsFile.h"

namespace fm {

// The two steps that give the settings from their file: its bytes, then its groups and keys.
// A caller may put its own around them, as a test that counts them does.
struct SettingsSteps {
    std::function<std::optional<std::string>(const std::string& path)> read = readSettingsFile;
    std::function<IniSettings(std::string_view text, const std::string& path)> parse =
        [](std::string_view text, const std::string& path) { return IniSettings(text, path); };
};

// The settings file, read and parsed once when it is made: the port's lookup and the stations
// take every key from the one object, however many keys the file holds. Never written.
class Settings {
public:
    // The file at `path`; where there is none, settings without keys. Throws PortSettingError
    // naming the file where it cannot be read or is no settings file.
    explicit Settings(std::string path, const SettingsSteps& steps = {});

    // The path, as messages name the file.
    const std::string& file() const { return file_; }

    // As IniSettings::value() and keys() give them.
    std::optional<std::string> value(std::string_view group, std::string_view key,
                                     std::string_view listRefusal = kListRefusal) const;
    std::vector<std::string> keys(std::string_view group) const;

private:
    std::string file_;
    std::optional<IniSettings> parsed_;
};

// The user's settings file, which the panel only reads: $XDG_CONFIG_HOME/fm/fm.conf, or
// ~/.config/fm/fm.conf.
std::string settingsFilePath();

// The user's settings file, $XDG_CONFIG_HOME/fm/fm.conf.
Settings readUserSettings();

}  // namespace fm

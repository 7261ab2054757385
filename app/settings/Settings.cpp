/*
 * Reads and parses once in the constructor, then answers lookups from the parsed result, or as if
 * no key existed when there was no file.
 */
#include "app/settings/Settings.h"

#include "posix/PathText.h"
#include "posix/XdgFolder.h"

namespace fm {

Settings::Settings(std::string path, const SettingsSteps& steps) : file_(std::move(path)) {
    // The path has been moved from by now, so both steps must use file_.
    if (const auto text = steps.read(file_)) {
        parsed_.emplace(steps.parse(*text, file_));
    }
}

std::optional<std::string> Settings::value(std::string_view group, std::string_view key,
                                           std::string_view listRefusal) const {
    return parsed_ ? parsed_->value(group, key, listRefusal) : std::nullopt;
}

std::vector<std::string> Settings::keys(std::string_view group) const {
    return parsed_ ? parsed_->keys(group) : std::vector<std::string>();
}

std::string settingsFilePath() {
    return joinedPath(xdgFolder("XDG_CONFIG_HOME", ".config"), "fm/fm.conf");
}

// Each call reads the file anew.
Settings readUserSettings() {
    return Settings(settingsFilePath());
}

}  // namespace fm

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

// A settings file is a few lines; anything larger is no settings file of the panel's.
inline constexpr std::size_t kLargestSettingsFile = 1 << 20;

// The bytes of the settings file at `path`, or nothing when there is none. Opened without
// waiting, or taking a terminal for the panel's own: a FIFO, a device or a folder in its place
// would hang the start or feed it without end, and is refused. Throws PortSettingError naming
// the file when it is no regular file, is larger than kLargestSettingsFile or cannot be read.
std::optional<std::string> readSettingsFile(const std::string& path);

inline constexpr char kGeneralGroup[] = "General";

// The value of `key` in `group` of `text`, read as QSettings reads an INI file, or nothing when
// the key is not there: "key=value" lines, [General] or no group at all before the General
// group's, ';' comments, a value in double quotes holding what a plain one cannot, and its
// escapes. Throws PortSettingError naming `file` and the key (as "group/key" outside General)
// where QSettings would see no key=value lines, a list (an unquoted comma), a value cut at an
// unquoted ';', one of Qt's typed values (@Rect(…), @Invalid(), …), or anything but text:
// control characters or bytes that are no UTF-8.
std::optional<std::string> settingValue(std::string_view text, std::string_view group,
                                        std::string_view key, const std::string& file);

// The keys of `group` in `text` as they are written, in the order of the file. Throws
// PortSettingError naming `file` where QSettings would see no key=value lines.
std::vector<std::string> settingKeys(std::string_view text, std::string_view group,
                                     const std::string& file);

}  // namespace fm

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/SettingsFile.h"

namespace fm::fuzz {

// A settings file is a few lines; anything larger is no settings file of the panel's.
inline constexpr std::size_t kLargestSettingsFile = 1 << 20;

// The bytes of the settings file at `path`, or nothing when there is none. Opened without
// waiting, or taking a terminal for the panel's own: a FIFO, a device or a folder in its place
// would hang the start or feed it without end, and is refused. Throws PortSettingError naming
// the file when it is no regular file, is larger than kLargestSettingsFile or cannot be read.
std::optional<std::string> readSettingsFile(const std::string& path);

inline constexpr char kGeneralGroup[] = "General";

// What a value that is a list (an unquoted comma) is refused as, unless its key says better.
inline constexpr char kListRefusal[] = "is a list; put a value holding a comma in double quotes";

// A settings file's text as QSettings reads an INI file, cut into its groups and keys once:
// "key=value" lines, [General] or no group at all before the General group's, ';' comments, a
// value in double quotes holding what a plain one cannot, and its escapes.
class ReferenceIniSettings {
public:
    // Throws PortSettingError naming `file` where QSettings would see no key=value lines.
    ReferenceIniSettings(std::string_view text, std::string file);

    // The value of `key` (ASCII) in `group`, its last line's, or nothing when the key is not
    // there. Throws PortSettingError naming the file and the key (as "group/key" outside
    // General) where QSettings would see a list (refused as `listRefusal` says), a value cut at
    // an unquoted ';', one of Qt's typed values (@Rect(…), @Invalid(), …), or anything but
    // text: control characters or bytes that are no UTF-8.
    std::optional<std::string> value(std::string_view group, std::string_view key,
                                     std::string_view listRefusal = kListRefusal) const;

    // The keys of `group` as they are written, in the order of the file.
    std::vector<std::string> keys(std::string_view group) const;

private:
    struct Line {
        std::string key;
        std::string value;
        // An unquoted ';' cut the value short.
        bool cutAtComment = false;
    };
    struct Group {
        std::vector<Line> lines;
        // Each key as QSettings unescapes it, with its last line.
        std::map<std::string, std::size_t, std::less<>> last;
    };

    Group& groupHeaded(std::string_view header);
    const Group* groupNamed(std::string_view group) const;

    std::string file_;
    Group general_;
    // The other groups by their names as QSettings unescapes them.
    std::map<std::string, Group, std::less<>> others_;
};

}  // namespace fm::fuzz

#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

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

// What a value that is a list (an unquoted comma) is refused as, unless its key says better.
inline constexpr char kListRefusal[] = "is a list; put a value holding a comma in double quotes";

// A settings file's text as QSettings reads an INI file: "key=value" lines, [General] or no
// group at all before the General group's, ';' comments, a value in double quotes holding what
// a plain one cannot, and its escapes. QSettings takes the values; a scan of the lines keeps
// what it drops: the keys in the order of the file, as they are written, and a value cut short
// by a ';'.
class IniSettings {
public:
    // Throws PortSettingError naming `file` where QSettings sees no key=value lines.
    IniSettings(std::string_view text, std::string file);

    // The value of `key` (ASCII) in `group`, its last line's, or nothing when the key is not
    // there. Throws PortSettingError naming the file and the key (as "group/key" outside
    // General) where QSettings reads a list (refused as `listRefusal` says), or one of Qt's
    // typed values (@Rect(…), @Invalid(), …), where an unquoted ';' cut the line short, or
    // where the value is anything but text: control characters or bytes that are no UTF-8.
    std::optional<std::string> value(std::string_view group, std::string_view key,
                                     std::string_view listRefusal = kListRefusal) const;

    // The keys of `group` as they are written, in the order of the file.
    std::vector<std::string> keys(std::string_view group) const;

private:
    struct Line {
        // What QSettings puts before the name of each key of its group: "group/", or nothing.
        QString keyPrefix;
        std::string key;
        std::string value;
        // An unquoted ';' cut the value short.
        bool cutAtComment = false;
    };

    std::string file_;
    // Each key by the name QSettings gives it, "group/key" outside General.
    QHash<QString, QVariant> values_;
    std::vector<Line> lines_;
    // The line that gives each key its value.
    QHash<QString, std::size_t> lastLines_;
};

}  // namespace fm

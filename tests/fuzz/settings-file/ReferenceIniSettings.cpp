// Today's hand-made reader of the settings file, kept beside the new one only while the two are
// compared.
#include "tests/fuzz/settings-file/ReferenceIniSettings.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

#include "port/PortSettingError.h"

namespace fm::fuzz {

namespace {

constexpr auto npos = std::string_view::npos;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char upper = static_cast<char>(c & ~0x20);
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// One line of an INI file as QSettings cuts it.
struct IniLine {
    std::string_view text;
    // Where its first unquoted '=' is, or npos.
    std::size_t equals = npos;
    // An unquoted ';' ended it: the rest is a comment.
    bool cutAtComment = false;
};

// Cuts INI text into lines as QSettings does: a line ends at a line end or an unquoted ';', but
// not within double quotes or after a backslash; leading blanks and comment lines are skipped.
class IniLines {
public:
    explicit IniLines(std::string_view text) : text_(text) {}

    std::optional<IniLine> next() {
        std::size_t start = spacesSkipped(pos_);
        std::size_t i = start;
        bool inQuotes = false;
        IniLine line;
        while (i < text_.size()) {
            const char c = text_[i++];
            if (c == '=' && !inQuotes && line.equals == npos) {
                line.equals = i - 1 - start;
            } else if (isLineEnd(c) && !inQuotes) {
                --i;
                break;
            } else if (c == '\\') {
                i = afterEscaped(i);
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';' && i == start + 1) {
                while (i < text_.size() && !isLineEnd(text_[i])) {
                    ++i;
                }
                start = i = spacesSkipped(i);
            } else if (c == ';' && !inQuotes) {
                line.cutAtComment = true;
                --i;
                break;
            }
        }
        pos_ = i;
        if (i == start) {
            return std::nullopt;
        }
        line.text = text_.substr(start, i - start);
        return line;
    }

private:
    std::size_t spacesSkipped(std::size_t i) const {
        while (i < text_.size() && isSpace(text_[i])) {
            ++i;
        }
        return i;
    }

    // Past the character a backslash at `i` - 1 escapes; CR LF and LF CR count as one.
    std::size_t afterEscaped(std::size_t i) const {
        if (i >= text_.size()) {
            return i;
        }
        const char escaped = text_[i++];
        if (i < text_.size() && isLineEnd(escaped) && isLineEnd(text_[i]) && text_[i] != escaped) {
            ++i;
        }
        return i;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A key or group name as QSettings unescapes it: %XX and %UXXXX for a character, a backslash
// for '/'. A character beyond ASCII stands as one byte that no ASCII name holds.
std::string unescapedName(std::string_view key) {
    std::string unescaped;
    for (std::size_t i = 0; i < key.size();) {
        const std::size_t digits = i + 1 < key.size() && key[i + 1] == 'U' ? 4 : 2;
        const std::size_t first = i + 1 + (digits == 4 ? 1 : 0);
        unsigned unit = 0;
        bool escape = key[i] == '%' && first + digits <= key.size();
        for (std::size_t d = first; escape && d < first + digits; ++d) {
            escape = hexDigit(key[d]) >= 0;
            unit = unit * 16 + static_cast<unsigned>(std::max(hexDigit(key[d]), 0));
        }
        if (escape) {
            unescaped += unit < 0x80 ? static_cast<char>(unit) : '\x80';
            i = first + digits;
        } else {
            unescaped += key[i] == '\\' ? '/' : key[i];
            ++i;
        }
    }
    return unescaped;
}

// General in any case, as QSettings takes it; no escape spells it.
bool isGeneralGroup(std::string_view name) {
    constexpr std::string_view general = "general";
    return name.size() == general.size() &&
           std::equal(name.begin(), name.end(), general.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

struct Unescaped {
    std::string text;
    bool list = false;

    // In UTF-8; half of a UTF-16 pair, which no text holds, as well.
    void append(unsigned unit) {
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xc0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3f));
        } else {
            text += static_cast<char>(0xe0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3f));
            text += static_cast<char>(0x80 | (unit & 0x3f));
        }
    }
};

char simpleEscape(char c) {
    constexpr std::array<std::pair<char, char>, 11> escapes{{{'a', '\a'},
                                                             {'b', '\b'},
                                                             {'f', '\f'},
                                                             {'n', '\n'},
                                                             {'r', '\r'},
                                                             {'t', '\t'},
                                                             {'v', '\v'},
                                                             {'"', '"'},
                                                             {'?', '?'},
                                                             {'\'', '\''},
                                                             {'\\', '\\'}}};
    const auto* found = std::find_if(escapes.begin(), escapes.end(),
                                     [c](const auto& escape) { return escape.first == c; });
    return found == escapes.end() ? '\0' : found->second;
}

// The value as QSettings unescapes it: blanks around it dropped unless it is quoted, double
// quotes around what holds blanks, commas or ';', backslash escapes as in C, an unquoted comma
// making a list of it.
Unescaped unescapedValue(std::string_view raw) {
    Unescaped value;
    std::size_t i = 0;
    std::size_t chopLimit = 0;
    bool inQuotes = false;
    bool quoted = false;
    const auto skipBlanks = [&] {
        while (i < raw.size() && isBlank(raw[i])) {
            ++i;
        }
        chopLimit = value.text.size();
    };
    // Digits in `base` after an escape, as many as there are; true when they end the value,
    // where QSettings leaves the blanks before them.
    const auto numericEscape = [&](unsigned unit, int base) {
        const auto digit = [&](char c) {
            return base == 16 ? hexDigit(c) : c >= '0' && c < '8' ? c - '0' : -1;
        };
        for (; i < raw.size() && digit(raw[i]) >= 0; ++i) {
            unit = (unit * static_cast<unsigned>(base) + static_cast<unsigned>(digit(raw[i]))) &
                   0xffff;
        }
        value.append(unit);
        chopLimit = value.text.size();
        return i >= raw.size();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '\\') {
            if (i >= raw.size()) {
                return value;
            }
            const char escaped = raw[i++];
            if (const char simple = simpleEscape(escaped)) {
                value.text += simple;
            } else if (escaped == 'x' && i >= raw.size()) {
                return value;
            } else if (escaped == 'x' && hexDigit(raw[i]) >= 0) {
                if (numericEscape(0, 16)) {
                    return value;
                }
            } else if (escaped >= '0' && escaped <= '7') {
                if (numericEscape(static_cast<unsigned>(escaped - '0'), 8)) {
                    return value;
                }
            } else if (isLineEnd(escaped) && i < raw.size() && isLineEnd(raw[i]) &&
                       raw[i] != escaped) {
                ++i;
            }
            chopLimit = value.text.size();
        } else if (c == '"') {
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            value.list = true;
            return value;
        } else {
            value.text += c;
        }
    }
    while (!quoted && value.text.size() > chopLimit && isBlank(value.text.back())) {
        value.text.pop_back();
    }
    return value;
}

// Printable text in UTF-8: no control characters, C1 ones included, and no bytes that are no
// UTF-8, surrogates among them.
bool isText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

// The type QSettings makes of a value that starts with one of its markers, such as "@Rect";
// empty for a value it keeps as text.
std::string_view qtTypeOf(std::string_view value) {
    constexpr std::array<std::string_view, 7> typed{
        "@ByteArray(", "@String(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("};
    if (value == "@Invalid()") {
        return "@Invalid";
    }
    for (const auto marker : typed) {
        if (value.starts_with(marker) && value.ends_with(')')) {
            return marker.substr(0, marker.size() - 1);
        }
    }
    return {};
}

[[noreturn]] void refuseValue(std::string_view key, const std::string& file,
                              const std::string& why) {
    throw PortSettingError(std::string(key) + " in " + file + " " + why);
}

}  // namespace

ReferenceIniSettings::ReferenceIniSettings(std::string_view text, std::string file)
    : file_(std::move(file)) {
    if (text.starts_with("\xef\xbb\xbf")) {
        text.remove_prefix(3);
    }
    IniLines lines(text);
    Group* group = &general_;
    while (const auto line = lines.next()) {
        const bool header = line->text.starts_with('[');
        const std::size_t close = header ? line->text.find(']') : npos;
        if (header ? close == npos : line->equals == npos) {
            throw PortSettingError(file_ + " is no settings file of key=value lines");
        }
        if (header) {
            group = &groupHeaded(trimmed(line->text.substr(1, close - 1)));
            continue;
        }
        const std::string_view key = trimmed(line->text.substr(0, line->equals));
        group->last[unescapedName(key)] = group->lines.size();
        group->lines.push_back({std::string(key), std::string(line->text.substr(line->equals + 1)),
                                line->cutAtComment});
    }
}

ReferenceIniSettings::Group& ReferenceIniSettings::groupHeaded(std::string_view header) {
    return isGeneralGroup(header) ? general_ : others_[unescapedName(header)];
}

const ReferenceIniSettings::Group* ReferenceIniSettings::groupNamed(std::string_view group) const {
    if (group == kGeneralGroup) {
        return &general_;
    }
    const auto found = others_.find(group);
    return found == others_.end() ? nullptr : &found->second;
}

std::optional<std::string> ReferenceIniSettings::value(std::string_view group, std::string_view key,
                                                       std::string_view listRefusal) const {
    const Group* const lines = groupNamed(group);
    if (!lines) {
        return std::nullopt;
    }
    const auto last = lines->last.find(key);
    if (last == lines->last.end()) {
        return std::nullopt;
    }
    const Line& raw = lines->lines[last->second];
    const std::string named =
        group == kGeneralGroup ? std::string(key) : std::string(group) + "/" + std::string(key);
    const Unescaped value = unescapedValue(raw.value);
    if (value.list) {
        refuseValue(named, file_, std::string(listRefusal));
    }
    if (raw.cutAtComment) {
        refuseValue(named, file_,
                    "is cut short by a ';', which starts a comment; put a value holding a ';' "
                    "in double quotes");
    }
    if (const auto type = qtTypeOf(value.text); !type.empty()) {
        refuseValue(named, file_, "is a Qt " + std::string(type) + " value, not text");
    }
    if (!isText(value.text)) {
        refuseValue(named, file_, "holds control characters or bytes that are no UTF-8 text");
    }
    // "@@" stands for a value that starts with "@".
    return value.text.starts_with("@@") ? value.text.substr(1) : value.text;
}

std::vector<std::string> ReferenceIniSettings::keys(std::string_view group) const {
    std::vector<std::string> keys;
    if (const Group* const lines = groupNamed(group)) {
        for (const Line& line : lines->lines) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

}  // namespace fm::fuzz

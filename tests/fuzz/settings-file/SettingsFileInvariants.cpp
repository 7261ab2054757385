#include "tests/fuzz/settings-file/SettingsFileInvariants.h"

#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/settings/SettingsFile.h"
#include "port/PortSettingError.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr const char* kGroups[] = {"General", "Scale", "Stations", "Panel"};
// The keys the program asks for: the port, the scale's ends, the presets' stations.
constexpr const char* kAskedKeys[] = {"port", "first", "last", "1", "2", "3",
                                      "4",    "5",     "6",    "7", "8", "9"};

const std::string kFile = "fm.conf";
const std::string kNoKeyValueLines = kFile + " is no settings file of key=value lines";

// What the reader made of a key: its value, or the message it was refused with.
struct Answer {
    std::optional<std::string> value;
    std::string refusal;
};

Answer answerOf(const fm::IniSettings& settings, const char* group, const char* key) {
    try {
        return {settings.value(group, key), {}};
    } catch (const fm::PortSettingError& error) {
        return {std::nullopt, error.what()};
    }
}

// The file as QSettings reads it where nobody checked it first: from a file of a name of its
// own, as QSettings keeps what it read under the name. A byte order mark is no part of the
// text, which QSettings 6.4 would take for one.
std::unique_ptr<QSettings> readByQSettings(std::string bytes, const std::filesystem::path& folder) {
    static int files = 0;
    if (bytes.starts_with("\xef\xbb\xbf")) {
        bytes.erase(0, 3);
    }
    const auto path = folder / ("qsettings-" + std::to_string(++files) + ".conf");
    fm::fuzz::writeFile(path, bytes);
    auto settings =
        std::make_unique<QSettings>(QString::fromStdString(path.string()), QSettings::IniFormat);
    // QSettings reads a group's lines when its keys are first asked for.
    settings->allKeys();
    std::filesystem::remove(path);
    return settings;
}

bool isUtf8(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArray::fromStdString(bytes));
    return !utf8.hasError();
}

bool hasControlCharacters(const QString& text) {
    return !text.isValidUtf16() || std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

// A key of letters and digits alone, which QSettings takes as it is written.
bool isPlainName(const std::string& key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

QString settingsKey(const char* group, const std::string& key) {
    return (std::string_view(group) == fm::kGeneralGroup ? QString() : QString(group) + '/') +
           QString::fromStdString(key);
}

void checkAnswer(const Answer& answer, const QSettings& settings, const std::string& bytes,
                 const char* group, const char* key) {
    const QString name = settingsKey(group, key);
    const QVariant read = settings.value(name);
    if (answer.refusal.empty()) {
        FM_REQUIRE(answer.value.has_value() == settings.contains(name), group, key, answer.value);
        if (!answer.value) {
            return;
        }
        FM_REQUIRE(read.typeId() == QMetaType::QString, group, key, *answer.value);
        FM_REQUIRE_EQUAL(*answer.value, read.toString().toStdString());
        FM_REQUIRE(!hasControlCharacters(read.toString()), group, key, *answer.value);
        return;
    }
    const std::string named = std::string_view(group) == fm::kGeneralGroup
                                  ? std::string(key)
                                  : std::string(group) + "/" + key;
    const std::string prefix = named + " in " + kFile + " ";
    FM_REQUIRE(answer.refusal.starts_with(prefix), answer.refusal, named);
    const std::string why = answer.refusal.substr(prefix.size());
    const bool list =
        read.typeId() == QMetaType::QStringList || read.typeId() == QMetaType::QVariantList;
    FM_REQUIRE_EQUAL(why == fm::kListRefusal, list);
    if (list) {
        return;
    }
    if (why.starts_with("is cut short by a ';'")) {
        FM_REQUIRE_EQUAL(why, std::string("is cut short by a ';', which starts a comment; put a "
                                          "value holding a ';' in double quotes"));
        FM_REQUIRE(bytes.find(';') != std::string::npos, why);
        return;
    }
    if (read.typeId() != QMetaType::QString) {
        FM_REQUIRE(why.starts_with("is a Qt @") && why.ends_with(" value, not text"), why);
        return;
    }
    FM_REQUIRE_EQUAL(why, std::string("holds control characters or bytes that are no UTF-8 text"));
    FM_REQUIRE(hasControlCharacters(read.toString()) || !isUtf8(bytes), why);
}

// The keys listed for `group` that are plain names are QSettings' keys of the group, and where
// no key is written with an escape ('%' or '\\'), each of those is listed.
void checkKeys(const fm::IniSettings& reader, const QSettings& settings, const std::string& bytes,
               const char* group) {
    const std::vector<std::string> keys = reader.keys(group);
    for (const std::string& key : keys) {
        if (isPlainName(key)) {
            FM_REQUIRE(settings.contains(settingsKey(group, key)), group, key);
        }
    }
    if (bytes.find_first_of("%\\") != std::string::npos) {
        return;
    }
    for (const QString& name : settings.allKeys()) {
        const auto slash = name.lastIndexOf('/');
        const std::string key = name.sliced(slash + 1).toStdString();
        const bool inGroup = slash < 0 ? std::string_view(group) == fm::kGeneralGroup
                                       : name.first(slash) == QString(group);
        if (inGroup && isPlainName(key)) {
            FM_REQUIRE(std::find(keys.begin(), keys.end(), key) != keys.end(), group, key);
        }
    }
}

}  // namespace

namespace fm::fuzz {

void checkSettingsFile(const std::string& bytes, const std::filesystem::path& folder) {
    const auto settings = readByQSettings(bytes, folder);
    std::optional<IniSettings> reader;
    try {
        reader.emplace(bytes, kFile);
    } catch (const PortSettingError& error) {
        FM_REQUIRE_EQUAL(std::string(error.what()), kNoKeyValueLines);
    }
    FM_REQUIRE_EQUAL(reader.has_value(), settings->status() != QSettings::FormatError);
    if (!reader) {
        return;
    }
    for (const char* group : kGroups) {
        checkKeys(*reader, *settings, bytes, group);
        for (const char* key : kAskedKeys) {
            checkAnswer(answerOf(*reader, group, key), *settings, bytes, group, key);
        }
    }
}

}  // namespace fm::fuzz

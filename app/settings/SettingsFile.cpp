#include "app/settings/SettingsFile.h"

#include <QSettings>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "port/PortSettingError.h"
#include "posix/RegularFile.h"

namespace fm {

namespace {

constexpr auto npos = std::string_view::npos;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// What QSettings skips before a line: a vertical tab or a form feed starts one.
bool isBlankOrLineEnd(char c) {
    return c == ' ' || c == '\t' || isLineEnd(c);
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
        while (i < text_.size() && isBlankOrLineEnd(text_[i])) {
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

[[noreturn]] void cannotBeRead(const std::string& path, int error) {
    throw PortSettingError(path + " cannot be read", error);
}

// A sealed file in memory that holds `bytes`, for QSettings, which reads files alone: by the
// name this process has for it, it reads the bytes that were checked, and no file put in their
// place since.
FileDescriptor sealedFile(std::string_view bytes, const std::string& file) {
    FileDescriptor memory(::memfd_create("fm.conf", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory.isOpen()) {
        cannotBeRead(file, errno);
    }
    if (const int error = writeAll(memory.get(), bytes)) {
        cannotBeRead(file, error);
    }
    // QSettings keeps a file it has read under its name, and takes it again unread while its
    // size and time stay the same; the names /proc/self/fd/N come again as descriptors do, so
    // each file is given a time of its own.
    static std::atomic<std::time_t> files = 0;
    const timespec time{++files, 0};
    const std::array<timespec, 2> times{time, time};
    constexpr int kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (::futimens(memory.get(), times.data()) != 0 ||
        ::fcntl(memory.get(), F_ADD_SEALS, kSeals) != 0) {
        cannotBeRead(file, errno);
    }
    return memory;
}

// Keeps Qt's own messages off standard error while it lives: QSettings warns there of a
// @Variant(…) that it cannot decode, where the value's refusal says what is wrong on its one
// line. The settings are read before the program starts a thread.
class QtMessagesDropped {
public:
    QtMessagesDropped()
        : kept_(
              qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {
    }
    ~QtMessagesDropped() { qInstallMessageHandler(kept_); }
    QtMessagesDropped(const QtMessagesDropped&) = delete;
    QtMessagesDropped& operator=(const QtMessagesDropped&) = delete;

private:
    QtMessageHandler kept_;
};

// Every key that QSettings reads in `bytes`, with its value. Throws PortSettingError naming
// `file` where QSettings sees no key=value lines.
QHash<QString, QVariant> readByQSettings(std::string_view bytes, const std::string& file) {
    const FileDescriptor memory = sealedFile(bytes, file);
    const std::string name = "/proc/self/fd/" + std::to_string(memory.get());
    // Where /proc is not mounted, QSettings would read no file as a file without keys.
    if (::access(name.c_str(), R_OK) != 0) {
        cannotBeRead(file, errno);
    }
    const QtMessagesDropped quiet;
    const QSettings settings(QString::fromStdString(name), QSettings::IniFormat);
    QHash<QString, QVariant> values;
    for (const QString& key : settings.allKeys()) {
        // A line "=value" has a key of no name, which QSettings keeps but will not look up.
        if (!key.isEmpty()) {
            values.insert(key, settings.value(key));
        }
    }
    // QSettings reads a group's lines when its keys are first asked for.
    if (settings.status() == QSettings::FormatError) {
        throw PortSettingError(file + " is no settings file of key=value lines");
    }
    if (settings.status() != QSettings::NoError) {
        cannotBeRead(file, EIO);
    }
    return values;
}

QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// What QSettings puts before the name of each key of `group`: "group/", nothing in General.
QString keyPrefix(std::string_view group) {
    return group == kGeneralGroup ? QString() : fromUtf8(group) + '/';
}

QString settingsKey(std::string_view group, std::string_view key) {
    return keyPrefix(group) + fromUtf8(key);
}

// The file's lines, and the same lines in the few words QSettings needs to name their groups
// and keys: each header, with a key that numbers it, and each key with its line's number.
struct ScannedLines {
    struct Key {
        // The header it stands under, counted from 1; 0 before the first.
        std::size_t header = 0;
        std::string_view key;
        std::string_view value;
        bool cutAtComment = false;
    };
    std::vector<Key> keys;
    std::size_t headers = 0;
    std::string numberedHeaders;
    std::string numberedKeys;
};

ScannedLines scanned(std::string_view text) {
    ScannedLines scan;
    IniLines lines(text);
    while (const auto line = lines.next()) {
        if (line->text.starts_with('[')) {
            const std::string header = std::string(line->text) + "\n";
            scan.numberedHeaders += header + std::to_string(++scan.headers) + "=\n";
            scan.numberedKeys += header;
            continue;
        }
        const std::string_view key = line->text.substr(0, line->equals);
        scan.numberedKeys += std::string(key) + "=" + std::to_string(scan.keys.size()) + "\n";
        scan.keys.push_back(
            {scan.headers, trimmed(key), line->text.substr(line->equals + 1), line->cutAtComment});
    }
    return scan;
}

// The text after the byte order mark that some editors put first in UTF-8. QSettings takes
// the mark for the start of the first line: a first header after it is no header, a first key
// another key.
std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with("\xef\xbb\xbf") ? text.substr(3) : text;
}

// What QSettings puts before the keys under each header, from the first: a header of no
// name, "[]", makes it "/", where no key of the program is looked for.
std::vector<QString> keyPrefixesOfHeaders(const ScannedLines& scan, const std::string& file) {
    std::vector<QString> prefixes(scan.headers + 1);
    const QHash<QString, QVariant> numbered = readByQSettings(scan.numberedHeaders, file);
    for (auto key = numbered.keyBegin(); key != numbered.keyEnd(); ++key) {
        const qsizetype number = key->lastIndexOf('/') + 1;
        prefixes[key->sliced(number).toULongLong()] = key->first(number);
    }
    return prefixes;
}

// Printable text: no control characters, C1 ones included, and no half of a UTF-16 pair.
bool isText(const QString& text) {
    return text.isValidUtf16() && std::none_of(text.begin(), text.end(), [](QChar c) {
               return c.category() == QChar::Other_Control;
           });
}

bool isUtf8(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder decodes when its text is taken.
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError();
}

// The bytes of a value as its line gives them but for its double quotes and escapes, the bytes
// that QSettings decodes as UTF-8: it drops a character cut short, and puts U+FFFD for other
// bytes that are no UTF-8, which a text may hold as well.
std::string decodedBytes(std::string_view line) {
    std::string bytes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] != '"') {
            bytes += line[i];
        }
    }
    return bytes;
}

// The marker by which the settings file gives a value of this type, such as "@Rect". Qt reads
// what it cannot decode from a @Variant(…) or @DateTime(…) as an @Invalid(): its line, the
// value as the file gives it, tells which it was.
std::string undecodedMarker(std::string_view value) {
    for (const std::string_view marker : {"@Variant(", "@DateTime("}) {
        if (value.starts_with(marker)) {
            return std::string(marker.substr(0, marker.size() - 1));
        }
    }
    return "@Invalid";
}

std::string markerOf(const QVariant& value, std::string_view line) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            return undecodedMarker(trimmed(decodedBytes(line)));
        case QMetaType::QByteArray:
            return "@ByteArray";
        case QMetaType::QRect:
            return "@Rect";
        case QMetaType::QSize:
            return "@Size";
        case QMetaType::QPoint:
            return "@Point";
        case QMetaType::QDateTime:
            return "@DateTime";
        default:
            return "@Variant";
    }
}

bool isList(const QVariant& value) {
    return value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList;
}

[[noreturn]] void refuseValue(std::string_view key, const std::string& file,
                              const std::string& why) {
    throw PortSettingError(std::string(key) + " in " + file + " " + why);
}

}  // namespace

std::optional<std::string> readSettingsFile(const std::string& path) {
    RegularFile file(AT_FDCWD, path, O_RDONLY);
    if (file.failure() == RegularFile::Failure::Open &&
        (file.error() == ENOENT || file.error() == ENOTDIR)) {
        return std::nullopt;
    }
    auto bytes = file.readAtMost(kLargestSettingsFile);
    switch (file.failure()) {
        case RegularFile::Failure::None:
            return bytes;
        case RegularFile::Failure::NotRegular:
            throw PortSettingError(path + " is not a regular file");
        case RegularFile::Failure::TooLarge:
            throw PortSettingError(path + " is larger than 1 MiB, too large for a settings file");
        case RegularFile::Failure::Open:
        case RegularFile::Failure::Read:
            break;
    }
    cannotBeRead(path, file.error());
}

IniSettings::IniSettings(std::string_view text, std::string file)
    : file_(std::move(file)), values_(readByQSettings(withoutByteOrderMark(text), file_)) {
    const ScannedLines scan = scanned(withoutByteOrderMark(text));
    const std::vector<QString> prefixes = keyPrefixesOfHeaders(scan, file_);
    lines_.reserve(scan.keys.size());
    for (const auto& line : scan.keys) {
        lines_.push_back({prefixes[line.header], std::string(line.key), std::string(line.value),
                          line.cutAtComment});
    }
    const QHash<QString, QVariant> numbered = readByQSettings(scan.numberedKeys, file_);
    for (auto key = numbered.begin(); key != numbered.end(); ++key) {
        lastLines_.insert(key.key(), key->toString().toULongLong());
    }
}

std::optional<std::string> IniSettings::value(std::string_view group, std::string_view key,
                                              std::string_view listRefusal) const {
    const QString name = settingsKey(group, key);
    const auto found = values_.find(name);
    if (found == values_.end()) {
        return std::nullopt;
    }
    const Line& last = lines_.at(lastLines_.value(name));
    const std::string named =
        group == kGeneralGroup ? std::string(key) : std::string(group) + "/" + std::string(key);
    if (isList(*found)) {
        refuseValue(named, file_, std::string(listRefusal));
    }
    if (last.cutAtComment) {
        refuseValue(named, file_,
                    "is cut short by a ';', which starts a comment; put a value holding a ';' "
                    "in double quotes");
    }
    if (found->typeId() != QMetaType::QString) {
        refuseValue(named, file_, "is a Qt " + markerOf(*found, last.value) + " value, not text");
    }
    const QString text = found->toString();
    if (!isText(text) || !isUtf8(decodedBytes(last.value))) {
        refuseValue(named, file_, "holds control characters or bytes that are no UTF-8 text");
    }
    return text.toStdString();
}

std::vector<std::string> IniSettings::keys(std::string_view group) const {
    const QString prefix = keyPrefix(group);
    std::vector<std::string> keys;
    for (const Line& line : lines_) {
        if (line.keyPrefix == prefix) {
            keys.push_back(line.key);
        }
    }
    return keys;
}

}  // namespace fm

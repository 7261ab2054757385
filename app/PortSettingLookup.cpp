#include "PortSettingLookup.h"

#include <QFileInfo>
#include <QSettings>

#include "PortError.h"

namespace fm {

namespace {

constexpr char kVariable[] = "FM_PORT";
constexpr char kKey[] = "port";

PortSetting fromSettingsFile() {
    const QString path = QString::fromStdString(settingsFilePath().string());
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError) {
        throw PortSettingError(path.toStdString() + " is no settings file of key=value lines");
    }
    // A file that is there but cannot be read would otherwise count as one without the key.
    if (QFileInfo::exists(path) && !QFileInfo(path).isReadable()) {
        throw PortSettingError(path.toStdString() + " cannot be read");
    }
    const QVariant value = settings.value(kKey);
    // An unquoted comma makes a list of the value; a port has no such value.
    if (value.userType() == QMetaType::QStringList) {
        throw PortSettingError(std::string(kKey) + " in " + path.toStdString() +
                               " is a list; put a value holding a comma in double quotes");
    }
    return {value.toString().toStdString(), kKey, path.toStdString()};
}

}  // namespace

PortSetting lookUpPortSetting(const std::optional<QString>& option) {
    if (option) {
        return {option->toStdString(), "--port", {}};
    }
    if (qEnvironmentVariableIsSet(kVariable)) {
        return {qEnvironmentVariable(kVariable).toStdString(), kVariable, {}};
    }
    return fromSettingsFile();
}

}  // namespace fm

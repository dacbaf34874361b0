#include "core/AppSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

QSettings OpenSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
        QLatin1String(SettingsAppName));
}

} // namespace

QString SettingText(const QString& key, const QString& defaultValue)
{
    QSettings settings = OpenSettings();
    settings.beginGroup(QStringLiteral("Settings"));
    return settings.value(key, defaultValue).toString();
}

void SetSettingText(const QString& key, const QString& value)
{
    QSettings settings = OpenSettings();
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(key, value);
}

QString SettingsFilePath()
{
    return OpenSettings().fileName();
}

QString DefaultAppDataFolder()
{
    QString base = qEnvironmentVariable("AppData");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
        base.chop(1);
    return base + QStringLiteral("/Veriscope");
}

QString StationFolderSetting(const QString& appDataFolder)
{
    return SettingText(QStringLiteral("StationFolder"), appDataFolder + QStringLiteral("/Station"));
}

QString ScopeServicePassword()
{
    return SettingText(QStringLiteral("ScopeServicePassword"), QStringLiteral("GRANITE"));
}

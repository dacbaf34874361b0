/*
 * Reads and writes per-user text settings and derives the data folders. Each call opens its own
 * QSettings object, and the overloads without an application name use the main window's.
 */
#include "core/AppSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

QSettings OpenSettings(const QString& appName)
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"), appName);
}

QString MainAppName()
{
    return QLatin1String(SettingsAppName);
}

} // namespace

QString SettingText(const QString& appName, const QString& key, const QString& defaultValue)
{
    QSettings settings = OpenSettings(appName);
    settings.beginGroup(QStringLiteral("Settings"));
    // A missing key gives the default, which is not written to the file.
    return settings.value(key, defaultValue).toString();
}

void SetSettingText(const QString& appName, const QString& key, const QString& value)
{
    QSettings settings = OpenSettings(appName);
    settings.beginGroup(QStringLiteral("Settings"));
    // The change is written out at the latest when settings is destroyed on return.
    settings.setValue(key, value);
}

QString SettingsFilePath(const QString& appName)
{
    return OpenSettings(appName).fileName();
}

QString SettingText(const QString& key, const QString& defaultValue)
{
    return SettingText(MainAppName(), key, defaultValue);
}

void SetSettingText(const QString& key, const QString& value)
{
    SetSettingText(MainAppName(), key, value);
}

QString SettingsFilePath()
{
    return SettingsFilePath(MainAppName());
}

QString AppDataRoot()
{
    QString base = qEnvironmentVariable(AppDataEnvironment);
    // A variable that is set but empty counts as unset.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    base = QDir::fromNativeSeparators(base);
    // Separators are already "/" here, so one test is enough. "/home/u//" becomes "/home/u", while
    // a lone "/" is kept.
    while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
        base.chop(1);
    return base;
}

QString DefaultAppDataFolder()
{
    return AppDataRoot() + QStringLiteral("/Veriscope");
}

QString StationFolderSetting(const QString& appDataFolder)
{
    return SettingText(QStringLiteral("StationFolder"), appDataFolder + QStringLiteral("/Station"));
}

QString ScopeServicePassword()
{
    return SettingText(QStringLiteral("ScopeServicePassword"), QStringLiteral("GRANITE"));
}

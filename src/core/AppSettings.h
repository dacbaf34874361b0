#pragma once

#include <QString>
#include <QVariant>

// Per-user settings: an INI file of organisation "Veriscope" and one
// application name, keys in the group "Settings". The main window's settings
// live under "Veriscope PV"; a tool may keep its own under its own name.

// The application name under which the main window's settings live.
inline constexpr const char* SettingsAppName = "Veriscope PV";
// When set, the folder that holds the application data folder.
inline constexpr const char* AppDataEnvironment = "AppData";

QString SettingText(const QString& key, const QString& defaultValue);
void SetSettingText(const QString& key, const QString& value);
// Where the settings file lives.
QString SettingsFilePath();

// The same for the settings of application `appName`.
QString SettingText(const QString& appName, const QString& key, const QString& defaultValue);
void SetSettingText(const QString& appName, const QString& key, const QString& value);
QString SettingsFilePath(const QString& appName);

// The user's application-data folder: $AppData when set, else the XDG data
// home, without a trailing "/".
QString AppDataRoot();
// AppDataRoot() + "/Veriscope".
QString DefaultAppDataFolder();
// The folder of the station files: setting "StationFolder", default
// appDataFolder + "/Station".
QString StationFolderSetting(const QString& appDataFolder);
// The scope's service password (setting "ScopeServicePassword"), sent before
// the service queries; the scope's factory value unless set. Never shown or
// logged.
QString ScopeServicePassword();

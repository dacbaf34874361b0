#pragma once

#include <QString>
#include <QVariant>

// The main window's per-user settings: an INI file of organisation
// "Veriscope", application "Veriscope PV", keys in the group "Settings".

// The application name under which the main window's settings live.
inline constexpr const char* SettingsAppName = "Veriscope PV";

QString SettingText(const QString& key, const QString& defaultValue);
void SetSettingText(const QString& key, const QString& value);
// Where the settings file lives.
QString SettingsFilePath();

// $AppData when set, else the XDG data home; "/Veriscope" appended.
QString DefaultAppDataFolder();
// The folder of the station files: setting "StationFolder", default
// appDataFolder + "/Station".
QString StationFolderSetting(const QString& appDataFolder);
// The scope's service password (setting "ScopeServicePassword"), sent before
// the service queries; the scope's factory value unless set. Never shown or
// logged.
QString ScopeServicePassword();

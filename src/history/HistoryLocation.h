#pragma once

#include "core/AppSettings.h"

#include <QString>

// Where the calibration history lives: the embedded SQLite file of one
// station, or a PostgreSQL server several stations share.
//
// Written as a URL: empty for the default file, "sqlite:///path/file" or a
// plain file path, or "postgresql://user@host:port/database" (a socket folder
// as "?host=/run/postgresql"). A URL never carries a password: libpq reads it
// from the PostgreSQL password file (PGPASSFILE, else ~/.pgpass).
struct HistoryLocation {
    enum class Kind { Sqlite, Postgres };
    Kind Type = Kind::Sqlite;
    QString File; // SQLite
    QString Host; // PostgreSQL: a host name, or a socket folder ("/...")
    int Port = -1;
    QString User;
    QString Database;
    QString SslMode;
    int ConnectTimeout = 5; // seconds; a server that is down must not hold a run up
    // SQLite: how long a write waits for another writer's lock before it fails.
    int BusyTimeoutMs = 10000;

    bool IsServer() const { return Type == Kind::Postgres; }
    // For messages and listings.
    QString Text() const;
};

// The setting that names the history database.
inline constexpr const char* HistorySettingKey = "HistoryDatabase";

// The application-data folder's "history.sqlite".
QString DefaultHistoryFile();
// The setting "HistoryDatabase", empty when unset.
QString ConfiguredHistoryUrl();

// Reads a URL as above. False with *error set for anything else, and for a
// URL that carries a password (settings files and command lines are readable
// by others; the password belongs in the password file).
// `defaultFile` is the SQLite file an empty URL means; a relative file path
// is taken from `relativeTo`, the current folder when that is empty (a path
// typed on a command line).
bool ParseHistoryLocation(const QString& url, HistoryLocation* location, QString* error,
    const QString& defaultFile = DefaultHistoryFile(), const QString& relativeTo = QString());

// Reads the "HistoryDatabase" setting's value. A relative file path lies in
// `appDataFolder`, as the default file does: the setting must name the same
// file wherever a program happens to be started.
bool ParseHistorySetting(const QString& setting, HistoryLocation* location, QString* error,
    const QString& appDataFolder = DefaultAppDataFolder());

// The setting that names this station in the history ("Bench 3").
inline constexpr const char* StationNameKey = "StationName";

// What a run records as its station: the "StationName" setting when set,
// else the station's description ("simulated station /path/station.json",
// the driver's name).
QString RecordedStation(const QString& description);

// The station as the history window names it: a simulated station by its
// folder ("default"), not by a path cut off in a column; a name or a
// driver as recorded.
QString StationShownName(const QString& recorded);

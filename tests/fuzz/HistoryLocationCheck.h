#pragma once

#include "history/HistoryLocation.h"

#include <QDir>
#include <cstdlib>

// What reaches libpq's connection string: a blank, a quote, a backslash or
// "=" there could add options of its own.
inline bool ConnectionSafe(const QString& value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char('=')
            || c == QLatin1Char(';') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// An accepted location is one a connection can take as it stands, and its
// text (shown in messages and listings) names the same place again.
inline void CheckAccepted(const HistoryLocation& where, const QString& relativeTo)
{
    if (where.IsServer()) {
        for (const QString& value : { where.User, where.Host, where.Database, where.SslMode }) {
            if (!ConnectionSafe(value))
                abort();
        }
        if (where.Database.isEmpty() || where.Port == 0 || where.Port > 65535 || where.ConnectTimeout <= 0)
            abort();
    } else if (!QDir::isAbsolutePath(where.File) || QDir::cleanPath(where.File) != where.File) {
        abort(); // a relative file would follow the current folder
    }
    HistoryLocation again;
    QString error;
    if (!ParseHistoryLocation(where.Text(), &again, &error, QStringLiteral("/unused"), relativeTo))
        abort();
    if (again.Type != where.Type || again.File != where.File
        || again.Host.compare(where.Host, Qt::CaseInsensitive) != 0 || again.Port != where.Port
        || again.User != where.User || again.Database != where.Database)
        abort();
}

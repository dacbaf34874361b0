#include "history/HistoryLocation.h"

#include "core/AppSettings.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The values end up in a libpq connection string; anything beyond these
// characters could add options of its own.
bool SafeValue(const QString& value)
{
    static const QRegularExpression Allowed(QStringLiteral("^[A-Za-z0-9_.\\-/]+$"));
    return Allowed.match(value).hasMatch();
}

} // namespace

QString HistoryLocation::Text() const
{
    if (Type == Kind::Sqlite)
        return File;
    QString text = QStringLiteral("postgresql://");
    if (!User.isEmpty())
        text += User + QLatin1Char('@');
    const bool socket = Host.startsWith(QLatin1Char('/'));
    if (!socket)
        text += Host;
    if (Port > 0)
        text += QLatin1Char(':') + QString::number(Port);
    text += QLatin1Char('/') + Database;
    if (socket)
        text += QStringLiteral("?host=") + Host;
    return text;
}

QString DefaultHistoryFile()
{
    return DefaultAppDataFolder() + QStringLiteral("/history.sqlite");
}

QString ConfiguredHistoryUrl()
{
    return SettingText(QLatin1String(HistorySettingKey), QString()).trimmed();
}

bool ParseHistoryLocation(
    const QString& url, HistoryLocation* location, QString* error, const QString& defaultFile)
{
    HistoryLocation parsed;
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        parsed.File = defaultFile;
        *location = parsed;
        return true;
    }
    if (text.startsWith(QLatin1String("sqlite://"))) {
        parsed.File = text.mid(9);
        if (parsed.File.isEmpty())
            return Fail(error, QStringLiteral("The history database URL names no file: ") + text);
        *location = parsed;
        return true;
    }
    if (!text.contains(QStringLiteral("://"))) {
        parsed.File = QDir::cleanPath(QDir::current().absoluteFilePath(text));
        *location = parsed;
        return true;
    }
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid())
        return Fail(error, QStringLiteral("The history database URL is not valid."));
    if (address.scheme() != QLatin1String("postgresql") && address.scheme() != QLatin1String("postgres"))
        return Fail(error,
            QStringLiteral(
                "The history database URL must begin with postgresql:// or sqlite:// (found %1://).")
                .arg(address.scheme()));
    // Never echo the URL here: the password would be in it.
    if (!address.password().isEmpty())
        return Fail(error,
            QStringLiteral("The history database URL carries a password. Remove it and put the password in "
                           "the PostgreSQL password file (~/.pgpass or PGPASSFILE)."));
    parsed.Type = HistoryLocation::Kind::Postgres;
    parsed.User = address.userName();
    parsed.Host = address.host();
    parsed.Port = address.port(-1);
    parsed.Database = address.path().mid(1);
    const QUrlQuery query(address);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            parsed.Host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            parsed.Port = value.toInt(&ok);
            if (!ok || parsed.Port <= 0 || parsed.Port > 65535)
                return Fail(error, QStringLiteral("The history database URL has a bad port: ") + value);
        } else if (key == QLatin1String("sslmode")) {
            parsed.SslMode = value;
        } else if (key == QLatin1String("connect_timeout")) {
            bool ok = false;
            parsed.ConnectTimeout = value.toInt(&ok);
            if (!ok || parsed.ConnectTimeout <= 0)
                return Fail(
                    error, QStringLiteral("The history database URL has a bad connect_timeout: ") + value);
        } else if (key == QLatin1String("password")) {
            return Fail(error,
                QStringLiteral(
                    "The history database URL carries a password. Remove it and put the password in "
                    "the PostgreSQL password file (~/.pgpass or PGPASSFILE)."));
        } else {
            return Fail(error, QStringLiteral("The history database URL has an unknown option: ") + key);
        }
    }
    if (parsed.Database.isEmpty())
        return Fail(error, QStringLiteral("The history database URL names no database."));
    for (const QString& value : { parsed.User, parsed.Host, parsed.Database, parsed.SslMode }) {
        if (!value.isEmpty() && !SafeValue(value))
            return Fail(error,
                QStringLiteral("The history database URL has characters a connection cannot take: ") + value);
    }
    *location = parsed;
    return true;
}

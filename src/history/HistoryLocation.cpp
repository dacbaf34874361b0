#include "history/HistoryLocation.h"

#include "core/AppSettings.h"

#include <QDir>
#include <QFileInfo>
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

// An IPv6 address, which a URL writes in brackets and libpq takes bare. Its
// colons could not slip an option into a connection string.
bool Ipv6Address(const QString& host)
{
    static const QRegularExpression Address(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.contains(QLatin1Char(':')) && Address.match(host).hasMatch();
}

// A file path made absolute: from `relativeTo`, else the current folder.
QString AbsoluteFile(const QString& path, const QString& relativeTo)
{
    const QDir base = relativeTo.isEmpty() ? QDir::current() : QDir(relativeTo);
    return QDir::cleanPath(base.absoluteFilePath(path));
}

// A file name with a control character (a line end pasted in, a NUL), or
// one ending in a blank, is a typing slip: it would name a file nobody
// could find again, and the setting is read back trimmed.
bool PlainFilePath(const QString& file)
{
    if (file != file.trimmed())
        return false;
    for (const QChar c : file) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool SqliteFile(const QString& path, const QString& relativeTo, HistoryLocation* parsed, QString* error)
{
    parsed->File = AbsoluteFile(path, relativeTo);
    if (!PlainFilePath(parsed->File))
        return Fail(error,
            QStringLiteral("The history database file name holds a control character or ends in a blank."));
    return true;
}

// The longest connect_timeout taken, in seconds: a server that needs more
// than an hour to answer is down, and a run must not wait on it for days.
constexpr int LongestConnectTimeout = 3600;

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
        text += Ipv6Address(Host) ? QStringLiteral("[%1]").arg(Host) : Host;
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

bool ParseHistorySetting(
    const QString& setting, HistoryLocation* location, QString* error, const QString& appDataFolder)
{
    return ParseHistoryLocation(
        setting, location, error, appDataFolder + QStringLiteral("/history.sqlite"), appDataFolder);
}

bool ParseHistoryLocation(const QString& url, HistoryLocation* location, QString* error,
    const QString& defaultFile, const QString& relativeTo)
{
    HistoryLocation parsed;
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        parsed.File = defaultFile;
        *location = parsed;
        return true;
    }
    if (text.startsWith(QLatin1String("sqlite://"))) {
        if (text.size() == 9)
            return Fail(error, QStringLiteral("The history database URL names no file: ") + text);
        if (!SqliteFile(text.mid(9), relativeTo, &parsed, error))
            return false;
        *location = parsed;
        return true;
    }
    if (!text.contains(QStringLiteral("://"))) {
        if (!SqliteFile(text, relativeTo, &parsed, error))
            return false;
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
    if (parsed.Port == 0)
        return Fail(error, QStringLiteral("The history database URL has a bad port: 0"));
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
            if (!ok || parsed.ConnectTimeout <= 0 || parsed.ConnectTimeout > LongestConnectTimeout)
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
    // A host is a socket folder ("/..."), an IPv6 address, or a name of
    // dotted labels that neither begin nor end with "-" (an IPv4 address
    // among them); anything else (a relative path, a label left empty)
    // names no server that could be reached.
    static const QRegularExpression HostName(QStringLiteral(
        "^[A-Za-z0-9_]([A-Za-z0-9_\\-]*[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_\\-]*[A-Za-z0-9_])?)*$"));
    if (!parsed.Host.isEmpty() && !parsed.Host.startsWith(QLatin1Char('/')) && !Ipv6Address(parsed.Host)
        && !HostName.match(parsed.Host).hasMatch())
        return Fail(error, QStringLiteral("The history database URL has a bad host: ") + parsed.Host);
    const QString host = Ipv6Address(parsed.Host) ? QString() : parsed.Host;
    for (const QString& value : { parsed.User, host, parsed.Database, parsed.SslMode }) {
        if (!value.isEmpty() && !SafeValue(value))
            return Fail(error,
                QStringLiteral("The history database URL has characters a connection cannot take: ") + value);
    }
    *location = parsed;
    return true;
}

QString RecordedStation(const QString& description)
{
    const QString name = SettingText(QLatin1String(StationNameKey), QString()).trimmed();
    return name.isEmpty() ? description : name;
}

QString StationShownName(const QString& recorded)
{
    static const QString simulated = QStringLiteral("simulated station ");
    if (!recorded.startsWith(simulated))
        return recorded;
    const QFileInfo file(recorded.mid(simulated.size()));
    const QString folder = file.absoluteDir().dirName();
    return folder.isEmpty() ? recorded : folder;
}

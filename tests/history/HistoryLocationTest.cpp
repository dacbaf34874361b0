#include "history/HistoryLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct LocationCase {
    const char* Name;
    const char* Url;
    bool Accepted;
    HistoryLocation::Kind Type;
    const char* Host;
    int Port;
    const char* User;
    const char* Database;
    // A fragment of the refusal, or of the location's text when accepted.
    const char* Says;
};

void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HistoryLocationCases : public ::testing::TestWithParam<LocationCase> { };

TEST_P(HistoryLocationCases, ParseAsALabExpects)
{
    const LocationCase& c = GetParam();
    HistoryLocation where;
    QString error;
    const bool accepted = ParseHistoryLocation(
        QString::fromUtf8(c.Url), &where, &error, QStringLiteral("/data/history.sqlite"));
    ASSERT_EQ(accepted, c.Accepted) << error.toStdString();
    if (!accepted) {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Says))) << error.toStdString();
        // A refusal never repeats the secret it refuses.
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error.toStdString();
        return;
    }
    EXPECT_EQ(where.Type, c.Type);
    if (c.Type == HistoryLocation::Kind::Postgres) {
        EXPECT_EQ(where.Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(where.Port, c.Port);
        EXPECT_EQ(where.User, QString::fromUtf8(c.User));
        EXPECT_EQ(where.Database, QString::fromUtf8(c.Database));
    }
    EXPECT_TRUE(where.Text().contains(QString::fromUtf8(c.Says))) << where.Text().toStdString();
}

using Kind = HistoryLocation::Kind;
const LocationCase LocationCases[] = {
    // Nothing configured: the station's own file.
    { "Empty", "", true, Kind::Sqlite, "", -1, "", "", "/data/history.sqlite" },
    { "SqliteUrl", "sqlite:///srv/lab/history.sqlite", true, Kind::Sqlite, "", -1, "", "",
        "/srv/lab/history.sqlite" },
    { "TcpServer", "postgresql://cal@db.lab:5433/history", true, Kind::Postgres, "db.lab", 5433, "cal",
        "history", "postgresql://cal@db.lab:5433/history" },
    { "ShortScheme", "postgres://cal@db.lab/history", true, Kind::Postgres, "db.lab", -1, "cal", "history",
        "db.lab/history" },
    // A socket folder is a host beginning with "/".
    { "SocketFolder", "postgresql://cal@/history?host=/run/postgresql&port=5432", true, Kind::Postgres,
        "/run/postgresql", 5432, "cal", "history", "?host=/run/postgresql" },
    // Passwords live in the password file, never in settings or command lines.
    { "PasswordInUserPart", "postgresql://cal:s3cret@db.lab/history", false, Kind::Postgres, "", 0, "", "",
        "password file" },
    { "PasswordAsOption", "postgresql://cal@db.lab/history?password=s3cret", false, Kind::Postgres, "", 0, "",
        "", "password file" },
    // Anything that could slip options into the connection string.
    { "OptionInDatabase", "postgresql://cal@db.lab/history%20options%3D-c", false, Kind::Postgres, "", 0, "",
        "", "characters" },
    { "UnknownOption", "postgresql://cal@db.lab/history?options=-cfoo", false, Kind::Postgres, "", 0, "", "",
        "unknown option" },
    { "NoDatabase", "postgresql://cal@db.lab/", false, Kind::Postgres, "", 0, "", "", "no database" },
    { "BadPort", "postgresql://cal@/history?host=/run/postgresql&port=99999", false, Kind::Postgres, "", 0,
        "", "", "bad port" },
    { "OtherScheme", "mysql://cal@db.lab/history", false, Kind::Postgres, "", 0, "", "", "postgresql://" },
    // An IPv6 address is written in brackets and reaches libpq bare.
    { "Ipv6Loopback", "postgresql://cal@[::1]:5432/history", true, Kind::Postgres, "::1", 5432, "cal",
        "history", "postgresql://cal@[::1]:5432/history" },
    { "Ipv6Address", "postgresql://cal@[2001:db8::7]/history", true, Kind::Postgres, "2001:db8::7", -1, "cal",
        "history", "@[2001:db8::7]/history" },
    { "Ipv6AsHostOption", "postgresql://cal@/history?host=::1", true, Kind::Postgres, "::1", -1, "cal",
        "history", "[::1]/history" },
    { "HostWithColonAndWords", "postgresql://cal@/history?host=::1%20dbname%3Dx", false, Kind::Postgres, "",
        0, "", "", "bad host" },
    // A socket folder begins with "/"; a path anywhere else is no host.
    { "RelativeSocketFolder", "postgresql://cal@/history?host=run/postgresql", false, Kind::Postgres, "", 0,
        "", "", "bad host" },
    { "EmptyLabel", "postgresql://cal@/history?host=.db..lab", false, Kind::Postgres, "", 0, "", "",
        "bad host" },
    { "LabelBeginningWithADash", "postgresql://cal@/history?host=-db.lab", false, Kind::Postgres, "", 0, "",
        "", "bad host" },
    // Numbers are checked where they are read.
    { "PortZero", "postgresql://cal@db.lab:0/history", false, Kind::Postgres, "", 0, "", "", "bad port" },
    { "PortOptionBeyondInt", "postgresql://cal@/history?host=/run/postgresql&port=4294967297", false,
        Kind::Postgres, "", 0, "", "", "bad port" },
    { "TimeoutForDays", "postgresql://cal@db.lab/history?connect_timeout=360000", false, Kind::Postgres, "",
        0, "", "", "bad connect_timeout" },
    { "TimeoutBeyondInt", "postgresql://cal@db.lab/history?connect_timeout=4294967297", false, Kind::Postgres,
        "", 0, "", "", "bad connect_timeout" },
};

INSTANTIATE_TEST_SUITE_P(Urls, HistoryLocationCases, ::testing::ValuesIn(LocationCases),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.Name); });

TEST(HistoryLocation, APlainPathIsASqliteFileMadeAbsolute)
{
    HistoryLocation where;
    QString error;
    ASSERT_TRUE(ParseHistoryLocation(QStringLiteral("lab/history.sqlite"), &where, &error));
    EXPECT_EQ(where.Type, HistoryLocation::Kind::Sqlite);
    EXPECT_EQ(where.File, QDir::current().absoluteFilePath(QStringLiteral("lab/history.sqlite")));
}

struct SettingCase {
    const char* Name;
    const char* Setting;
    const char* File; // where it lies; relative to the application-data folder
};

void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HistorySettingCases : public ::testing::TestWithParam<SettingCase> { };

// The setting names one file, whichever folder a program was started in.
TEST_P(HistorySettingCases, ARelativeFileLiesInTheApplicationDataFolder)
{
    const SettingCase& c = GetParam();
    QTemporaryDir appData;
    HistoryLocation where;
    QString error;
    ASSERT_TRUE(ParseHistorySetting(QString::fromUtf8(c.Setting), &where, &error, appData.path()))
        << error.toStdString();
    EXPECT_EQ(where.Type, HistoryLocation::Kind::Sqlite);
    const QString expected
        = QDir::cleanPath(QDir(appData.path()).absoluteFilePath(QString::fromUtf8(c.File)));
    EXPECT_EQ(where.File, expected);
}

const SettingCase SettingCases[] = {
    { "Unset", "", "history.sqlite" },
    { "PlainName", "station-7.sqlite", "station-7.sqlite" },
    { "SubFolder", "lab/history.sqlite", "lab/history.sqlite" },
    { "UpAndOver", "../shared/history.sqlite", "../shared/history.sqlite" },
    { "RelativeSqliteUrl", "sqlite://lab/history.sqlite", "lab/history.sqlite" },
    { "AbsolutePath", "/srv/lab/history.sqlite", "/srv/lab/history.sqlite" },
    { "AbsoluteSqliteUrl", "sqlite:///srv/lab/history.sqlite", "/srv/lab/history.sqlite" },
};

TEST(HistoryLocation, AFileNameWithAControlCharacterOrATrailingBlankIsRefused)
{
    const char* const slips[] = { "lab/history\n.sqlite", "sqlite://lab/his\ttory.sqlite",
        "lab/history.sqlite /.", "postgre\nql:\n/" };
    for (const char* slip : slips) {
        HistoryLocation where;
        QString error;
        EXPECT_FALSE(ParseHistorySetting(QString::fromUtf8(slip), &where, &error, QStringLiteral("/data")))
            << slip << " -> " << where.File.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("control character"))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, HistorySettingCases, ::testing::ValuesIn(SettingCases),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.Name); });

TEST(HistoryLocation, ARelativeSqliteUrlOnACommandLineIsMadeAbsoluteFromTheCurrentFolder)
{
    HistoryLocation where;
    QString error;
    ASSERT_TRUE(ParseHistoryLocation(QStringLiteral("sqlite://lab/history.sqlite"), &where, &error));
    EXPECT_EQ(where.File, QDir::current().absoluteFilePath(QStringLiteral("lab/history.sqlite")));
}

TEST(StationName, TheSettingOrTheSimulatedStationsFolderNotItsPath)
{
    struct Case {
        const char* Why;
        QString Setting;
        QString Description;
        QString Recorded;
        QString Shown;
    };
    const Case cases[] = {
        { "a simulated station by its folder", QString(),
            "simulated station /home/lab/stations/bench7/station.json",
            "simulated station /home/lab/stations/bench7/station.json", "bench7" },
        { "a named station keeps its name", "Bench 3", "simulated station /x/default/station.json", "Bench 3",
            "Bench 3" },
        { "a blank setting names nothing", "  ", "linux-gpib", "linux-gpib", "linux-gpib" },
        { "a real bus by its driver", QString(), "linux-gpib", "linux-gpib", "linux-gpib" },
    };
    QTemporaryDir settings;
    const QString saved = QFileInfo(QFileInfo(SettingsFilePath()).absolutePath()).absolutePath();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        SetSettingText(QLatin1String(StationNameKey), c.Setting);
        EXPECT_EQ(RecordedStation(c.Description), c.Recorded);
        EXPECT_EQ(StationShownName(c.Recorded), c.Shown);
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, saved);
}

} // namespace

#include "StationTestSupport.h"
#include "support/TestPaths.h"

#include "gpib/GpibDevice.h"
#include "sim/instruments/Sg5030.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const QString& name)
{
    return FixturesFolder() + QStringLiteral("/stations/") + name;
}

} // namespace

TEST(SimStationTest, DefaultStationLoadsWithEveryInstrument)
{
    StationFixture f;
    ASSERT_TRUE(f.Station) << f.Error.toStdString();
    const QStringList expected
        = { QStringLiteral("AT"), QStringLiteral("CAL"), QStringLiteral("CG"), QStringLiteral("PG"),
              QStringLiteral("SCOPE"), QStringLiteral("SG"), QStringLiteral("SI1"), QStringLiteral("SI2") };
    EXPECT_EQ(f.Station->DeviceNames(), expected);
    for (const QString& name : expected) {
        EXPECT_GE(f.Station->AddressOf(name), 1);
        EXPECT_EQ(f.Station->SimulatedBus().DeviceAt(f.Station->AddressOf(name)), f.Station->Device(name));
    }
    // The first switch unit answers before the second, the attenuator before the PG 509.
    EXPECT_LT(f.Station->AddressOf(QStringLiteral("SI1")), f.Station->AddressOf(QStringLiteral("SI2")));
    EXPECT_LT(f.Station->AddressOf(QStringLiteral("AT")), f.Station->AddressOf(QStringLiteral("PG")));
    for (const char* file : { "SI5020.cfg", "SG 5030.dat", "SysSkew.dat" })
        EXPECT_TRUE(QFile::exists(f.Station->StationFolder() + QLatin1Char('/') + QLatin1String(file)))
            << file;
}

TEST(SimStationTest, MalformedStationFilesAreReportedWithFileKeyAndProblem)
{
    struct Case {
        const char* File;
        const char* Where; // line or key named in the message
        const char* Problem;
    };
    const Case cases[] = {
        { "syntax-error.json", "line 4", "" },
        { "not-an-object.json", "line 1", "one JSON object" },
        { "unknown-type.json", "devices[0].type", "unknown instrument type \"SG9999\"" },
        { "address-twice.json", "devices[1].address", "address 5 is used twice" },
        { "address-range.json", "devices[0].address", "outside 1-30" },
        { "scope-address-taken.json", "scope.address", "used twice" },
        { "no-scope.json", "scope", "required" },
        { "unknown-node.json", "links[0].to", "\"XX:OUT\" is no point" },
        { "bad-relay.json", "links[0].relay", "\"K7\" is no relay" },
        { "relay-not-switch.json", "links[0].relay", "names no switch" },
        { "attenuator-not-at.json", "links[0].attenuator", "names no attenuator" },
        { "negative-delay.json", "links[0].delay", "0 or more" },
        { "link-without-to.json", "links[0]", "\"from\" and \"to\" are required" },
        { "unknown-fault.json", "devices[0].faults.levelErrr", "unknown fault" },
        { "fault-type.json", "devices[0].faults.levelError", "must be a number" },
        { "duplicate-name.json", "devices[1].name", "already taken" },
        { "unknown-key.json", "stations", "unknown key" },
    };
    for (const Case& c : cases) {
        const QString path = Fixture(QString::fromLatin1(c.File));
        ASSERT_TRUE(QFile::exists(path)) << c.File;
        QString error;
        const auto station = SimStation::Load(path, &error, StationFixture::FakeFactory());
        EXPECT_FALSE(station) << c.File;
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Where))) << c.File << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Problem))) << c.File << ": " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(SimStation::Load(
        Fixture(QStringLiteral("no-such-station.json")), &error, StationFixture::FakeFactory()));
    EXPECT_TRUE(error.contains(QLatin1String("no-such-station.json: cannot be read"))) << error.toStdString();
}

TEST(SimStationTest, ScopeFactoryErrorsAreReportedUnderTheScopeKey)
{
    QString error;
    const auto station = SimStation::Load(StationFixture::DefaultStationPath(), &error,
        [](const QJsonObject&, const SignalNetwork&, QString* problem) -> std::shared_ptr<SimDevice> {
            *problem = QStringLiteral("model: \"999\" is no TDS model");
            return nullptr;
        });
    EXPECT_FALSE(station);
    EXPECT_TRUE(error.endsWith(QLatin1String("station.json: scope: model: \"999\" is no TDS model")))
        << error.toStdString();
}

TEST(SimStationTest, MissingInstrumentIsOffTheBusAndSilent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile in(StationFixture::DefaultStationPath());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    text.replace("\"type\": \"SG5030\",", "\"type\": \"SG5030\", \"faults\": {\"missing\": true},");
    QFile out(dir.path() + QStringLiteral("/station.json"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    QString error;
    const auto station = SimStation::Load(out.fileName(), &error, StationFixture::FakeFactory());
    ASSERT_TRUE(station) << error.toStdString();
    EXPECT_EQ(station->SimulatedBus().DeviceAt(station->AddressOf(QStringLiteral("SG"))), nullptr);
    auto sg = std::dynamic_pointer_cast<Sg5030>(station->Device(QStringLiteral("SG")));
    ASSERT_TRUE(sg);
    sg->Write("AMPL 1;OUT ON");
    EXPECT_FALSE(sg->OutputSignal(QStringLiteral("OUT")).Present());
}

TEST(SimStationTest, DefaultStationRunsTheSimulatedScope)
{
    QString error;
    const auto station = SimStation::Load(StationFixture::DefaultStationPath(), &error);
    ASSERT_TRUE(station) << error.toStdString();
    ScriptedOperator op;
    Context ctx;
    ctx.Driver = &station->Driver();
    ctx.Time = &station->Clock();
    ctx.Op = &op;
    GpibInitBus(ctx, 1);
    const int16_t scope = FindDevice(ctx, QStringLiteral("ID?"), QStringLiteral("!TDS 7"));
    ASSERT_NE(scope, 0);
    EXPECT_TRUE(GpibQuery(ctx, scope, QStringLiteral("ID?")).contains(QLatin1String("TDS 754D")));
    // The probe compensator reaches channel 1 over the system cable and the switch.
    EXPECT_TRUE(station->Network().SignalAt(QStringLiteral("PRCAL")).Present());
}

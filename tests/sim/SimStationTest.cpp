/*
 * Loads station descriptions from JSON through SimStation::Load and checks either the station that
 * comes back or the error text that goes with a null result. The input is the default station, a
 * broken fixture file, or a changed copy of the default station written to a temporary folder.
 * Most tests pass StationFixture::FakeFactory so that a FakeScope stands in for the scope; one
 * passes a factory that fails, and one passes none and so gets the simulated scope. Tests that use
 * a loaded station first assert that it exists, because a failed load leaves nothing to call.
 */
#include "StationTestSupport.h"
#include "support/TestPaths.h"

#include "gpib/GpibDevice.h"
#include "sim/instruments/Sg5030.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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
    // The whole list is compared in order, so an instrument added, dropped or renamed in the
    // default station fails here. SCOPE is listed like the others although the station file
    // describes it under its own key.
    const QStringList expected
        = { QStringLiteral("AT"), QStringLiteral("CAL"), QStringLiteral("CG"), QStringLiteral("PG"),
              QStringLiteral("SCOPE"), QStringLiteral("SG"), QStringLiteral("SI1"), QStringLiteral("SI2") };
    EXPECT_EQ(f.Station->DeviceNames(), expected);
    for (const QString& name : expected) {
        EXPECT_GE(f.Station->AddressOf(name), 1);
        // Looking up by address on the bus and by name in the station must lead to the same
        // object, not to two of a kind.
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
    // 4294967297 is 2^32 + 1, which cut to 32 bits would be 1, a legal address, and -4294967295
    // would become 1 as well. The messages must quote the full number, so narrowing before the
    // range check fails these cases.
    const Case cases[] = {
        { "syntax-error.json", "line 4", "" },
        { "not-an-object.json", "line 1", "one JSON object" },
        { "unknown-type.json", "devices[0].type", "unknown instrument type \"SG9999\"" },
        { "address-twice.json", "devices[1].address", "address 5 is used twice" },
        { "address-range.json", "devices[0].address", "outside 1-30" },
        // A number beyond int is checked as written, never read as another address.
        { "address-beyond-int.json", "devices[0].address", "address 4294967297 is outside 1-30" },
        { "address-wraps-to-zero.json", "devices[0].address", "address 4294967296 is outside 1-30" },
        { "address-negative-wrap.json", "devices[0].address", "address -4294967295 is outside 1-30" },
        { "scope-address-beyond-int.json", "scope.address", "address 4294967297 is outside 1-30" },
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
        // A missing fixture would be refused too, so its existence is checked first; otherwise a
        // mistyped name would look like a rejected station.
        ASSERT_TRUE(QFile::exists(path)) << c.File;
        QString error;
        const auto station = SimStation::Load(path, &error, StationFixture::FakeFactory());
        EXPECT_FALSE(station) << c.File;
        // The message opens with the path exactly as it was passed to Load, followed by the place
        // and the problem.
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Where))) << c.File << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Problem))) << c.File << ": " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(SimStation::Load(
        Fixture(QStringLiteral("no-such-station.json")), &error, StationFixture::FakeFactory()));
    EXPECT_TRUE(error.contains(QLatin1String("no-such-station.json: cannot be read"))) << error.toStdString();
}

// A station file is read only as far as any station file could go: a device
// or a file of gigabytes is refused at once, naming why.
TEST(SimStationTest, WhatCannotBeAStationFileIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    {
        // The inner block closes the file before Load opens it by name.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 8LL << 30 is 8 GiB, far above the 4 MB limit; the LL is needed because the result does
        // not fit a 32-bit int.
        ASSERT_TRUE(file.resize(8LL << 30)); // sparse: nothing is written
    }
    struct Case {
        QString Path;
        const char* Problem;
    };
    // Reading /dev/zero never reaches an end, so a loader that read first and checked afterwards
    // would hang here instead of failing.
    const Case cases[] = {
        { QStringLiteral("/dev/zero"), "not a regular file" },
        { dir.path(), "not a regular file" },
        { huge, "larger than 4 MB" },
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(SimStation::Load(c.Path, &error, StationFixture::FakeFactory())) << c.Problem;
        EXPECT_TRUE(error.startsWith(c.Path + QStringLiteral(": "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Problem))) << error.toStdString();
    }
}

TEST(SimStationTest, ScopeFactoryErrorsAreReportedUnderTheScopeKey)
{
    QString error;
    // The lambda fails the way a scope factory reports failure: it fills in the problem and
    // returns null.
    const auto station = SimStation::Load(StationFixture::DefaultStationPath(), &error,
        [](const QJsonObject&, const SignalNetwork&, QString* problem) -> std::shared_ptr<SimDevice> {
            *problem = QStringLiteral("model: \"999\" is no TDS model");
            return nullptr;
        });
    EXPECT_FALSE(station);
    // The factory's text starts at "model:", and Load has to put the file and "scope: " in front
    // of it. Matching the end of the message also shows that nothing is added after it.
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
    // This edits raw text, so it depends on the exact spacing and comma in the default file. If
    // that layout changes, nothing is replaced, the generator stays on the bus and the DeviceAt
    // check below fails.
    text.replace("\"type\": \"SG5030\",", "\"type\": \"SG5030\", \"faults\": {\"missing\": true},");
    QFile out(dir.path() + QStringLiteral("/station.json"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    // Closing flushes the text to disk before Load reads the file by name.
    out.close();
    QString error;
    const auto station = SimStation::Load(out.fileName(), &error, StationFixture::FakeFactory());
    ASSERT_TRUE(station) << error.toStdString();
    EXPECT_EQ(station->SimulatedBus().DeviceAt(station->AddressOf(QStringLiteral("SG"))), nullptr);
    auto sg = std::dynamic_pointer_cast<Sg5030>(station->Device(QStringLiteral("SG")));
    ASSERT_TRUE(sg);
    // The bus no longer leads to the instrument, so the message is handed to it directly. Even
    // when told to switch its output on, it must give no signal.
    sg->Write("AMPL 1;OUT ON");
    EXPECT_FALSE(sg->OutputSignal(QStringLiteral("OUT")).Present());
}

TEST(SimStationTest, DefaultStationRunsTheSimulatedScope)
{
    QString error;
    const auto station = SimStation::Load(StationFixture::DefaultStationPath(), &error);
    ASSERT_TRUE(station) << error.toStdString();
    ScriptedOperator op;
    // The context holds plain pointers to the station's driver and clock and to op, so all of them
    // must outlive its use.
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

namespace {

// One instrument of the default station taken away: left out of "devices",
// or kept there with the fault "missing".
struct TakeAwayCase {
    const char* Device;
    const char* Problem; // what the first link naming it is refused with
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TakeAwayCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TakeAwayCase& c, std::ostream* os)
{
    *os << c.Device;
}

// Each test gets its own instance, and with it a fresh folder. Write edits parsed JSON, so the
// layout of the default file does not matter.
class TakeAwayTest : public ::testing::TestWithParam<TakeAwayCase> {
protected:
    // The default station with the instrument changed by `change`.
    QString Write(const std::function<void(QJsonArray&, qsizetype)>& change)
    {
        QFile in(StationFixture::DefaultStationPath());
        // EXPECT is used because GoogleTest's ASSERT macros need a function returning void.
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray devices = root.value(QStringLiteral("devices")).toArray();
        qsizetype found = -1;
        for (qsizetype i = 0; i < devices.size(); ++i)
            if (devices[i].toObject().value(QStringLiteral("name")).toString()
                == QLatin1String(GetParam().Device))
                found = i;
        EXPECT_GE(found, 0) << GetParam().Device;
        // With no match found stays -1, and the callbacks would index the array with it.
        if (found >= 0)
            change(devices, found);
        // The array is a copy of the one in root, so the change reaches the file only once it is
        // put back.
        root.insert(QStringLiteral("devices"), devices);
        QFile out(Dir.filePath(QStringLiteral("station.json")));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(root).toJson());
        return out.fileName();
    }
    // The folder is deleted with this member, so it must live until Load has read the file.
    QTemporaryDir Dir;
};

} // namespace

TEST_P(TakeAwayTest, LeavingAnInstrumentOutOfDevicesIsRefusedNamingTheWayToTakeItAway)
{
    // Only the "devices" entry goes; the links still name the instrument, and that is what Load
    // trips over.
    const QString path = Write([](QJsonArray& devices, qsizetype i) { devices.removeAt(i); });
    QString error;
    EXPECT_FALSE(SimStation::Load(path, &error, StationFixture::FakeFactory()));
    EXPECT_TRUE(error.contains(QLatin1String(": links["))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().Problem))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(
        "to take an instrument away, keep it in \"devices\" and give it the fault \"missing\"")))
        << error.toStdString();
}

TEST_P(TakeAwayTest, TheFaultMissingTakesAnInstrumentOffTheBus)
{
    const QString path = Write([](QJsonArray& devices, qsizetype i) {
        QJsonObject device = devices[i].toObject();
        // A device without "faults" yields an empty object here, while existing faults are kept
        // beside the new one.
        QJsonObject faults = device.value(QStringLiteral("faults")).toObject();
        faults.insert(QStringLiteral("missing"), true);
        device.insert(QStringLiteral("faults"), faults);
        // The objects are copies, so they are stored back from the inside out: faults into device,
        // device into the array.
        devices[i] = device;
    });
    QString error;
    const auto station = SimStation::Load(path, &error, StationFixture::FakeFactory());
    ASSERT_TRUE(station) << error.toStdString();
    const QString name = QLatin1String(GetParam().Device);
    // Unlike a device left out, a missing one keeps its name and address; only the bus has nothing
    // at that address.
    EXPECT_TRUE(station->Device(name));
    EXPECT_EQ(station->SimulatedBus().DeviceAt(station->AddressOf(name)), nullptr);
}

// The last argument names each case after its device, so device names must be unique and limited
// to characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(DefaultStation, TakeAwayTest,
    ::testing::Values(TakeAwayCase { "SG", "is no point of this station" },
        TakeAwayCase { "CAL", "is no point of this station" },
        TakeAwayCase { "CG", "is no point of this station" },
        TakeAwayCase { "AT", "is no point of this station" },
        // The switches are named first by the relays of the links they close.
        TakeAwayCase { "SI1", "names no switch" }, TakeAwayCase { "SI2", "names no switch" }),
    [](const auto& info) { return std::string(info.param.Device); });

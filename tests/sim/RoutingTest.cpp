/*
 * Runs the program's own search, routing and level code against the simulated default station and
 * checks what reaches the scope inputs. SetUp fills in the device handles through the searches; a
 * test then switches a source on, gives RouteSignal a path text and reads the result with F.At.
 * The source has to be running, since an input without a signal cannot tell where it is connected.
 * The same chain serves to check origin, loading, cable delay, compensated level and the effect of
 * a stuck relay.
 */
#include "StationTestSupport.h"

#include "gpib/GpibDevice.h"
#include "instruments/Calibrator.h"
#include "instruments/CompData.h"
#include "instruments/InstrumentDiscovery.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "sim/instruments/SwitchMatrix.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

// The default station found by the program's own searches, with every
// source running so that each input shows where its signal comes from.
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(F.Station) << F.Error.toStdString();
        // The bus is set up before the searches, which look for their instruments on it.
        GpibInitBus(F.Ctx, 1);
        F.Ctx.State.ScopeDevice = FindDevice(F.Ctx, QStringLiteral("ID?"), QStringLiteral("!TDS 7"));
        FindAttenuator(F.Ctx);
        FindSignalGenerator(F.Ctx);
        FindCalibrationGenerator(F.Ctx);
        FindCalibrator(F.Ctx);
        FindSwitch(F.Ctx);
        // Zero means not found. Stopping here keeps the routing tests from running with half of
        // the switching missing.
        ASSERT_NE(F.Ctx.State.SwitchDevice2, 0);
    }
    // Gives an empty string when nothing arrives, which is what the path test expects at every
    // input a path does not name.
    QString Origin(const QString& input) const { return F.At(input).Origin; }

    StationFixture F;
};

// Every path is checked at all five inputs, so a signal that turns up where it does not belong is
// caught too.
const QStringList Inputs = { QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3"),
    QStringLiteral("CH4"), QStringLiteral("AUXTR") };

} // namespace

TEST_F(RoutingTest, ProgramFindsEveryRoleOfTheDefaultStation)
{
    // A reference and not a copy, so that the AutoMode read below is the value after LoadCompData
    // has run.
    const auto& s = F.Ctx.State;
    EXPECT_NE(s.ScopeDevice, 0);
    EXPECT_EQ(s.SGName, QStringLiteral("SG 5030"));
    EXPECT_EQ(s.SGType, 5030);
    EXPECT_EQ(s.CGName, QStringLiteral("CG 5001"));
    EXPECT_EQ(s.CalibratorName, QStringLiteral("Fluke 5100A/B"));
    EXPECT_EQ(s.SwitchName, QStringLiteral("SI 5020"));
    EXPECT_EQ(s.ATName, QStringLiteral("AT 5010"));
    EXPECT_EQ(s.PGName, QStringLiteral("PG 509"));
    LoadCompData(F.Ctx);
    EXPECT_EQ(s.AutoMode, 0); // both compensation files read
    // The text after << is evaluated only when the check fails, that is when there is a first
    // message to show.
    EXPECT_TRUE(F.Op.Messages().empty()) << F.Op.Messages().front().Text.toStdString();
}

TEST_F(RoutingTest, EveryPathTextConnectsWhatItShould)
{
    SetCalibrator(F.Ctx, 1.0f, QStringLiteral("V"), 0.0f);
    GpibSend(F.Ctx, F.Ctx.State.SGDevice, QStringLiteral("AMPL 1;FRE 1E6;OUT ON"));
    GpibSend(F.Ctx, F.Ctx.State.CGDevice, QStringLiteral("MODE EDGE;FREQ  1.0E+6;OUT ON"));
    // Gives the AUX input a source of its own, without which the path "CH1,AUX" would show
    // nothing.
    ASSERT_TRUE(F.Station->Bench().Connect(QStringLiteral("BENCH:SG504"), QStringLiteral("AUX"), 10.0));

    const QString sg = QStringLiteral("SG 5030");
    const QString cal = QStringLiteral("CALIB");
    const QString cg = QStringLiteral("CG");
    // Each path text stands with the inputs it must feed and the origin expected there.
    // "CH1,CALIB" and "CALIB,CH1" must give the same result, and the empty path must leave all
    // inputs without a signal.
    const std::vector<std::pair<QString, std::map<QString, QString>>> cases = {
        { QStringLiteral("CH1,CALIB"), { { "CH1", cal } } },
        { QStringLiteral("CALIB,CH1"), { { "CH1", cal } } },
        { QStringLiteral("CH2,CALIB"), { { "CH2", cal } } },
        { QStringLiteral("CH4,CALIB"), { { "CH4", cal } } },
        { QStringLiteral("SG,CH1"), { { "CH1", sg } } },
        { QStringLiteral("SG,CH3"), { { "CH3", sg } } },
        { QStringLiteral("CH1,SG"), { { "CH1", sg } } },
        { QStringLiteral("CH1,CG,C50"), { { "CH1", cg } } },
        { QStringLiteral("CH1,CH2,CG"), { { "CH1", cg }, { "CH2", cg } } },
        { QStringLiteral("CH1,CH3,CG"), { { "CH1", cg }, { "CH3", cg } } },
        { QStringLiteral("CH1,CH4,CG"), { { "CH1", cg }, { "CH4", cg } } },
        { QStringLiteral("CH1,CG"), { { "CH1", cg } } },
        { QStringLiteral("CH1,CGTR"), { { "CH1", QStringLiteral("CGTR") } } },
        { QStringLiteral("PRCAL,CH1"), { { "CH1", QStringLiteral("PROBECOMP") } } },
        { QStringLiteral("CH1,PRCAL"), { { "CH1", QStringLiteral("PROBECOMP") } } },
        { QStringLiteral("CG,CH3"), { { "CH3", cg } } },
        { QStringLiteral("CG,CH3,-SIGOUT,-CH1"), { { "CH3", cg }, { "CH1", QStringLiteral("SIGOUT") } } },
        { QStringLiteral("CG,CH3,-DLYDTR,-CH1"), { { "CH3", cg }, { "CH1", QStringLiteral("DELTR") } } },
        { QStringLiteral("CG,CH3,-MAINTR,-CH1"), { { "CH3", cg }, { "CH1", QStringLiteral("MAINTR") } } },
        { QStringLiteral("CH1,AUX"), { { "CH1", QStringLiteral("SG 504") } } },
        { QStringLiteral("CH1,AUXTR,SG"), { { "CH1", sg }, { "AUXTR", sg } } },
        { QString(), {} },
    };
    for (const auto& [path, expected] : cases) {
        // Nothing is reset between the cases, so each path also has to clear the one before it:
        // after "CH1,CH4,CG" the path "CH1,CG" must leave CH4 empty.
        RouteSignal(F.Ctx, path);
        for (const QString& input : Inputs) {
            const auto it = expected.find(input);
            EXPECT_EQ(Origin(input), it == expected.end() ? QString() : it->second)
                << "path \"" << path.toStdString() << "\" at " << input.toStdString();
        }
    }
    EXPECT_EQ(F.Station->Network().Conflicts(), 0);
    EXPECT_TRUE(F.Op.Messages().empty()) << F.Op.Messages().front().Text.toStdString();
}

TEST_F(RoutingTest, C50LoadsTheEdgeLikeTheSecondChannelDoes)
{
    for (const QString input : { "CH1", "CH2", "CH3", "CH4" })
        F.Scope->Impedance[input] = 50.0;
    GpibSend(F.Ctx, F.Ctx.State.CGDevice, QStringLiteral("MODE EDGE;FREQ  1.0E+6;OUT ON"));
    // C50 takes the place of the second channel's 50 ohm load, so CH1 alone must see the same
    // level as CH1 and CH3 together.
    RouteSignal(F.Ctx, QStringLiteral("CH1,CG,C50"));
    const double alone = F.At(QStringLiteral("CH1")).PeakToPeak();
    RouteSignal(F.Ctx, QStringLiteral("CH1,CH3,CG"));
    EXPECT_NEAR(F.At(QStringLiteral("CH1")).PeakToPeak(), alone, 1e-12);
    EXPECT_NEAR(F.At(QStringLiteral("CH3")).PeakToPeak(), alone, 1e-12);
    // A source that gives 1 V into 50 ohm holds 2 V behind 50 ohm; two 50 ohm loads in parallel
    // make 25 ohm, and 2 * 25 / 75 is 2/3 V.
    EXPECT_NEAR(alone, 2.0 / 3.0, 1e-9); // 1 V into 50 ohm, now into 25 ohm
}

TEST_F(RoutingTest, ChannelPathDelaysAreWhatTheSkewFileCompensates)
{
    QFile file(F.Station->StationFolder() + QStringLiteral("/SysSkew.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splits at commas and at white space alike, so line breaks in the file do not matter.
    const QStringList fields = QString::fromLatin1(file.readAll())
                                   .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 16);
    GpibSend(F.Ctx, F.Ctx.State.CGDevice, QStringLiteral("MODE EDGE;FREQ  1.0E+6;OUT ON"));
    // CH1 is the reference, so the loop starts at 2. The list counts from zero: the skew of CH2 is
    // fields[1].
    for (int k = 2; k <= 4; ++k) {
        RouteSignal(F.Ctx, QStringLiteral("CH1,CH%1,CG").arg(k));
        const double skew = F.At(QStringLiteral("CH%1").arg(k)).Delay - F.At(QStringLiteral("CH1")).Delay;
        EXPECT_NEAR(skew, fields[k - 1].toDouble(), 1e-15) << k;
        // Without this check a station with no delays and a file full of zeros would pass.
        EXPECT_NE(skew, 0.0);
    }
}

TEST_F(RoutingTest, CompensatedGeneratorSettingsArriveLevelAtTheScope)
{
    F.Scope->Impedance[QStringLiteral("CH1")] = 50.0;
    LoadCompData(F.Ctx);
    F.Ctx.State.AutoMode = -1;
    // The route is set once and stays for all cases; only the generator setting changes.
    RouteSignal(F.Ctx, QStringLiteral("SG,CH1"));
    struct Case {
        // Outside the attenuator windows the program scales from row 0, which
        // leaves the station's DC loss uncorrected: about 0.5 %.
        float Megahertz;
        float Volts;
        double Tolerance; // relative
    };
    const Case cases[] = {
        { 0.05f, 0.006f, 2e-3 },
        { 0.05f, 3.0f, 2e-3 },
        { 100.0f, 0.03f, 2e-3 },
        { 250.0f, 0.5f, 1e-2 },
        { 500.0f, 0.1f, 1e-2 },
        { 450.0f, 1.2f, 2e-3 },
        { 50.0f, 5.0f, 2e-3 },
        { 100.0f, 0.2f, 1e-2 },
    };
    for (const Case& c : cases) {
        SetSG(F.Ctx, c.Megahertz, c.Volts);
        const Signal at = F.At(QStringLiteral("CH1"));
        // The quotient makes the tolerance relative: 2e-3 allows 12 uV at 6 mV. The rows with 1e-2
        // leave room for the uncorrected loss of about 0.5 %, which 2e-3 would reject.
        EXPECT_NEAR(at.PeakToPeak() / c.Volts, 1.0, c.Tolerance) << c.Megahertz << " MHz " << c.Volts << " V";
        EXPECT_NEAR(at.Frequency, c.Megahertz * 1e6, 1.0);
    }
}

TEST_F(RoutingTest, AStuckRelayLeavesItsPathOpen)
{
    InstrumentFaults faults;
    faults.StuckRelays << QStringLiteral("B1"); // CALIB onto the bus
    auto si1 = std::dynamic_pointer_cast<SwitchMatrix>(F.Station->Device(QStringLiteral("SI1")));
    // The cast gives null if the device is of another type, so this must hold before the fault is
    // set through the pointer.
    ASSERT_TRUE(si1);
    si1->SetFaults(faults);
    // The calibrator is running, so a missing signal at CH1 can only be due to the path.
    SetCalibrator(F.Ctx, 1.0f, QStringLiteral("V"), 0.0f);
    RouteSignal(F.Ctx, QStringLiteral("CH1,CALIB"));
    EXPECT_FALSE(F.At(QStringLiteral("CH1")).Present());
    // The switch still lists B1 as set although no signal passes: its answer does not reveal the
    // stuck relay, only the signal does.
    EXPECT_TRUE(
        GpibQuery(F.Ctx, F.Ctx.State.SwitchDevice, QStringLiteral("Set?")).contains(QLatin1String("B1")));
}

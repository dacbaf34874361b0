// The instrument routines against the station's simulated instruments: the
// commands must be understood (no error in the status byte) and leave the
// instruments set as asked.
#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"

#include "sim/instruments/Attenuator.h"
#include "sim/instruments/CalibrationGenerator.h"
#include "sim/instruments/Fluke5100.h"
#include "sim/instruments/Fluke6060.h"
#include "sim/instruments/Sg5030.h"
#include "sim/instruments/SmeGenerator.h"
#include "sim/instruments/SwitchMatrix.h"
#include "support/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tested after the commands have run: the bit being clear means the simulated instrument
// understood what it was sent.
constexpr uint8_t ErrorBit = 0x20;

// Status byte after the power-on request has been polled away.
template <typename Device> std::shared_ptr<Device> Fresh(std::shared_ptr<Device> device)
{
    // Without this poll the power-on request would still be in the status byte when a test reads
    // it.
    device->SerialPoll();
    return device;
}

// Attach puts a simulated instrument on the bus and returns the handle for the program state. The
// tests keep their own shared pointer to the same object and read its settings directly, so they
// check the effect of a command and not its text.
class SimulatedInstrumentsTest : public ::testing::Test {
protected:
    InstrumentFixture B;
    ProgramState& S = B.Ctx.State;
};

// Follows one generator and attenuator through a compensated setting, a change of frequency, an
// uncompensated setting and a reset. The steps build on each other through the remembered
// amplitude and factor, so they cannot be reordered.
TEST_F(SimulatedInstrumentsTest, Sg5030AndAttenuatorFollowCompensatedSettings)
{
    auto sg = Fresh(std::make_shared<Sg5030>(QStringLiteral("SG 5030")));
    auto at = Fresh(std::make_shared<Attenuator>(QStringLiteral("AT 5010")));
    S.SGDevice = B.Attach(10, sg);
    S.ATDevice = B.Attach(11, at);
    S.SGType = 5030;
    S.AutoMode = -1;
    S.CompTable[0][0] = 3.02f;
    S.CompTable[0][3] = 3.1f;

    SetSG(B.Ctx, 0.05f, 0.006f);
    EXPECT_DOUBLE_EQ(at->Factor(), 500.0);
    EXPECT_NEAR(sg->Amplitude(), 3.02, 1e-6);
    EXPECT_NEAR(sg->Frequency(), 50e3, 1e-3);
    EXPECT_TRUE(sg->OutputOn());
    // The generator must be back in local after a setting, so that its front panel can be used.
    EXPECT_FALSE(sg->Remote());

    // Keeps the 0.006 V pp from before; 100 MHz selects row 3, so the level moves from 3.02 to
    // 3.1.
    SetSG(B.Ctx, 100.0f, 0.0f);
    EXPECT_NEAR(sg->Frequency(), 100e6, 1.0);
    EXPECT_NEAR(sg->Amplitude(), 3.1, 1e-6);

    // The negative frequency turns compensation off for this call. With it, 1.2 V pp would take
    // factor 2.5 and a level near 3 V; without it the factor returns to 1 and 1.2 V is sent as it
    // is.
    SetSG(B.Ctx, -250.0f, 1.2f);
    EXPECT_DOUBLE_EQ(at->Factor(), 1.0);
    EXPECT_NEAR(sg->Amplitude(), 1.2, 1e-6);
    EXPECT_NEAR(sg->Frequency(), 250e6, 1.0);
    EXPECT_EQ(sg->SerialPoll() & ErrorBit, 0);
    EXPECT_EQ(at->SerialPoll() & ErrorBit, 0);

    ResetSG(B.Ctx);
    EXPECT_FALSE(sg->OutputOn());
    EXPECT_NEAR(sg->Amplitude(), 0.01, 1e-9);
    EXPECT_NEAR(sg->Frequency(), 1000.0, 1e-6);
    // The attenuator's INIT also means factor 1, which matches the undivided state after a reset.
    EXPECT_DOUBLE_EQ(at->Factor(), 1.0);
    EXPECT_EQ(sg->SerialPoll() & ErrorBit, 0);
    EXPECT_EQ(at->SerialPoll() & ErrorBit, 0);
}

TEST_F(SimulatedInstrumentsTest, RmsGeneratorsReceiveRmsLevels)
{
    {
        InstrumentFixture bench;
        auto sme = Fresh(std::make_shared<SmeGenerator>(QStringLiteral("SME03"), 3));
        bench.Ctx.State.SGDevice = bench.Attach(10, sme);
        bench.Ctx.State.SGType = 3000;
        // ResetSG leaves the output off, so OutputOn below can only come from the SetSG that
        // follows.
        ResetSG(bench.Ctx);
        SetSG(bench.Ctx, 100.0f, 2.0f);
        EXPECT_NEAR(sme->LevelVoltsRms(), 2.0 / (2.0 * std::sqrt(2.0)), 1e-6);
        EXPECT_NEAR(sme->Frequency(), 100e6, 1.0);
        EXPECT_TRUE(sme->OutputOn());
        EXPECT_EQ(sme->SerialPoll() & ErrorBit, 0);
    }
    {
        InstrumentFixture bench;
        auto fluke = Fresh(std::make_shared<Fluke6060>(QStringLiteral("6061A"), QStringLiteral("6061A")));
        bench.Ctx.State.SGDevice = bench.Attach(10, fluke);
        bench.Ctx.State.SGType = 6061;
        ResetSG(bench.Ctx);
        SetSG(bench.Ctx, 1.0f, 10.5f);
        EXPECT_NEAR(fluke->LevelVoltsRms(), 0.5, 1e-6);
        EXPECT_NEAR(fluke->Frequency(), 1e6, 1e-3);
        EXPECT_TRUE(fluke->OutputOn());
        EXPECT_EQ(fluke->SerialPoll() & ErrorBit, 0);
    }
}

// The prefixed functions *V and 4V must set the same value as plain V, with its sign kept.
TEST_F(SimulatedInstrumentsTest, Fluke5100TakesEveryCommandForm)
{
    auto cal = Fresh(std::make_shared<Fluke5100>(QStringLiteral("Fluke 5100B")));
    S.CalibratorDevice = B.Attach(7, cal);
    S.CalibratorType = 5100;

    struct Case {
        float Value;
        const char* Function;
        float Frequency;
    };
    const Case cases[] = { { 0.5f, "V", 0 }, { -1.5f, "V", 0 }, { 1.0f, "V", 1000 }, { 2.0f, "*V", 0 },
        { 0.5f, "4V", 0 }, { 5e-05f, "V", 0 }, { -200.0f, "*V", 0 } };
    // The cases share one calibrator and run in order, so each starts from the settings of the one
    // before. The 2.0 V case follows the one at 1000 Hz and therefore also checks that frequency 0
    // replaces the earlier frequency.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Function);
        SetCalibrator(B.Ctx, c.Value, QString::fromLatin1(c.Function), c.Frequency);
        EXPECT_EQ(cal->SerialPoll() & ErrorBit, 0);
        EXPECT_TRUE(cal->Operating());
        EXPECT_NEAR(cal->Value(), c.Value, 1e-9);
        EXPECT_NEAR(cal->FrequencyHz(), c.Frequency, 1e-9);
        EXPECT_FALSE(cal->Remote());
    }
    ResetCalibrator(B.Ctx);
    EXPECT_FALSE(cal->Operating());
}

// Banks A and B belong to the first unit; C and D are banks A and B of the second. CH1:A1D1 thus
// closes A1 on the first and B1 on the second, and CALIB:C2B3 closes A2 on the second and B3 on
// the first.
TEST_F(SimulatedInstrumentsTest, SwitchUnitsCloseExactlyThePath)
{
    auto first = Fresh(std::make_shared<SwitchMatrix>(QStringLiteral("SI 5020 1"), 5020));
    auto second = Fresh(std::make_shared<SwitchMatrix>(QStringLiteral("SI 5020 2"), 5020));
    S.SwitchDevice = B.Attach(21, first);
    S.SwitchDevice2 = B.Attach(22, second);
    S.SwitchType = 5020;
    S.SwitchConfig = QStringLiteral("CH1:A1D1;CH3:A3D3;CALIB:C2B3;CG:B1C4;SIGOUT:B2B4;");

    RouteSignal(B.Ctx, QStringLiteral("CH1,CALIB"));
    EXPECT_EQ(first->ClosedRelays(), (QStringList { "A1", "B3" }));
    EXPECT_EQ(second->ClosedRelays(), (QStringList { "A2", "B1" }));

    // A minus sign takes just the first relay of a name: -SIGOUT closes B2 but not B4, and -CH1
    // closes A1 but not D1. A2 and B1 on the second unit, closed by the route before, must be open
    // again.
    RouteSignal(B.Ctx, QStringLiteral("CG,CH3,-SIGOUT,-CH1"));
    EXPECT_EQ(first->ClosedRelays(), (QStringList { "A1", "A3", "B1", "B2" }));
    EXPECT_EQ(second->ClosedRelays(), (QStringList { "A4", "B3" }));
    EXPECT_EQ(first->SerialPoll() & ErrorBit, 0);
    EXPECT_EQ(second->SerialPoll() & ErrorBit, 0);

    // An empty path opens all relays and, unlike a route with names, returns the units to local.
    RouteSignal(B.Ctx, QString());
    EXPECT_TRUE(first->ClosedRelays().isEmpty());
    EXPECT_TRUE(second->ClosedRelays().isEmpty());
    EXPECT_FALSE(first->Remote());
}

TEST_F(SimulatedInstrumentsTest, CalibrationGeneratorReset)
{
    auto cg = Fresh(std::make_shared<CalibrationGenerator>(QStringLiteral("CG 5011"), 5011));
    S.CGDevice = B.Attach(8, cg);
    // Written straight to the instrument to give the reset an active output to switch off; the
    // ASSERT confirms that starting point.
    cg->Write("MODE MKRS;U/D  20E-9;OUT ON");
    ASSERT_TRUE(cg->OutputOn());
    ResetCalibrationGenerator(B.Ctx);
    EXPECT_FALSE(cg->OutputOn());
    EXPECT_EQ(cg->SerialPoll() & ErrorBit, 0);
    EXPECT_FALSE(cg->Remote());
}

} // namespace

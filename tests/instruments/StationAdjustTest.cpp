// AdjustSignal on the default simulated station: the simulated scope measures
// what the generator puts through the switch and the cabling.
#include "instruments/AdjustSignal.h"
#include "instruments/CompData.h"
#include "instruments/InstrumentDiscovery.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "support/TestPaths.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ScriptedOperator.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "sim/SimStation.h"
#include "sim/instruments/Sg5030.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class StationAdjustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        Station = SimStation::Load(StationsFolder() + QStringLiteral("/default/station.json"), &error);
        ASSERT_TRUE(Station) << error.toStdString();
        Ctx.Driver = &Station->Driver();
        Ctx.Time = &Station->Clock();
        Ctx.Op = &Op;
        S.StationFolder = Station->StationFolder();
        GpibInitBus(Ctx, 1);
        S.ScopeDevice = FindDevice(Ctx, QStringLiteral("ID?"), QStringLiteral("!TDS 7"));
        ASSERT_NE(S.ScopeDevice, 0);
        FindAttenuator(Ctx);
        FindSignalGenerator(Ctx);
        FindCalibrationGenerator(Ctx);
        FindCalibrator(Ctx);
        FindSwitch(Ctx);
        ASSERT_NE(S.SGDevice, 0);
        ASSERT_NE(S.SwitchDevice2, 0);
    }

    // Channel 1 set up to see a 50 MHz sine of 0.5 V pp.
    void ScopeOnChannel1(const QString& impedance)
    {
        GpibSend(Ctx, S.ScopeDevice, QStringLiteral("CH1:IMP ") + impedance);
        for (const char* command : { "HEAD OFF", "SEL:CH1 ON", "SEL:CONTROL CH1", "CH1:SCA 0.1", "CH1:POS 0",
                 "HOR:MAI:SCA 20E-9", "TRIG:MAI:EDGE:SOU CH1", "TRIG:MAI:LEV 0" })
            GpibSend(Ctx, S.ScopeDevice, QString::fromLatin1(command));
    }

    double Measure(const QString& type)
    {
        GpibSend(Ctx, S.ScopeDevice, QStringLiteral("MEASU:IMM:TYP ") + type + QStringLiteral(";SOU CH1"));
        GpibSend(Ctx, S.ScopeDevice, QStringLiteral("TRIG:MAI SETL"));
        Delay(Ctx, 3.0f);
        return Val(GpibQuery(Ctx, S.ScopeDevice, QStringLiteral("MEASU:IMM:VAL?")));
    }

    std::unique_ptr<SimStation> Station;
    ScriptedOperator Op;
    Context Ctx;
    ProgramState& S = Ctx.State;
};

TEST_F(StationAdjustTest, MisSetGeneratorIsBroughtWithinToleranceAutomatically)
{
    LoadCompData(Ctx);
    ASSERT_EQ(S.AutoMode, 0) << "both compensation files of the default station load";
    S.AutoMode = -1;
    RouteSignal(Ctx, QStringLiteral("SG,CH1"));
    ScopeOnChannel1(QStringLiteral("FIFTY"));
    SetSG(Ctx, 50.0f, 0.5f);
    // Somebody turned the knobs: 3 % low in frequency, 20 % high in level.
    auto sg = std::dynamic_pointer_cast<Sg5030>(Station->Device(QStringLiteral("SG")));
    ASSERT_TRUE(sg);
    GpibSend(Ctx, S.SGDevice, QStringLiteral("FRE 48.5E6;AMPL ") + QString::number(sg->Amplitude() * 1.2));
    const double before = Measure(QStringLiteral("PK2"));
    ASSERT_GT(std::abs(before / 0.5 - 1.0), 0.1);

    AdjustSignal(Ctx, S.ScopeDevice, 50.0f, 1.0f, 0.5f, 2.0f);

    EXPECT_TRUE(Op.Messages().empty()) << Op.Messages().front().Text.toStdString();
    EXPECT_FALSE(S.AbortTest);
    EXPECT_NEAR(Measure(QStringLiteral("FREQ")), 50e6, 0.5e6);
    EXPECT_NEAR(Measure(QStringLiteral("PK2")), 0.5, 0.01);
}

TEST_F(StationAdjustTest, OperatorFollowsTheInstructionsOnAManualGenerator)
{
    // No generator on the bus for this run: the SG 504 on the bench is set
    // by hand, by the bench reading the prompts.
    S.SGDevice = 0;
    S.SGType = 0;
    S.SGName = QStringLiteral("Signal Generator");
    Station->Bench().Install(Op);
    ShowMessage(Ctx, QStringLiteral("Connect the SG 504 to CH1."), 64, QStringLiteral("Analog Bandwidth"));
    // The hand cable goes into the high-impedance input.
    ScopeOnChannel1(QStringLiteral("MEG"));
    PromptSGSetting(Ctx, 45.0f, 0.35f); // a first setting, off in both

    Op.ClearCalls();
    // A bench that does not follow would keep the loop going: give up.
    int answered = 0;
    Op.Fallback = [&](const ScriptedOperator::Call& call) {
        return ++answered > 20 ? ButtonCancel : ScriptedOperator::AffirmativeButton(call.Style);
    };
    AdjustSignal(Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);

    QStringList texts;
    for (const auto& m : Op.Messages())
        texts << m.Text;
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
        "The frequency is out of limit!\nIncrease the Signal Generator output frequency to 50.0 MHz.|"
        "The amplitude is out of limit!\nIncrease the Signal Generator output amplitude to  500 mV P-P.");
    EXPECT_TRUE(Station->Bench().Unhandled().isEmpty())
        << Station->Bench().Unhandled().join('\n').toStdString();
    EXPECT_FALSE(S.AbortTest);
    EXPECT_NEAR(Measure(QStringLiteral("FREQ")), 50e6, 1.5e6);
    EXPECT_NEAR(Measure(QStringLiteral("PK2")), 0.5, 0.015);
}

} // namespace

#include "scope/ScopeCatalogue.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"
#include "support/TestRun.h"
#include "verification/DelayChannels.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

bool HasDeltaTime(const ModelStation& s)
{
    return s.Protocol->MenuEnabled(Control::DeltaTime);
}

// The four tests pass with the number of lines each should print; Delta
// Time only where the model has it.
void ExpectTimingTestsPass(ModelStation& s, const char* mode)
{
    const std::string model = s.Ctx.State.ScopeModel.toStdString() + " (" + mode + ")";
    const TestRun delay = RunTest(s, DelayTest);
    EXPECT_EQ(delay.Result, 1) << model << "\n" << delay.Text();
    EXPECT_EQ(delay.Results().size(), MeasuresOneDelay(s.Ctx.State.ScopeModel) ? 1 : 6) << model;

    const TestRun sampleRate = RunTest(s, SampleRateTest);
    EXPECT_EQ(sampleRate.Result, 1) << model << "\n" << sampleRate.Text();
    EXPECT_EQ(sampleRate.Results().size(), 1) << model;

    if (HasDeltaTime(s)) {
        const TestRun deltaTime = RunTest(s, DeltaTimeTest);
        EXPECT_EQ(deltaTime.Result, 1) << model << "\n" << deltaTime.Text();
        EXPECT_EQ(deltaTime.Results().size(), 1) << model;
    }

    const TestRun triggerTime = RunTest(s, TriggerTimeTest);
    EXPECT_EQ(triggerTime.Result, 1) << model << "\n" << triggerTime.Text();
    EXPECT_EQ(triggerTime.Results().size(), 4) << model;
}

TEST(TimingTestsEndToEnd, EveryModelPassesInAutoMode)
{
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(info.Model);
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        ASSERT_NE(s.Ctx.State.AutoMode, 0) << info.Model;
        EXPECT_EQ(HasDeltaTime(s), info.DeltaTime) << info.Model;
        ExpectTimingTestsPass(s, "auto");
    }
}

TEST(TimingTestsEndToEnd, SampleModelsPassInManualModeWithTheBench)
{
    // An early and a late model, a 6xx and a scope with AUX inputs.
    for (const char* model : { "540", "754D", "640A", "520A" }) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(model);
        options.Manual = true;
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        ASSERT_EQ(s.Ctx.State.AutoMode, 0) << model;
        ExpectTimingTestsPass(s, "manual");
        EXPECT_TRUE(s.Bench->Simulation()->Bench().Unhandled().isEmpty())
            << model << ": "
            << s.Bench->Simulation()->Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(TimingTestsEndToEnd, ManualDelayAsksForTheCouplerAndEachMove)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    options.Manual = true;
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    const size_t before = s.Op.Messages().size();
    EXPECT_EQ(RunTest(s, DelayTest).Result, 1);
    QStringList prompts;
    const auto messages = s.Op.Messages();
    for (size_t i = before; i < messages.size(); ++i) {
        if (messages[i].Title == QLatin1String("Delay Between Channels"))
            prompts << messages[i].Text;
    }
    EXPECT_EQ(prompts,
        (QStringList { "Connect SG 5030 through a Dual Input Coupler to CH 1 and CH 2.\n"
                       "Use a 50 ohm termination at the center connector of the Dual Input Coupler.",
            "Move the signal from CH 2 to CH 3.", "Move the signal from CH 3 to CH 4." }));
}

// One fault on a TDS 544A (it has all four tests) in automatic operation.
struct FaultCase {
    const char* Name;
    QJsonObject Faults;
    int FailingTest;
    int FailedLines;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TimingFault : public testing::TestWithParam<FaultCase> { };

TEST_P(TimingFault, FailsItsOwnTestOnly)
{
    const FaultCase& c = GetParam();
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    options.ScopeFaults = c.Faults;
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    ASSERT_NE(s.Ctx.State.AutoMode, 0);

    for (const int test : { 1, 2, DelayTest, SampleRateTest, DeltaTimeTest, TriggerTimeTest }) {
        const TestRun run = RunTest(s, test);
        if (test == c.FailingTest) {
            EXPECT_EQ(run.Result, -1) << run.Text();
            EXPECT_EQ(run.Failed().size(), c.FailedLines) << run.Text();
        } else {
            EXPECT_EQ(run.Result, 1) << "test " << test << "\n" << run.Text();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnA544A, TimingFault,
    testing::Values(
        // 330 ps on CH 4 against 250 ps: the three lines with CH 4 fail.
        FaultCase { "ChannelSkew",
            QJsonObject { { QStringLiteral("CH4"), QJsonObject { { QStringLiteral("skewPs"), 330.0 } } } },
            DelayTest, 3 },
        // 40 ppm against 25 ppm; Delta Time's 20 ns moves by 0.8 ps only.
        FaultCase { "TimeBase", QJsonObject { { QStringLiteral("timebasePpm"), 40.0 } }, SampleRateTest, 1 },
        // 1.5 % of 20 ns is 300 ps, beyond 240.5 ps; cursors and delays
        // between channels do not use the interpolated measurement.
        FaultCase { "InterpolatedTime", QJsonObject { { QStringLiteral("interpolatedTimePercent"), 1.5 } },
            DeltaTimeTest, 1 },
        // 2 ns more width: the 100 MHz limits read 7.2 and 7.0 ns against
        // 6.5 ns; at 250 kHz 2 ns is lost in the 20 ns fine steps.
        FaultCase {
            "PulseWidth", QJsonObject { { QStringLiteral("pulseWidthNs"), 2.0 } }, TriggerTimeTest, 2 }),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.Name); });

} // namespace

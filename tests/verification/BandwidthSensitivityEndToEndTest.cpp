/*
 * Runs the complete bandwidth and trigger sensitivity tests against a simulated station and checks
 * results, line counts and which lines fail. Each case sets up its options, lets Start bring the
 * station up and limit the scripted operator's patience, then runs tests by number on that same
 * station. Healthy stations are covered for each catalogue model in auto mode and for four models
 * in manual mode. The fault cases weaken one channel or one trigger and check that the damage
 * stays where it belongs.
 */
#include "scope/ScopeCatalogue.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"
#include "support/TestRun.h"
#include "verification/AnalogBandwidth.h"
#include "verification/TriggerSensitivity.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// An operator who gives up after this many error messages in a row, so a
// bench that cannot follow a prompt fails the test instead of looping.
constexpr int PatienceMessages = 40;

// The limit goes in as the operator's fallback answer. A message whose title does not end in
// "Error" sets the count back to 0, so only an unbroken run of errors adds up; the 41st in a row
// is answered with Cancel.
void LimitPatience(ModelStation& s)
{
    // The count is shared with the lambda because the lambda stays in the station's operator after
    // this function has returned; a captured reference to a local would dangle.
    auto count = std::make_shared<int>(0);
    s.Op.Fallback = [count](const ScriptedOperator::Call& call) {
        *count = call.Title.endsWith(QLatin1String("Error")) ? *count + 1 : 0;
        if (*count > PatienceMessages)
            return static_cast<int>(ButtonCancel);
        return ScriptedOperator::AffirmativeButton(call.Style);
    };
}

// A failed start is only recorded here, since a fatal assertion cannot be used in a function that
// returns a value. Callers therefore have to assert s->Protocol before they run a test. The
// patience limit is installed after StartUp and does not apply to prompts shown during it.
std::unique_ptr<ModelStation> Start(const ModelStation::Options& options)
{
    auto s = std::make_unique<ModelStation>(options);
    EXPECT_TRUE(s->StartUp()) << s->Error.toStdString();
    if (s->Protocol)
        LimitPatience(*s);
    return s;
}

int BandwidthLinesExpected(const ProgramState& state)
{
    // Scopes with AUX inputs have two full channels at ten scales and two reduced ones at two, 20
    // + 4 = 24 lines; the others have 4 x 10 = 40.
    return state.ScopeClass22 ? 2 * 10 + 2 * 2 : 4 * 10;
}

int SensitivityLinesExpected(const ProgramState& state)
{
    // An amplitude of 0 means there is no auxiliary trigger to measure, which leaves out two
    // lines.
    return AuxTriggerSettings(state.ScopeModel).Amplitude != 0.0f ? 10 : 8;
}

QStringList Unhandled(const ModelStation& s)
{
    return s.Bench->Simulation()->Bench().Unhandled();
}

// Both tests run one after the other on the same station, so the second also shows that the first
// left it usable. Line counts are checked beside the result because a run that skipped lines could
// still report a pass. The mode only labels failure messages.
void ExpectHealthy(ModelStation& s, const char* mode)
{
    const std::string model = s.Ctx.State.ScopeModel.toStdString();
    const TestRun bandwidth = RunTest(s, BandwidthTest);
    EXPECT_EQ(bandwidth.Result, 1) << mode << " " << model << "\n" << bandwidth.Text();
    EXPECT_EQ(bandwidth.Results().size(), BandwidthLinesExpected(s.Ctx.State)) << mode << " " << model;
    const TestRun sensitivity = RunTest(s, SensitivityTest);
    EXPECT_EQ(sensitivity.Result, 1) << mode << " " << model << "\n" << sensitivity.Text();
    EXPECT_EQ(sensitivity.Results().size(), SensitivityLinesExpected(s.Ctx.State)) << mode << " " << model;
    EXPECT_TRUE(Unhandled(s).isEmpty())
        << mode << " " << model << ": " << Unhandled(s).join(QLatin1Char('\n')).toStdString();
}

class EveryModelInAutoMode : public ::testing::TestWithParam<const char*> { };

// AutoMode is 1 for partial auto, -1 for full auto and 0 for manual, so a plain test for non-zero
// would not tell the first two apart.
TEST_P(EveryModelInAutoMode, PassesBothTests)
{
    ModelStation::Options options;
    options.Model = QString::fromLatin1(GetParam());
    const auto s = Start(options);
    ASSERT_TRUE(s->Protocol);
    // The 1 GHz models run in partial auto mode with the SG 504 by hand.
    ASSERT_EQ(s->Ctx.State.AutoMode, IsOneGigahertzModel(options.Model) ? 1 : -1);
    ExpectHealthy(*s, "auto");
}

// The vector holds pointers and not copies of the names, so the catalogue's strings must stay
// alive until the parameterised tests have run.
std::vector<const char*> AllModels()
{
    std::vector<const char*> out;
    for (const ScopeModelInfo& info : ScopeCatalogue())
        out.push_back(info.Model);
    return out;
}

// GoogleTest needs unique names of letters and digits; the model string supplies both as long as
// the catalogue has no duplicates or punctuation.
INSTANTIATE_TEST_SUITE_P(BandwidthSensitivity, EveryModelInAutoMode, ::testing::ValuesIn(AllModels()),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string("TDS") + info.param; });

TEST(BandwidthSensitivityEndToEnd, SampleModelsPassInManualModeWithTheBench)
{
    // A 1 GHz model whose SG 5030 is replaced by the SG 504, a scope with
    // AUX inputs, the 510A with its larger full-bandwidth signal, and a 540
    // with the early acquisition board.
    for (const char* model : { "784D", "520A", "510A", "540" }) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(model);
        options.Manual = true;
        const auto s = Start(options);
        ASSERT_TRUE(s->Protocol);
        ASSERT_EQ(s->Ctx.State.AutoMode, 0) << model;
        ExpectHealthy(*s, "manual");
        // The generator role is the station's again.
        EXPECT_EQ(s->Ctx.State.SGName, QStringLiteral("SG 5030")) << model;
        // The handle is checked beside the name, since both have to return to the station's own
        // generator for the tests that follow.
        EXPECT_NE(s->Ctx.State.SGDevice, 0) << model;
    }
}

TEST(BandwidthSensitivityEndToEnd, TheEarlyAcquisitionBoardOfA544A)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    // Board number 0 is the early board. It lowers the 544A's 250 MHz at 1 mV/div to 200 MHz, on
    // CH 2 alone.
    options.ScopeSettings = QJsonObject { { QStringLiteral("acqBoardId"), 0 } };
    const auto s = Start(options);
    ASSERT_TRUE(s->Protocol);
    const TestRun run = RunTest(*s, BandwidthTest);
    EXPECT_EQ(run.Result, 1) << run.Text();
    // Only CH 2 at 1 mV/div is measured at 200 MHz.
    const QStringList at1mV = run.Results().filter(QStringLiteral("  1 mV/div"));
    ASSERT_EQ(at1mV.size(), 4);
    for (const QString& line : at1mV) {
        const bool ch2 = line.startsWith(QLatin1String(" CH 2 "));
        EXPECT_TRUE(line.contains(ch2 ? QLatin1String("200 MHz") : QLatin1String("250 MHz")))
            << line.toStdString();
    }
}

int Result(ModelStation& s, int number)
{
    return RunTest(s, number).Result;
}

TEST(BandwidthSensitivityEndToEnd, AReducedBandwidthFailsThatChannelOnly)
{
    ModelStation::Options options;
    options.ScopeFaults = QJsonObject { { QStringLiteral("CH3"),
        QJsonObject { { QStringLiteral("bandwidthMHz"), 350.0 } } } };
    const auto s = Start(options);
    ASSERT_TRUE(s->Protocol);
    const TestRun run = RunTest(*s, BandwidthTest);
    EXPECT_EQ(run.Result, -1);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(run.Failed().isEmpty()) << run.Text();
    for (const QString& line : run.Failed())
        EXPECT_TRUE(line.startsWith(QLatin1String(" CH 3 "))) << line.toStdString();
    // The other tests run on the same faulty station and must still pass, so neither the narrow
    // channel nor the failed run before them may affect them.
    EXPECT_EQ(Result(*s, 1), 1);
    EXPECT_EQ(Result(*s, 2), 1);
    EXPECT_EQ(Result(*s, SensitivityTest), 1);
}

struct TriggerFaultCase {
    const char* Fault;
    double Factor; // times the healthy signal the trigger needs
    // Systems whose lines fail; a delayed trigger can only fire after the
    // main one, so an insensitive main trigger takes the delayed lines along.
    QStringList Failing;
};

// GoogleTest finds this overload by argument lookup and prints the fault's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TriggerFaultCase& c, std::ostream* os)
{
    *os << c.Fault;
}

class InsensitiveTrigger : public ::testing::TestWithParam<TriggerFaultCase> { };

TEST_P(InsensitiveTrigger, FailsThatSystemsLines)
{
    ModelStation::Options options;
    options.ScopeFaults = QJsonObject { { QLatin1String(GetParam().Fault), GetParam().Factor } };
    const auto s = Start(options);
    ASSERT_TRUE(s->Protocol);
    const TestRun run = RunTest(*s, SensitivityTest);
    EXPECT_EQ(run.Result, -1);
    ASSERT_EQ(run.Results().size(), 10) << run.Text();
    for (const QString& line : run.Results()) {
        // The system name occupies eight columns from position 29. MAIN/AUX fills them completely
        // and the shorter names are trimmed. The list lookup compares whole names, so an entry
        // MAIN does not match a MAIN/AUX line.
        const QString system = line.mid(29, 8).trimmed();
        EXPECT_EQ(line.endsWith(QLatin1String(" FAIL")), GetParam().Failing.contains(system))
            << line.toStdString();
    }
    EXPECT_EQ(Result(*s, BandwidthTest), 1);
}

// A weak main trigger leaves the MAIN/AUX lines passing, and a weak delayed trigger leaves the
// main lines passing, so each case checks the unaffected systems too.
INSTANTIATE_TEST_SUITE_P(BandwidthSensitivity, InsensitiveTrigger,
    ::testing::Values(TriggerFaultCase { "mainTriggerSensitivity", 4.0, { "MAIN", "DELAYED" } },
        TriggerFaultCase { "delayedTriggerSensitivity", 4.0, { "DELAYED" } },
        TriggerFaultCase { "auxTriggerSensitivity", 10.0, { "MAIN/AUX" } }),
    [](const ::testing::TestParamInfo<TriggerFaultCase>& info) { return std::string(info.param.Fault); });

} // namespace

#include "app/HeadlessRunner.h"
#include "app/TestRegistry.h"
#include "core/Operator.h"
#include "scope/ScopeCatalogue.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"

#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One model of the catalogue, in automatic or manual operation.
struct Case {
    const char* Model;
    bool Manual;
    // Firmware other than the station's default ("v1.4"), and the tests
    // (menu names, comma-separated) that then refuse to start, leaving
    // their status N/A.
    const char* Firmware = nullptr;
    const char* Refused = "";
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.Model << (c.Manual ? " manual" : " auto");
    if (c.Firmware)
        *os << " firmware " << c.Firmware;
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = std::string("TDS") + info.param.Model + (info.param.Manual ? "_Manual" : "_Auto");
    if (info.param.Firmware) {
        name += "_Firmware";
        for (const char* p = info.param.Firmware; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// Whether the model has the test at all: the catalogue leaves out Delta Time,
// Trigger Level and the rear panel outputs on some models.
bool ModelHasTest(const ScopeModelInfo& info, int number)
{
    const TestEntry& entry = TestTable()[static_cast<size_t>(number - 1)];
    if (entry.MenuName == QLatin1String("DeltaTime"))
        return info.DeltaTime;
    if (entry.MenuName == QLatin1String("TriggerLevel"))
        return info.TriggerLevel;
    if (entry.MenuName == QLatin1String("OutputSignals"))
        return info.OutputSignals;
    return true;
}

// The messages of a run, for the failure report.
std::string Conversation(const ScriptedOperator& op)
{
    std::string out;
    // Appended piece by piece: a chain of temporaries starting from a literal
    // trips GCC 12's overlap check at -O3.
    for (const auto& message : op.Messages()) {
        out += '[';
        out += message.Title.toStdString();
        out += "] ";
        out += message.Text.toStdString();
        out += " -> ";
        out += std::to_string(message.Answer);
        out += '\n';
    }
    return out;
}

// The number of result lines ending in a pass mark under each test's title
// on the display (-1 for a test whose title never appeared).
std::vector<int> PassedLinesByTest(const QStringList& display, const ProgramState& state)
{
    std::vector<int> passed(RunState::TestCount + 1, -1);
    int current = 0;
    for (const QString& line : display) {
        for (int n = 1; n <= RunState::TestCount; ++n) {
            if (line.startsWith(state.TestName[n] + QStringLiteral(" - "))) {
                current = n;
                passed[n] = 0;
            }
        }
        if (current != 0 && line.endsWith(QLatin1String("PASS")))
            ++passed[current];
    }
    return passed;
}

class FullSequenceOnModel : public testing::TestWithParam<Case> { };

TEST_P(FullSequenceOnModel, HealthyScopePassesEveryTestItHas)
{
    const Case& c = GetParam();
    const QString model = QString::fromLatin1(c.Model);
    const ScopeModelInfo* info = FindScopeModel(model);
    ASSERT_NE(info, nullptr) << c.Model;

    ModelStation::Options options;
    options.Model = model;
    options.Manual = c.Manual;
    if (c.Firmware)
        options.ScopeSettings[QStringLiteral("firmware")] = QString::fromLatin1(c.Firmware);
    ModelStation station(options);
    // The sequence runs without a log, as a technician may choose.
    station.Op.AnswerWhen(QStringLiteral("Do you want to create a Log File ?"), ButtonNo);
    // A question asked over and over (a signal never found) is stopped as
    // the runner stops it, so a fault ends the test rather than hanging it.
    RepeatedQuestionGuard guard;
    station.Op.Review = [&guard](const ScriptedOperator::Call& call) {
        return guard.Review(call.Title, call.Text, call.Style, call.Answer);
    };
    ASSERT_TRUE(station.StartUp()) << station.Error.toStdString();
    ProgramState& state = station.Ctx.State;
    ASSERT_EQ(state.ScopeModel, model);
    // The default station's SG 5030 cannot reach 1 GHz: those models run in
    // partial auto mode, Analog Bandwidth and Trigger Sensitivity by hand.
    const int expectedAutoMode = c.Manual ? 0 : IsOneGigahertzModel(model) ? 1 : -1;
    EXPECT_EQ(state.AutoMode, expectedAutoMode);

    const auto outcome = station.Protocol->FullSequence();
    const double ended = station.Ctx.Time->Now();
    const std::string display = station.Protocol->DisplayText().toStdString();
    EXPECT_EQ(outcome, TestProtocol::SequenceOutcome::Passed) << display << "\n" << Conversation(station.Op);
    // Every prompt was one the bench could carry out.
    EXPECT_TRUE(station.Bench->Simulation()->Bench().Unhandled().isEmpty())
        << station.Bench->Simulation()->Bench().Unhandled().join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(state.SelfCalPassed);
    // Analog Bandwidth by hand leaves the system cable to CH1 off and nothing
    // asks for it back: Delay Between Channels' automatic procedure finds no
    // signal once, and the technician puts the station back.
    int noSignal = 0;
    for (const auto& message : station.Op.Messages())
        noSignal += message.Text.startsWith(QLatin1String("Can't detect any signal")) ? 1 : 0;
    EXPECT_EQ(noSignal, expectedAutoMode == 1 ? 1 : 0) << Conversation(station.Op);

    for (const QString& line : station.DisplayLines())
        EXPECT_FALSE(line.endsWith(QLatin1String(" FAIL"))) << line.toStdString();

    const std::vector<int> passedLines = PassedLinesByTest(station.DisplayLines(), state);
    int pass = 0;
    int fail = 0;
    int na = 0;
    const QStringList status = TestProtocol::StatusLines(state, &pass, &fail, &na);
    ASSERT_EQ(status.size(), RunState::TestCount);
    int expectedNa = 0;
    for (int n = 1; n <= RunState::TestCount; ++n) {
        const bool refused = QString::fromLatin1(c.Refused)
                                 .split(QLatin1Char(','))
                                 .contains(TestTable()[static_cast<size_t>(n - 1)].MenuName);
        const bool has = ModelHasTest(*info, n) && !refused;
        expectedNa += has ? 0 : 1;
        const QString& line = status[n - 1];
        EXPECT_TRUE(line.contains(state.TestName[n] + QStringLiteral(" - "))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(has ? QLatin1String(" - PASS") : QLatin1String(" - N/A")))
            << line.toStdString() << "\n"
            << display;
        // A test that applies measured something; one that doesn't never began.
        if (has)
            EXPECT_GT(passedLines[static_cast<size_t>(n)], 0) << state.TestName[n].toStdString();
        else
            EXPECT_EQ(passedLines[static_cast<size_t>(n)], -1) << state.TestName[n].toStdString();
    }
    EXPECT_EQ(pass, RunState::TestCount - expectedNa);
    const int refusedCount = QString::fromLatin1(c.Refused).isEmpty()
        ? 0
        : static_cast<int>(QString::fromLatin1(c.Refused).split(QLatin1Char(',')).size());
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(na, expectedNa);
    // Each step took about what the estimate said, on the virtual clock:
    // from its progress to the next one's (or the sequence's end).
    std::vector<SequenceProgress> steps;
    for (const SequenceProgress& progress : station.View.Progress()) {
        if (progress.Active)
            steps.push_back(progress);
    }
    // A test the firmware refuses begins (and ends at once) all the same.
    ASSERT_EQ(steps.size(), static_cast<size_t>(RunState::TestCount - expectedNa + 1 + refusedCount));
    double sum = 0.0;
    for (size_t i = 0; i < steps.size() && refusedCount == 0; ++i) {
        const double took = (i + 1 < steps.size() ? steps[i + 1].StepStarted : ended) - steps[i].StepStarted;
        sum += took;
        EXPECT_NEAR(took, steps[i].StepExpected, std::max(6.0, 0.06 * steps[i].StepExpected))
            << steps[i].Name.toStdString();
    }
    if (refusedCount == 0) {
        EXPECT_NEAR(steps[0].StepExpected + steps[0].AfterStep, sum, 0.03 * sum);
    }
    // The window's status frame shows the same.
    EXPECT_EQ(station.View.StatusList(), status);
    EXPECT_EQ(station.View.PassCount(), pass);
    EXPECT_EQ(station.View.NaCount(), na);
}

std::vector<Case> AutomaticOnEveryModel()
{
    std::vector<Case> cases;
    for (const ScopeModelInfo& info : ScopeCatalogue())
        cases.push_back({ info.Model, false });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Automatic, FullSequenceOnModel, testing::ValuesIn(AutomaticOnEveryModel()), CaseName);

// The manual bench answers every prompt; the sample spans the model families
// whose prompts and settings differ.
const Case ManualSample[] = {
    { "510A", true }, // early, no Delta Time
    { "540", true }, // early, every test
    { "544A", true }, // early, every test
    { "520A", true }, // ScopeClass22: AUX inputs, no rear panel outputs
    { "524A", true }, // ScopeClass22
    { "620A", true }, // 6xx, early
    { "654C", true }, // 6xx, late, no Trigger Level
    { "684C", true }, // 6xx, 1 GHz
    { "680B", true }, // 1 GHz with aux inputs
    { "540D", true }, // late
    { "754D", true }, // late, the default station's scope
    { "784D", true }, // 1 GHz, late
    // Firmware below v2: Delay Between Channels refuses a run by hand on a
    // 520, 540 or 620, Long Term Sample Rate any run on a 520 or 540.
    { "520", true, "v1.4", "DelayChannels,SampleRate" },
    { "540", true, "v1.4", "DelayChannels,SampleRate" },
    { "620", true, "v1.4", "DelayChannels" },
};

INSTANTIATE_TEST_SUITE_P(Manual, FullSequenceOnModel, testing::ValuesIn(ManualSample), CaseName);

// Delay Between Channels' automatic procedure measures whatever the
// firmware; Long Term Sample Rate still refuses the 540.
const Case EarlyFirmwareAutomatic[] = {
    { "540", false, "v1.4", "SampleRate" },
    { "620", false, "v1.4", "" },
};

INSTANTIATE_TEST_SUITE_P(
    AutomaticEarlyFirmware, FullSequenceOnModel, testing::ValuesIn(EarlyFirmwareAutomatic), CaseName);

} // namespace

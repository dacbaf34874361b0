/*
 * Describes the verification tests in one fixed table and keeps, apart from it, the functions that
 * can be run. The Find functions and ModelOffersTest work on table rows. TestRegistry::Run looks
 * up a function by number and does not fall back to a row's Procedure, so a test has to be
 * registered before it can run.
 */
#include "app/TestRegistry.h"

#include "core/ControlNames.h"
#include "verification/AnalogBandwidth.h"
#include "verification/DcGain.h"
#include "verification/DelayChannels.h"
#include "verification/DeltaTime.h"
#include "verification/OffsetAtZero.h"
#include "verification/OutputSignals.h"
#include "verification/ProbeCompensator.h"
#include "verification/SampleRate.h"
#include "verification/TriggerLevel.h"
#include "verification/TriggerSensitivity.h"
#include "verification/TriggerTime.h"

// The table is built on the first call and lives until the program ends, so the row pointers
// returned by the Find functions stay valid. Number and SequencePlace differ for the last two
// rows: test 11 has place 10 and test 10 has place 11.
const std::array<TestEntry, RunState::TestCount>& TestTable()
{
    // Probe Compensator runs before the rear panel's outputs in a full
    // sequence.
    static const std::array<TestEntry, RunState::TestCount> table { {
        { 1, "Offset at Zero", Control::Offset, "offset", OffsetAtZero, 1, nullptr },
        { 2, "DC Gain and Voltage Measurement", Control::Gain, "gain", DcGain, 2, nullptr },
        { 3, "Analog Bandwidth", Control::BandWidth, "bandwidth", AnalogBandwidth, 3, nullptr },
        { 4, "Delay Between Channels", Control::DelayChannels, "delay", DelayChannels, 4, nullptr },
        { 5, "Long Term Sample Rate & Delay Time", Control::SampleRate, "samplerate", SampleRate, 5,
            nullptr },
        { 6, "Delta Time", Control::DeltaTime, "deltatime", DeltaTime, 6, &ScopeModelInfo::DeltaTime },
        { 7, "Trigger Time", Control::TriggerTime, "triggertime", TriggerTime, 7, nullptr },
        { 8, "Trigger Level", Control::TriggerLevel, "triggerlevel", TriggerLevel, 8,
            &ScopeModelInfo::TriggerLevel },
        { 9, "Trigger Sensitivity", Control::TriggerSensitivity, "sensitivity", TriggerSensitivity, 9,
            nullptr },
        { 10, "Rear Panel Output Signals", Control::OutputSignals, "outputs", OutputSignals, 11,
            &ScopeModelInfo::OutputSignals },
        { 11, "Probe Compensator", Control::ProbeCompensator, "probecomp", ProbeCompensator, 10, nullptr },
    } };
    return table;
}

const TestEntry* FindTestByMenuName(const QString& menuName)
{
    // The match is exact and case-sensitive.
    for (const auto& entry : TestTable()) {
        if (menuName == entry.MenuName)
            return &entry;
    }
    return nullptr;
}

const TestEntry* FindTestByRunnerName(const QString& runnerName)
{
    for (const auto& entry : TestTable()) {
        if (runnerName == QLatin1String(entry.RunnerName))
            return &entry;
    }
    return nullptr;
}

bool ModelOffersTest(const TestEntry& entry, const ScopeModelInfo& model)
{
    // The null check has to come first, as a null member pointer must not be applied to the model.
    // Row 6 reads model.DeltaTime; row 1 has no flag and is offered for every model.
    return entry.Availability == nullptr || model.*entry.Availability;
}

void TestRegistry::Register(int number, TestFunction test)
{
    // An empty function is ignored, so a number that Has reports can be called. Registering a
    // number again replaces its function.
    if (test)
        Tests[number] = std::move(test);
}

void TestRegistry::RegisterSelfCal(TestFunction selfCal)
{
    // Unlike Register, this stores an empty function too, which makes HasSelfCal false again.
    SelfCal = std::move(selfCal);
}

bool TestRegistry::Has(int number) const
{
    return Tests.count(number) != 0;
}

bool TestRegistry::Run(Context& ctx, int number) const
{
    const auto it = Tests.find(number);
    if (it == Tests.end())
        return false;
    // Runs on the calling thread, and exceptions pass to the caller. True means that the test ran,
    // not that it passed.
    it->second(ctx);
    return true;
}

bool TestRegistry::RunSelfCal(Context& ctx) const
{
    if (!SelfCal)
        return false;
    SelfCal(ctx);
    return true;
}

#include "app/TestRegistry.h"

#include "core/ControlNames.h"

const std::array<TestEntry, 11>& TestTable()
{
    static const std::array<TestEntry, 11> table { {
        { 1, Control::Offset, "offset" },
        { 2, Control::Gain, "gain" },
        { 3, Control::BandWidth, "bandwidth" },
        { 4, Control::DelayChannels, "delay" },
        { 5, Control::SampleRate, "samplerate" },
        { 6, Control::DeltaTime, "deltatime" },
        { 7, Control::TriggerTime, "triggertime" },
        { 8, Control::TriggerLevel, "triggerlevel" },
        { 9, Control::TriggerSensitivity, "sensitivity" },
        { 10, Control::OutputSignals, "outputs" },
        { 11, Control::ProbeCompensator, "probecomp" },
    } };
    return table;
}

const TestEntry* FindTestByMenuName(const QString& menuName)
{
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

void TestRegistry::Register(int number, TestFunction test)
{
    if (test)
        Tests[number] = std::move(test);
}

void TestRegistry::RegisterSelfCal(TestFunction selfCal)
{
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

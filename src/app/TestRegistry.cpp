#include "app/TestRegistry.h"

const std::array<TestEntry, 11>& TestTable()
{
    static const std::array<TestEntry, 11> table { {
        { 1, "Offset", "offset" },
        { 2, "Gain", "gain" },
        { 3, "BandWidth", "bandwidth" },
        { 4, "DelayChannels", "delay" },
        { 5, "SampleRate", "samplerate" },
        { 6, "DeltaTime", "deltatime" },
        { 7, "TriggerTime", "triggertime" },
        { 8, "TriggerLevel", "triggerlevel" },
        { 9, "TriggerSensitivity", "sensitivity" },
        { 10, "OutputSignals", "outputs" },
        { 11, "ProbeCompensator", "probecomp" },
    } };
    return table;
}

const TestEntry* FindTestByMenuName(const QString& menuName)
{
    for (const auto& entry : TestTable()) {
        if (menuName == QLatin1String(entry.MenuName))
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

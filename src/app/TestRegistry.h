#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <functional>
#include <map>

struct Context;

using TestFunction = std::function<void(Context&)>;

// One verification test: its number (the index of TestName and TestResult),
// the menu item that runs it and the name the headless runner accepts.
struct TestEntry {
    int Number;
    QLatin1String MenuName;
    const char* RunnerName;
};

// The eleven tests in number order.
const std::array<TestEntry, 11>& TestTable();
// Entry by menu item name or runner name; nullptr when there is none.
const TestEntry* FindTestByMenuName(const QString& menuName);
const TestEntry* FindTestByRunnerName(const QString& runnerName);

// Which tests this build can run. A test that is not registered keeps its
// menu item disabled and the full sequence passes over it.
class TestRegistry {
public:
    void Register(int number, TestFunction test);
    // The "Self Cal (SPC)" menu item, also the first step of a full sequence.
    void RegisterSelfCal(TestFunction selfCal);

    bool Has(int number) const;
    bool HasSelfCal() const { return static_cast<bool>(SelfCal); }
    // Runs test `number`; false when it is not registered.
    bool Run(Context& ctx, int number) const;
    bool RunSelfCal(Context& ctx) const;

private:
    std::map<int, TestFunction> Tests;
    TestFunction SelfCal;
};

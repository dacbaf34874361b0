#pragma once

#include "core/ProgramState.h"
#include "scope/ScopeCatalogue.h"

#include <QLatin1String>
#include <QString>
#include <array>
#include <functional>
#include <map>

struct Context;

using TestFunction = std::function<void(Context&)>;

// Which catalogue models a test applies to: those whose entry has this flag
// set; nullptr when every model has it.
using ModelRule = bool ScopeModelInfo::*;

// One verification test, all that the window, the runner, the start-up and
// the session report know of it. Adding a test adds its own files and one
// row to TestTable().
struct TestEntry {
    // The index of TestName and TestResult, and the number the test sets as
    // CurrentTest.
    int Number;
    // Its name in the status list, the captions and the result tables.
    const char* Name;
    // The menu item that runs it.
    QLatin1String MenuName;
    // The name `veriscope-run --test` accepts.
    const char* RunnerName;
    void (*Procedure)(Context&);
    // Its place in a full sequence, from 1.
    int SequencePlace;
    ModelRule Availability;
};

// Every verification test in number order.
const std::array<TestEntry, RunState::TestCount>& TestTable();
// Entry by menu item name or runner name; nullptr when there is none.
const TestEntry* FindTestByMenuName(const QString& menuName);
const TestEntry* FindTestByRunnerName(const QString& runnerName);
// Whether the model (by its catalogue entry) offers the test.
bool ModelOffersTest(const TestEntry& entry, const ScopeModelInfo& model);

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

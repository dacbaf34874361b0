#pragma once

#include "core/ProgramState.h"

#include <functional>
#include <vector>

class GpibDriver;
class Clock;
class LogDialogs;
class Operator;
class TestHost;

// Everything a module needs: the program state and the seams. Owned by the
// program (or by a test fixture); the pointers are not owned here.
struct Context {
    ProgramState State;
    GpibDriver* Driver = nullptr;
    Clock* Time = nullptr;
    Operator* Op = nullptr;
    TestHost* Host = nullptr;
    // The log menu's two windows (creation and open dialogs).
    LogDialogs* LogForms = nullptr;

    // Run by EndProgram before the program ends: close open files.
    std::vector<std::function<void()>> OnProgramEnd;
};

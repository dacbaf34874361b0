#pragma once

#include "core/ConsoleState.h"
#include "core/GpibState.h"
#include "core/InstrumentState.h"
#include "core/LogState.h"
#include "core/ScopeState.h"
#include "core/TestVerdict.h"
#include "core/VerificationState.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

// Program identity and the test run.
struct RunState {
    QString VersionText;
    QString ReleaseText = QStringLiteral("Feb 2025");
    QString AppDataFolder;
    QString CrLf = QStringLiteral("\r\n");
    // The main window's base caption; the auto-mode suffix is appended to it.
    QString CaptionText;

    static constexpr int16_t TestCount = 11;
    std::array<QString, TestCount + 1> TestName {}; // index 1..11
    std::array<int16_t, TestCount + 1> TestResult {}; // TestVerdict values
    int16_t CurrentTest = 0;
    // Set by Exit Test from the window thread while a test runs on the worker.
    std::atomic<bool> AbortTest { false };
    bool HeaderPrinted = false;
    bool FullSeqRunning = false;
    bool AnyFailed = false;
};

// The one program-wide record. Each group is declared next to the code that
// writes it; the fields keep their flat names (state.ScopeModel, state.AutoMode).
struct ProgramState : RunState,
                      GpibState,
                      ScopeState,
                      InstrumentState,
                      LogState,
                      VerificationState,
                      ConsoleState { };

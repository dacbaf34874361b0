#pragma once

#include <QString>

// Where a run of verification steps stands, as the window's progress line
// and veriscope-run show it. Times are on the run's clock (virtual on the
// simulated station), so what is left counts the procedures' waits only.
struct SequenceProgress {
    bool Active = false;
    // Part of a full sequence (a test started from the menu is not).
    bool InSequence = false;
    QString Name; // the step running
    // The running test's place among the sequence's tests (1..Count); 0 for
    // a step that is not one of them (the self calibration).
    int Number = 0;
    int Count = 0;
    double Started = 0.0; // clock time the run began
    double StepStarted = 0.0; // clock time the running step began
    double StepExpected = 0.0; // seconds the running step is expected to take
    double AfterStep = 0.0; // seconds expected for the steps after it

    double Elapsed(double now) const;
    // The running step's expected rest (never below 0: an overrun step
    // leaves the others' time) and the steps after it.
    double SecondsLeft(double now) const;
};

// "about 31 min left", "about 1 h 5 min left"; at least one minute while
// anything is left to run.
QString TimeLeftText(double seconds);
// Minutes and seconds, "m:ss" ("75:00" past the hour).
QString ElapsedClockText(double seconds);

// veriscope-run's line before each step of a sequence:
// "[3/9] Analog Bandwidth, about 31 min left"; a step outside the count:
// "Self Cal (SPC), about 45 min left".
QString ProgressLine(const SequenceProgress& progress, double now);
// The window's line: "Test 3 of 9: Analog Bandwidth, elapsed 12:05, about
// 31 min left"; empty when nothing runs.
QString ProgressText(const SequenceProgress& progress, double now);

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

// The fault guide: every fault a station file can give the simulated scope or
// one of the simulated instruments, a value that shows it, and what a full
// sequence on a TDS 544A (which has all eleven tests) makes of it. The same
// table is the "Training with faults" section of README.md.
struct FaultGuideRow {
    // How the full sequence runs.
    enum class Run {
        Auto, // in auto mode, every test to its end
        Manual, // the station is incomplete: no auto mode is offered, the operator is prompted
        StopsAfterSelfCal, // the self calibration fails and ends the sequence: no test runs
        TerminatedIn, // the sequence ends in StopTest, which stays N/A, as do the tests after it
    };

    const char* Device; // "scope", or the device's name in the default station ("CAL")
    const char* Key; // the key in the device's "faults"; a channel's key as "CH2.gainPercent"
    const char* Value; // the value, as JSON text
    const char* Effect; // what the fault does, in a trainer's words
    std::vector<int> FailingTests; // test numbers whose status is FAIL; empty: none catches it
    const char* Lines; // the lines that fail, in a trainer's words
    // Every FAIL line, written "<table title>: <line>", matches this regular
    // expression; empty when there are no FAIL lines.
    const char* LinePattern;
    Run Outcome = Run::Auto;
    int StopTest = 0; // with Run::TerminatedIn
};

// The test names as the status list shows them, by number (1-11).
QString FaultGuideTestName(int number);

const std::vector<FaultGuideRow>& FaultGuide();

// The row's "faults" object for the scope section (ScopeFaults) or for its
// device (DeviceFaults: device name -> faults).
QJsonObject ScopeFaultsOf(const FaultGuideRow& row);
QJsonObject DeviceFaultsOf(const FaultGuideRow& row);

// The table as the Markdown table lines of the documentation.
QStringList FaultGuideMarkdown();

// Names a row in a test's messages.
void PrintTo(const FaultGuideRow& row, std::ostream* out);

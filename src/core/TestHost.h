#pragma once

#include "core/ControlNames.h"
#include "core/ResultRecord.h"

#include <QString>

// How a test ended, as the test judged it.
enum class TestOutcome { Failed = -1, Passed = 0, NothingMeasured = 1 };
// Whether the end message reminds a manual station's operator to disconnect
// the inputs; a test that left nothing connected asks for none.
enum class EndReminder { DisconnectInputs, None };
// The test number of an end before the test began: nothing is reset or
// recorded.
inline constexpr int NoTestBegun = 0;

// What the verification tests and the instrument code see of the main
// window: the test protocol and the menu states they read. TestProtocol
// implements it (and drives MainForm through MainView); tests use a plain
// recording implementation.
class TestHost {
public:
    virtual ~TestHost() = default;

    virtual void BeginTest(const QString& subtitle) = 0;
    virtual void PrintFirst(const QString& subtitle, const QString& header) = 0;
    // A result line (ending in a CheckLimits mark) whose reading failed on
    // the bus is printed with " FAIL", and the test then fails.
    virtual void PrintScreen(const QString& line) = 0;
    // A result line and its record: the line is printed as PrintScreen
    // prints it, and the record is kept with the verdict the printed line
    // shows (a bus failure's " FAIL" included).
    virtual void PrintResult(const QString& line, const ResultRecord& record)
    {
        (void)record;
        PrintScreen(line);
    }
    virtual void EndOfTest(
        int testNumber, TestOutcome outcome, EndReminder reminder = EndReminder::DisconnectInputs)
        = 0;
    virtual void ResetAll() = 0;
    // Enabled state of a menu item by its name (core/ControlNames.h).
    virtual bool MenuEnabled(ControlName itemName) const = 0;
    virtual void SetMenuEnabled(ControlName itemName, bool enabled) = 0;
    // The window caption (CaptionText carries the base caption).
    virtual void SetCaption(const QString& caption) = 0;

    // What the log and print code needs of the window. Defaults do nothing,
    // so a small recording host only implements what its test reads.

    // Rebuilds the status list and counters from TestResult.
    virtual void TestStatusUpdate() { }
    // Asks before the display is cleared; true = go ahead.
    virtual bool ClearScreenQuery() { return true; }
    // Empties the display and disables PrintStart.
    virtual void ClearDisplay() { }
    // The display text, lines joined by CR LF.
    virtual QString DisplayText() const { return QString(); }
    // Replaces the display text (a log read back), caret on the last line.
    virtual void SetDisplayText(const QString& text) { (void)text; }
    // The "Log File:" label of the window.
    virtual void SetLogFileLabel(const QString& text) { (void)text; }
    // Hourglass (true) or normal mouse pointer over the window.
    virtual void SetBusyCursor(bool busy) { (void)busy; }
};

#pragma once

#include "support/ModelStation.h"

#include <QStringList>
#include <string>

// The verification tests' numbers, as the tests name them.
constexpr int BandwidthTest = 3;
constexpr int DelayTest = 4;
constexpr int SampleRateTest = 5;
constexpr int DeltaTimeTest = 6;
constexpr int TriggerTimeTest = 7;
constexpr int TriggerLevelTest = 8;
constexpr int SensitivityTest = 9;
constexpr int OutputsTest = 10;
constexpr int ProbeCompTest = 11;

// What one verification test added to the display of a started station, and
// the result it recorded.
struct TestRun {
    QStringList Lines;
    int Result = 0;

    // The lines that end with `mark` (" PASS", " FAIL", ...).
    QStringList Ending(const QString& mark) const;
    QStringList Failed() const { return Ending(QStringLiteral(" FAIL")); }
    // The result lines: those that end in a mark of the limits check (" PASS",
    // ">PASS" for a pass at the limit, " FAIL"), in display order.
    QStringList Results() const;
    // The lines of input `channel`, which begin with its name.
    QStringList OfChannel(const Context& ctx, int channel) const;
    // The lines as one text, for failure messages.
    std::string Text() const;
};

// Whether `line` is a result line by its verdict: " PASS", ">PASS" (a pass at
// the limit) or " FAIL" at its end.
bool IsResultLine(const QString& line);

// Runs test `number` through the station's protocol from a cleared result.
TestRun RunTest(ModelStation& s, int number);

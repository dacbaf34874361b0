#pragma once

#include "support/ModelStation.h"

#include <QStringList>
#include <string>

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

// Runs test `number` through the station's protocol from a cleared result.
TestRun RunTest(ModelStation& s, int number);

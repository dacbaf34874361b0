#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

// One result line as data: what was measured, against which limits, and the
// verdict the display shows for it. Values are in SI units without prefixes
// (a 200 mV reading is 0.2 with unit "V"), so a spreadsheet or a database can
// compare runs without parsing the fixed-width line.
struct ResultRecord {
    enum class Verdict { Pass, Marginal, Fail };

    // Filled by the test protocol from the running test.
    int TestNumber = 0;
    QString TestName;

    // Filled by the test.
    QString Channel; // "CH1", "AUX2", ... or "System" for a whole-scope quantity
    QString Setting; // the setting as a technician names it: "200 mV/div", "1 GHz"
    double Nominal = NoValue;
    double LowerLimit = NoValue; // NoValue: no limit on that side
    double UpperLimit = NoValue;
    double Reading = NoValue;
    QString Unit; // "V", "s", "Hz", "dB", "%", ...
    // Whether the reading could be judged at all; one that is not valid or
    // was lost has no Reading, and its line never passes.
    ScopeReading::State ReadingState = ScopeReading::State::Valid;

    // Filled by the test protocol from the line as printed.
    Verdict Result = Verdict::Fail;
    // The bus reported an error or a time-out while this reading was taken.
    bool BusError = false;

    // Filled by the test protocol when the test ends: the how-manieth start
    // of this test it came from, and whether that start was stopped before
    // the test ended (its lines give no verdict of the test).
    int Attempt = 1;
    bool AttemptStopped = false;
    // The trigger levels between which a trigger was found, in V (Trigger
    // Sensitivity); NoValue for every other line.
    double TriggerLevelLow = NoValue;
    double TriggerLevelHigh = NoValue;

    static constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

    // A record whose limits follow CheckLimits(nominal, tolerance, mode, ...)
    // with the given scale applied to nominal, limits and reading (0.001 for a
    // value the test keeps in milli-units).
    static ResultRecord Judged(const QString& channel, const QString& setting, float nominal, float tolerance,
        int mode, float measured, const QString& unit, double scale = 1.0);
    // The same for a reading from the scope, carrying its state.
    static ResultRecord Judged(const QString& channel, const QString& setting, float nominal, float tolerance,
        int mode, const ScopeReading& measured, const QString& unit, double scale = 1.0);
};

// "PASS", "MARGINAL" or "FAIL".
QString VerdictText(ResultRecord::Verdict verdict);
// The verdict a printed result line shows (" PASS", ">PASS", anything else
// fails).
ResultRecord::Verdict VerdictOfLine(const QString& line);

using ResultRecords = std::vector<ResultRecord>;

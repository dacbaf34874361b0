#pragma once

#include "core/ResultRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// What the calibration history shows: the scopes by serial number, each
// scope's runs, and one quantity's readings across runs. The database store
// implements it; the history window and `veriscope-run --history` read only
// through it.

struct HistoryRun {
    qint64 Id = 0;
    QString Serial;
    QString Model;
    QString Firmware;
    QString Operator; // empty when no log was open
    QString Comment;
    QDateTime Started; // UTC
    QString Station; // a one-line description: "simulated", the driver, ...
    // Test number -> status as the status list shows it: 1 passed,
    // -1 failed, 0 stopped before it ended.
    std::map<int, int> TestStatus;
};

// One result line's identity across runs: the same test, channel and setting.
struct HistoryQuantity {
    int TestNumber = 0;
    QString TestName;
    QString Channel;
    QString Setting;

    // "DC Gain / CH2 / 200 mV/div": what `--quantity TEXT` matches against.
    QString Text() const
    {
        return TestName + QStringLiteral(" / ") + Channel + QStringLiteral(" / ") + Setting;
    }
    bool operator==(const HistoryQuantity&) const = default;
};

// A result line of a run that did not plainly pass: FAIL, marginal, or its
// reading lost on the bus.
struct HistoryFlaggedLine {
    qint64 RunId = 0;
    HistoryQuantity Quantity;
    ResultRecord::Verdict Verdict = ResultRecord::Verdict::Fail;
    bool BusError = false;

    bool Failed() const { return Verdict == ResultRecord::Verdict::Fail || BusError; }
};

struct HistoryReading {
    qint64 RunId = 0;
    QDateTime When; // the run's start, UTC
    ResultRecord Record;
};

class HistoryReader {
public:
    virtual ~HistoryReader() = default;

    // Serial numbers with at least one run, sorted.
    virtual QStringList Serials() = 0;
    // A scope's runs, oldest first.
    virtual std::vector<HistoryRun> Runs(const QString& serial) = 0;
    // The quantities a scope's runs measured, in test and line order.
    virtual std::vector<HistoryQuantity> Quantities(const QString& serial) = 0;
    // One quantity's readings across a scope's runs, oldest first.
    virtual std::vector<HistoryReading> Readings(const QString& serial, const HistoryQuantity& quantity) = 0;
    // Every flagged line of a scope's runs, in run and line order. A reader
    // that cannot tell has none.
    virtual std::vector<HistoryFlaggedLine> FlaggedLines(const QString& serial)
    {
        (void)serial;
        return {};
    }
    // Why the last call returned nothing, or empty.
    virtual QString LastError() const = 0;
};

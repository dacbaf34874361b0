#pragma once

#include "core/ResultRecord.h"
#include "core/TestVerdict.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// What the calibration history shows: the scopes by serial number, each
// scope's runs, and one quantity's readings across runs. The database store
// implements it; the history window and `veriscope-run --history` read only
// through it.

// One attempt at a test within a run: every start of a test is kept, the
// ones stopped before they ended too. Attempt counts the test's starts in
// the run from 1.
struct HistoryAttempt {
    int TestNumber = 0;
    int Attempt = 1;
    bool Stopped = false;
    int Status = VerdictNone; // a TestVerdict; none when stopped
    QDateTime Finished; // UTC
    bool operator==(const HistoryAttempt&) const = default;
};

// "attempt 2, stopped, 12:03:04 UTC": how an attempt is named wherever it shows.
QString HistoryAttemptLabel(const HistoryAttempt& attempt);

struct HistoryRun {
    qint64 Id = 0;
    QString Serial;
    QString Model;
    QString Firmware;
    QString Operator; // empty when no log was open
    QString Comment;
    QDateTime Started; // UTC
    QString Station; // a one-line description: "simulated", the driver, ...
    // Test number -> the run's TestVerdict for it: that of its last
    // completed attempt; none when every attempt was stopped before it
    // ended. A later stopped attempt never hides a result.
    std::map<int, int> TestStatus;
    // Every attempt, in the order they finished.
    std::vector<HistoryAttempt> Attempts;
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
    int Attempt = 1;
    bool Stopped = false; // the attempt was stopped before it ended
};

class HistoryReader {
public:
    virtual ~HistoryReader() = default;

    // Serial numbers with at least one run, sorted.
    virtual QStringList Serials() = 0;
    // A scope's runs, oldest first.
    virtual std::vector<HistoryRun> Runs(const QString& serial) = 0;
    // `limit` of them from the `offset`th on, for loading a page at a time.
    virtual std::vector<HistoryRun> RunPage(const QString& serial, int offset, int limit)
    {
        std::vector<HistoryRun> all = Runs(serial);
        if (offset >= static_cast<int>(all.size()))
            return {};
        const auto first = all.begin() + offset;
        const auto last = limit >= static_cast<int>(all.end() - first) ? all.end() : first + limit;
        return std::vector<HistoryRun>(first, last);
    }
    // The quantities a scope's runs measured, in test and line order.
    virtual std::vector<HistoryQuantity> Quantities(const QString& serial) = 0;
    // One quantity's readings across a scope's runs, oldest first, from the
    // completed attempts only.
    virtual std::vector<HistoryReading> Readings(const QString& serial, const HistoryQuantity& quantity) = 0;
    // The same from every attempt, the stopped ones too.
    virtual std::vector<HistoryReading> ReadingsOfEveryAttempt(
        const QString& serial, const HistoryQuantity& quantity)
    {
        return Readings(serial, quantity);
    }
    // Every flagged line of a scope's runs, in run and line order. A reader
    // that cannot tell has none.
    virtual std::vector<HistoryFlaggedLine> FlaggedLines(const QString& serial)
    {
        (void)serial;
        return {};
    }
    // Why the last call returned nothing, or empty.
    virtual QString LastError() const = 0;
    // Reads the whole database: empty when it is sound, else what is wrong.
    virtual QString IntegrityProblem() { return QString(); }
};

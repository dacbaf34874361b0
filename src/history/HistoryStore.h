#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class QSqlDatabase;

// An instrument of the station as the start-up found it.
struct HistoryInstrument {
    QString Role; // "Scope", "SG", "CG", "Calibrator", "Switch", "AT", "PG"
    int Address = 0;
    QString Identification;
    bool operator==(const HistoryInstrument&) const = default;
};

struct HistoryStation {
    bool Simulated = false;
    QString Driver; // "sim", or the native driver's name
    QString Description; // "simulated station /path/station.json", ...
    std::vector<HistoryInstrument> Instruments;
};

// The identity of a run: one program session with one scope and one log
// (see HistoryRecorder). Key is unique across stations.
struct HistoryRunInfo {
    QString Key;
    QString Serial;
    QString Model;
    QString Firmware;
    QString Operator;
    QString Comment;
    QDateTime Started; // UTC
    HistoryStation Station;
};

// One finished test of a run: Sequence counts the tests of the run from 1,
// so a test run twice in one session is kept twice.
struct HistoryTestResult {
    int Sequence = 0;
    int TestNumber = 0;
    QString TestName;
    bool Stopped = false;
    int Status = 0; // 1 passed, -1 failed, 0 stopped
    QDateTime Finished; // UTC
    ResultRecords Records;
};

// The history database: created and migrated forward on opening, written
// one finished test per transaction, read through HistoryReader.
//
// A store holds one database connection, which Qt allows on the thread that
// opened it only: the worker thread that writes and the window that reads
// each open their own store.
class HistoryStore : public HistoryReader {
public:
    // The schema version this program writes.
    static constexpr int SchemaVersion = 1;

    // Opens the database, creating or migrating its tables. Null with *error
    // set when it cannot be reached or its schema is newer than this program
    // knows. A SQLite file that is not a sound database is renamed aside
    // (never overwritten), a new one is started and *notice says so.
    static std::unique_ptr<HistoryStore> Open(
        const HistoryLocation& location, QString* error, QString* notice = nullptr);
    ~HistoryStore() override;

    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const HistoryLocation& Location() const { return Where; }

    // Stores a finished test and, when the run is new here, the run and its
    // station, all in one transaction. A test already stored (same run key and
    // sequence) is left as it is, so sending again makes no duplicate.
    // `pending`: the copy waits to be sent to the server.
    bool WriteTest(const HistoryRunInfo& run, const HistoryTestResult& test, bool pending);

    // Tests written as pending and not yet sent.
    int PendingCount();
    // Copies the pending tests to `server` and marks each one sent once the
    // server has it. The number sent, or -1 with LastError() set when one
    // could not be sent (those before it stay sent).
    int SendPending(HistoryStore& server);

    // A run as stored (for the copy to the server and for tests).
    bool ReadRun(const QString& key, HistoryRunInfo* run);

    // HistoryReader
    QStringList Serials() override;
    std::vector<HistoryRun> Runs(const QString& serial) override;
    std::vector<HistoryQuantity> Quantities(const QString& serial) override;
    std::vector<HistoryReading> Readings(const QString& serial, const HistoryQuantity& quantity) override;
    std::vector<HistoryFlaggedLine> FlaggedLines(const QString& serial) override;
    QString LastError() const override { return Error; }

private:
    HistoryStore(const HistoryLocation& location, const QString& connection);
    QSqlDatabase Db() const;
    bool Migrate(QString* error);
    bool Begin();
    bool Commit();
    void Rollback();
    bool Failed(const QString& what, const QString& why);
    bool ReadTest(qint64 testId, HistoryTestResult* test);

    HistoryLocation Where;
    QString Connection;
    QString Error;
};

// The UTC time as stored: ISO 8601 with milliseconds, so text order is time order.
QString HistoryTimeText(const QDateTime& time);

#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"
#include "history/StandardsRegister.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class QSqlDatabase;

// An instrument of the station as the start-up found it.
struct HistoryInstrument {
    QString Role; // "Scope", "SG", "CG", "Calibrator", "Switch", "AT", "PG"
    int Address = 0; // the GPIB primary address; 0 when not known
    QString Identification; // the instrument's whole answer to its identity query
    QString Serial; // from the station's register of standards; empty when not there
    int Handle = 0; // the driver's device handle (kept as earlier versions did)
    // The model as the start-up names it ("SG 5030"), which the standards
    // register goes by; not stored. Empty: the identification is the model.
    QString Model {};
    QString RegisterModel() const { return Model.isEmpty() ? Identification : Model; }
    // What the history keeps of it.
    bool operator==(const HistoryInstrument& other) const
    {
        return Role == other.Role && Address == other.Address && Identification == other.Identification
            && Serial == other.Serial && Handle == other.Handle;
    }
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
    // The standards the run used, as the register had them that day.
    std::vector<RunStandard> Standards;
};

// One finished test of a run: Sequence counts the tests of the run from 1,
// so a test run twice in one session is kept twice.
struct HistoryTestResult {
    int Sequence = 0;
    // The how-manieth start of this test in the run; 0: the store counts it.
    int Attempt = 0;
    int TestNumber = 0;
    QString TestName;
    bool Stopped = false;
    int Status = VerdictNone; // a TestVerdict, stored as its value; none when stopped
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
    static constexpr int SchemaVersion = 3;

    // Opens the database, creating or migrating its tables. Null with *error
    // set when it cannot be reached or its schema is newer than this program
    // knows. A SQLite file that is not a sound database is renamed aside
    // (never overwritten), a new one is started and *notice says so.
    //
    // The opening reads only the file's header and its schema, whatever the
    // file's size; `checkIntegrity` also reads every page (after a write
    // failed, or when asked for), and a damaged file is then set aside too.
    static std::unique_ptr<HistoryStore> Open(const HistoryLocation& location, QString* error,
        QString* notice = nullptr, bool checkIntegrity = false);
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

    // Reads every page of a SQLite file: empty when it is sound, else what
    // is wrong (on a server: always empty, the server keeps its own).
    QString IntegrityProblem() override;
    // The last failure was the SQLite file being damaged or not a database.
    bool FoundDamage() const { return Damaged; }
    // The station standards register, in model and address order.
    bool ReadStandards(std::vector<StationStandard>* standards);
    // Each standard given is stored, replacing the register's entry of the
    // same model and address; with `replaceAll` the entries not given go.
    // One transaction: all or nothing.
    bool SaveStandards(const std::vector<StationStandard>& standards, bool replaceAll);
    // The standards a run (by its key) used.
    bool ReadRunStandards(const QString& key, std::vector<RunStandard>* standards);

    // HistoryReader
    QStringList Serials() override;
    std::vector<HistoryRun> Runs(const QString& serial) override;
    std::vector<HistoryRun> RunPage(const QString& serial, int offset, int limit) override;
    std::vector<HistoryQuantity> Quantities(const QString& serial) override;
    std::vector<HistoryReading> Readings(const QString& serial, const HistoryQuantity& quantity) override;
    std::vector<HistoryReading> ReadingsOfEveryAttempt(
        const QString& serial, const HistoryQuantity& quantity) override;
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
    bool Failed(const QString& what, const class QSqlError& why);
    bool ReadTest(qint64 testId, HistoryTestResult* test);
    std::vector<HistoryRun> ReadRuns(const QString& serial, int offset, int limit);
    std::vector<HistoryReading> ReadReadings(
        const QString& serial, const HistoryQuantity& quantity, bool everyAttempt);
    bool WriteRunStandards(qint64 runId, const std::vector<RunStandard>& standards);
    bool ReadRunStandards(qint64 runId, std::vector<RunStandard>* standards);

    HistoryLocation Where;
    QString Connection;
    QString Error;
    bool Damaged = false;
};

// A value as stored: the shortest decimal that reads back as the same
// single-precision value (the tests measure in single precision), so that
// 11.6 is stored as 11.6 and not as 11.6000003814697.
double HistoryStoredValue(double value);

// The UTC time as stored: ISO 8601 with milliseconds, so text order is time order.
QString HistoryTimeText(const QDateTime& time);

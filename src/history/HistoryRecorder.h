#pragma once

#include "core/ResultRecord.h"
#include "history/HistoryStore.h"

#include <QString>
#include <map>
#include <memory>

struct Context;
struct ProgramState;

// Keeps every finished test in the calibration history.
//
// A run is one program session with one scope and one log: it begins with
// the first test that finishes, and a new log (another file or serial
// number) begins a new one. veriscope-run makes one run per invocation.
//
// With a server configured, a test the server cannot take goes to the local
// SQLite file as pending and the operator is told once; the rest of the run
// stays local until SendPending has copied it over. Everything happens on the
// thread that calls it (the worker thread), which owns the connections.
class HistoryRecorder {
public:
    // `station`: what stands behind the bus; its instruments are filled from
    // the program state when a run begins.
    // `localFile`: the SQLite file that keeps what the server could not take.
    HistoryRecorder(const HistoryLocation& where, const HistoryStation& station,
        const QString& localFile = DefaultHistoryFile());
    ~HistoryRecorder();

    // The serial number when no log names one (veriscope-run --serial). Both
    // it and a log's serial are kept as NormalSerial gives them.
    void SetSerial(const QString& serial) { FallbackSerial = serial; }
    // Who runs the tests and why; stored with every run from the next one
    // on, before what a log names.
    void SetOperator(const QString& name, const QString& comment)
    {
        OperatorName = name;
        OperatorComment = comment;
    }
    // The standards the register gave for this station; stored with every
    // run from the next one on, as they are now.
    void SetStandards(const std::vector<RunStandard>& standards) { Standards = standards; }

    // At start-up: opens (and migrates) the database, so a refused or
    // unreachable one is told before the first test, and sends what a server
    // could not take last time. The number of results sent.
    int Start(Context& ctx);

    // The test protocol's hook at every test's end.
    void TestFinished(Context& ctx, int testNumber, bool stopped, int status, const ResultRecords& records);

    // Copies the local pending results to the server. The number sent, or -1
    // with *message saying why; 0 without a server.
    int SendPending(QString* message);

    // The database the results go to, opened if need be (for the station
    // standards register); nullptr with *error set when it cannot be.
    HistoryStore* Database(QString* error) { return Primary(error); }

    // The run the next test belongs to (empty before the first).
    QString RunKey() const { return Run.Key; }
    // When that run began (UTC; invalid before the first test).
    QDateTime RunStarted() const { return Run.Started; }

    // False once a finished test could be kept nowhere (neither in the
    // database nor, with a server, in the local file), or once Start found
    // nowhere to keep the results; LostReason() then says why. A run whose
    // results were not kept must not be reported as a success.
    bool Kept() const { return Lost.isEmpty(); }
    QString LostReason() const { return Lost; }

private:
    void StartRunIfNew(const ProgramState& state);
    void Store(Context& ctx, const HistoryTestResult& test);
    HistoryStore* Primary(QString* error);
    HistoryStore* Local(QString* error);
    void TellOnce(Context& ctx, bool& told, const QString& text);
    void TellNotice(Context& ctx);
    // The primary database failed: tell why, and with a server keep the
    // session's results locally.
    void PrimaryFailed(Context& ctx, const QString& why);
    // Results can be kept nowhere: remember why and tell the operator once.
    void ResultsLost(Context& ctx, const QString& why);

    HistoryLocation Where;
    HistoryLocation LocalFile;
    HistoryStation Station;
    QString FallbackSerial;
    QString OperatorName;
    QString OperatorComment;
    std::vector<RunStandard> Standards;
    HistoryRunInfo Run;
    QString RunLogFile;
    int Sequence = 0;
    // Test number -> its attempts so far in the run.
    std::map<int, int> Attempts;
    std::unique_ptr<HistoryStore> PrimaryStore;
    std::unique_ptr<HistoryStore> LocalStore;
    // The server failed in this session: the tests go to the local file until
    // the pending ones are sent.
    bool ServerDown = false;
    // A write failed: the next opening reads the whole file.
    bool CheckPrimary = false;
    bool CheckLocal = false;
    // Something the opening of a database found (a damaged file set aside).
    QString Notice;
    bool ToldServerDown = false;
    bool ToldLost = false;
    QString Lost;
};

// The station as the start-up found it: the scope and each instrument role
// with its address and identification.
HistoryStation DescribeStation(
    const ProgramState& state, bool simulated, const QString& driver, const QString& description);

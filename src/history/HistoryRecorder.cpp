/*
 * Numbers finished tests within a run and writes them to the history, with a local file to fall
 * back on when a server fails. TestFinished picks or begins the run, builds the result and hands
 * it to Store, which tries the primary database and then the local one. Both stores are opened at
 * first use and dropped after a failed write. ServerDown steers the tests away from the server
 * until SendPending has succeeded, and Lost records that results could not be kept.
 */
#include "history/HistoryRecorder.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ScopeSerial.h"
#include "core/ShowMessage.h"

#include <QUuid>
#include <algorithm>

namespace {

const QLatin1String HistoryTitle("Calibration History");
const QLatin1String LostText("The results of this run cannot be stored in the calibration history.\n");

} // namespace

HistoryRecorder::HistoryRecorder(
    const HistoryLocation& where, const HistoryStation& station, const QString& localFile)
    : Where(where)
    , Station(station)
{
    LocalFile.File = localFile;
}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::StartRunIfNew(const ProgramState& state)
{
    const QString serial = NormalSerial(state.LogOpen ? state.ScopeSerial : FallbackSerial);
    const QString logFile = state.LogOpen ? state.LogFileName : QString();
    // Closing the log counts as a change too: logFile becomes empty and no longer equals
    // RunLogFile, so the next finished test begins a new run. Without a log, tests with the same
    // fallback serial share one run.
    if (!Run.Key.isEmpty() && serial == Run.Serial && logFile == RunLogFile)
        return;
    Run = HistoryRunInfo();
    // Made without asking a database, so a run has its key even while no server answers.
    Run.Key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Run.Serial = serial;
    Run.Model = state.ScopeName;
    Run.Firmware = state.ScopeFirmware;
    if (state.LogOpen) {
        Run.Operator = state.OperatorName;
        Run.Comment = state.LogComments;
    }
    // These come after the log's values so that what SetOperator gave wins; an empty one leaves
    // the log's value standing.
    if (!OperatorName.isEmpty())
        Run.Operator = OperatorName;
    if (!OperatorComment.isEmpty())
        Run.Comment = OperatorComment;
    Run.Standards = Standards;
    Run.Started = QDateTime::currentDateTimeUtc();
    // The instruments are known once the start-up has found them.
    Run.Station = DescribeStation(state, Station.Simulated, Station.Driver, Station.Description);
    RunLogFile = logFile;
    // Both counters belong to one run, so its first test gets sequence 1 and attempt 1.
    Sequence = 0;
    Attempts.clear();
}

HistoryStore* HistoryRecorder::Primary(QString* error)
{
    if (!PrimaryStore) {
        PrimaryStore = HistoryStore::Open(Where, error, &Notice, CheckPrimary);
        CheckPrimary = false;
    }
    return PrimaryStore.get();
}

HistoryStore* HistoryRecorder::Local(QString* error)
{
    if (!LocalStore) {
        LocalStore = HistoryStore::Open(LocalFile, error, &Notice, CheckLocal);
        CheckLocal = false;
    }
    return LocalStore.get();
}

void HistoryRecorder::TellOnce(Context& ctx, bool& told, const QString& text)
{
    if (told)
        return;
    told = true;
    ShowMessage(ctx, text, StyleExclamation, QString(HistoryTitle));
}

void HistoryRecorder::TestFinished(
    Context& ctx, int testNumber, bool stopped, int status, const ResultRecords& records)
{
    // Must come before the counters are used, as a new run resets them. For tests 3, 5 and 3 in
    // one run the sequences are 1, 2, 3 and the attempts 1, 1, 2.
    StartRunIfNew(ctx.State);
    HistoryTestResult test;
    test.Sequence = ++Sequence;
    test.Attempt = ++Attempts[testNumber];
    test.TestNumber = testNumber;
    // The array is read just for numbers from 1 to TestCount. Another number gives an empty name,
    // which the first record's name then replaces if there is a record.
    test.TestName = testNumber >= 1 && testNumber <= RunState::TestCount
        ? ctx.State.TestName[testNumber].trimmed()
        : QString();
    if (test.TestName.isEmpty() && !records.empty())
        test.TestName = records.front().TestName;
    test.Stopped = stopped;
    test.Status = stopped ? VerdictNone : status;
    test.Finished = QDateTime::currentDateTimeUtc();
    test.Records = records;
    Store(ctx, test);
    TellNotice(ctx);
}

void HistoryRecorder::Store(Context& ctx, const HistoryTestResult& test)
{
    // Once the server is down it is not tried again for each test, which could cost a connection
    // timeout every time. A file location is tried at each test, as it has nothing to fall back
    // on.
    if (!ServerDown || !Where.IsServer()) {
        QString why;
        HistoryStore* store = Primary(&why);
        if (store && store->WriteTest(Run, test, false))
            return;
        if (store) {
            // Read before the store is reset below, since the text is the store's own.
            why = store->LastError();
            // A file that failed a write has every page read when it is
            // opened again, and is set aside then if it is damaged.
            CheckPrimary = true;
        }
        // A connection that failed once is opened afresh next time.
        PrimaryStore.reset();
        PrimaryFailed(ctx, why);
        if (!Where.IsServer())
            return;
    }
    QString localWhy;
    HistoryStore* local = Local(&localWhy);
    if (local && local->WriteTest(Run, test, true))
        return;
    if (local) {
        localWhy = local->LastError();
        CheckLocal = true;
    }
    LocalStore.reset();
    ResultsLost(ctx, localWhy);
}

void HistoryRecorder::ResultsLost(Context& ctx, const QString& why)
{
    // The first reason is kept and later ones do not replace it. Kept() goes by Lost being empty,
    // so a missing reason must still leave some text in it.
    if (Lost.isEmpty())
        Lost = why.isEmpty() ? QStringLiteral("unknown reason") : why;
    TellOnce(ctx, ToldLost, LostText + why);
}

void HistoryRecorder::PrimaryFailed(Context& ctx, const QString& why)
{
    if (!Where.IsServer()) {
        ResultsLost(ctx, why);
        return;
    }
    ServerDown = true;
    TellOnce(ctx, ToldServerDown,
        QStringLiteral("The calibration history server %1 cannot be used:\n%2\n\nThe results are kept on "
                       "this station and sent when the program starts again or with File / Send pending "
                       "results.")
            .arg(Where.Text(), why));
}

void HistoryRecorder::TellNotice(Context& ctx)
{
    // A damaged file set aside on opening is the operator's to know of.
    if (!Notice.isEmpty()) {
        ShowMessage(ctx, Notice, StyleExclamation, QString(HistoryTitle));
        Notice.clear();
    }
}

int HistoryRecorder::Start(Context& ctx)
{
    QString why;
    int sent = 0;
    if (!Primary(&why)) {
        PrimaryFailed(ctx, why);
    } else if (Where.IsServer()) {
        // A negative number is a failure: PrimaryFailed then sets ServerDown, so the first test
        // already goes to the local file.
        sent = SendPending(&why);
        if (sent < 0)
            PrimaryFailed(ctx, why);
    }
    // Without the server the results wait in the local file: it must open
    // now, or nothing of the run would be kept.
    if (ServerDown && !Local(&why))
        ResultsLost(ctx, why);
    TellNotice(ctx);
    return std::max(sent, 0);
}

int HistoryRecorder::SendPending(QString* message)
{
    if (!Where.IsServer()) {
        if (message)
            *message = QStringLiteral("No calibration history server is configured; nothing to send.");
        return 0;
    }
    QString why;
    HistoryStore* local = Local(&why);
    if (!local) {
        if (message)
            *message = why;
        return -1;
    }
    // With ServerDown set the server is tried even when nothing is pending, because the flag is
    // cleared at the end of this method and nowhere else.
    const int pending = local->PendingCount();
    // Nothing waits and the server was never lost: no need to reach it.
    if (pending == 0 && !ServerDown) {
        if (message)
            *message = QStringLiteral("No pending results.");
        return 0;
    }
    HistoryStore* server = Primary(&why);
    if (!server) {
        if (message)
            *message = QStringLiteral("The calibration history server %1 cannot be reached:\n%2")
                           .arg(Where.Text(), why);
        return -1;
    }
    const int sent = local->SendPending(*server);
    if (sent < 0) {
        // The server connection is given up and opened afresh by the next Primary call; the local
        // store stays open, and its LastError has the reason.
        PrimaryStore.reset();
        if (message)
            *message = local->LastError();
        return -1;
    }
    if (message && !Notice.isEmpty())
        *message = Notice + QStringLiteral("\n\n");
    else if (message)
        message->clear();
    Notice.clear();
    // Everything is on the server again: the next tests go there, and a new
    // failure is told again.
    ServerDown = false;
    ToldServerDown = false;
    if (message)
        *message += QStringLiteral("%1 pending test results sent to %2.").arg(sent).arg(Where.Text());
    return sent;
}

HistoryStation DescribeStation(
    const ProgramState& state, bool simulated, const QString& driver, const QString& description)
{
    HistoryStation station;
    station.Simulated = simulated;
    station.Driver = driver;
    station.Description = description;
    // The handles the discovery gave out stand for the listeners it found:
    // the listener's bus address and its answer are what identify it.
    auto add = [&station, &state](const char* role, int handle, const QString& name) {
        if (handle <= 0)
            return;
        HistoryInstrument instrument;
        instrument.Role = QLatin1String(role);
        instrument.Handle = handle;
        instrument.Identification = name;
        instrument.Model = name;
        // Slot 0 of ListenerList holds the number of listeners, and slot i of the three arrays
        // describes listener i. The count is held within ListenerList: with 31 slots, a count of
        // 40 would become 30 and a count of -1 would become 0.
        const int count
            = std::clamp<int>(state.ListenerList[0], 0, static_cast<int>(state.ListenerList.size()) - 1);
        for (int i = 1; i <= count; ++i) {
            if (state.ListenerDevice[static_cast<std::size_t>(i)] != handle)
                continue;
            instrument.Address = state.ListenerList[static_cast<std::size_t>(i)];
            // The listener's own answer replaces the name as Identification, while Model keeps the
            // name. When no listener has the handle, both stay the name and Address keeps its
            // default.
            const QString answer = state.ListenerIdentity[static_cast<std::size_t>(i)].trimmed();
            if (!answer.isEmpty())
                instrument.Identification = answer;
            break;
        }
        station.Instruments.push_back(instrument);
    };
    add("Scope", state.ScopeDevice, (state.ScopeName + QLatin1Char(' ') + state.ScopeFirmware).trimmed());
    add("SG", state.SGDevice, state.SGName);
    add("CG", state.CGDevice, state.CGName);
    add("Calibrator", state.CalibratorDevice, state.CalibratorName);
    add("Switch", state.SwitchDevice, state.SwitchName);
    add("Switch", state.SwitchDevice2, state.SwitchName);
    add("AT", state.ATDevice, state.ATName);
    add("PG", state.PGDevice, state.PGName);
    return station;
}

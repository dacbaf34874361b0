#pragma once

#include "app/MainView.h"
#include "app/TestRegistry.h"
#include "core/SequenceProgress.h"
#include "core/TestHost.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

struct Context;
struct ProgramState;

// The station and file routines the protocol calls. The program fills them
// with the real ones (StandardRoutines); tests may watch or replace them.
struct ProtocolRoutines {
    using Routine = std::function<void(Context&)>;
    Routine ResetScope;
    Routine ResetSwitch;
    Routine ResetCalibrator;
    Routine ResetCalibrationGenerator;
    Routine ResetSG;
    // "Create New File" of the log menu (the full sequence offers it).
    Routine CreateLogFile;
    // Writes one display line to the open log.
    std::function<void(Context&, const QString&)> WriteLogLine;
    // Rewrites the PASS/FAIL data file of the open log.
    Routine WriteResultFile;
    // A test has ended: its number, whether it was stopped (Exit Test or an
    // abort), its TestVerdict as the status list shows it (none when
    // stopped) and the records of its result lines.
    std::function<void(Context&, int testNumber, bool stopped, int status, const ResultRecords& records)>
        TestFinished;
};

// The main window's test protocol and menu logic, free of any window: the
// tests call it through TestHost, the menus through the methods below, and
// it shows its effects through a MainView. It runs on whichever thread calls
// it (the worker thread during a test); it never waits for the view.
class TestProtocol : public TestHost {
public:
    TestProtocol(Context& ctx, MainView& view, TestRegistry tests = {}, ProtocolRoutines routines = {});
    ~TestProtocol() override;

    TestProtocol(const TestProtocol&) = delete;
    TestProtocol& operator=(const TestProtocol&) = delete;

    const TestRegistry& Tests() const { return Registry; }
    ProtocolRoutines& Routines() { return Calls; }

    // A control whose function this build lacks stays disabled whatever the
    // program later asks of it.
    void MarkUnavailable(ControlName controlName);

    // Every caption shown begins with the simulated-station prefix when set.
    void SetSimulated(bool simulated);
    // Shown in square brackets before the caption ("Prologix adapter
    // 10.0.0.5:1234"), so the technician sees which bus a run is on.
    void SetCaptionNote(const QString& note);

    // TestHost
    void BeginTest(const QString& subtitle) override;
    void PrintFirst(const QString& subtitle, const QString& header) override;
    void PrintScreen(const QString& printed) override;
    void PrintResult(const QString& printed, const ResultRecord& record) override;
    void EndOfTest(
        int testNumber, TestOutcome outcome, EndReminder reminder = EndReminder::DisconnectInputs) override;
    void ResetAll() override;
    bool MenuEnabled(ControlName itemName) const override;
    void SetMenuEnabled(ControlName itemName, bool enabled) override;
    void SetCaption(const QString& caption) override;
    void TestStatusUpdate() override;
    bool ClearScreenQuery() override;
    void ClearDisplay() override;
    QString DisplayText() const override;
    void SetDisplayText(const QString& text) override;
    void SetLogFileLabel(const QString& text) override;
    void SetBusyCursor(bool busy) override;

    // The test names of the status list and the result tables.
    static void NameTests(ProgramState& state);
    // The status list lines (each name right-aligned in 34 columns) and the
    // PASS, FAIL and N/A counts.
    static QStringList StatusLines(const ProgramState& state, int* passCount, int* failCount, int* naCount);

    void EndFullSeq();
    // The five top-level menus F, P, U, V, A.
    void SetTopMenusEnabled(bool enabled);
    void SetScopeLabel(const QString& text);
    void Intro(int seconds);

    // Menu commands.
    bool RunTest(int number);
    bool RunSelfCal();
    // How a full sequence went: not started (No at the question), stopped
    // (an abort or a failed self calibration), passed or failed.
    enum class SequenceOutcome { NotStarted, Stopped, Passed, Failed };
    SequenceOutcome FullSequence();
    void ClearDisplayAndStatus();
    void DisableAutoMode();
    void ShowModuleVersions(const QString& consoleVersion, const QString& errorLogVersion);
    // The Exit Test button; safe from any thread while a test runs.
    void ExitTest();
    // A test, the self calibration or a full sequence is running (any thread).
    bool Running() const { return RunningNow.load(); }
    // Closing the window (window thread): true when the unload may follow.
    // While something runs the operator is asked first; Yes stops it as Exit
    // Test does, ends a full sequence and keeps the end-of-test messages
    // back, so the unload runs once the worker is free. No keeps it running.
    bool ConfirmQuit();
    // How each status row is marked: running, or not applicable.
    std::vector<StatusMark> StatusMarks() const;
    // Seconds the given step (0 the self calibration, else a test's number) is
    // expected to take on the scope under test.
    double ExpectedSeconds(int step) const;
    // E&xit or closing the window: the unload steps, then the program ends.
    [[noreturn]] void Unload();

    // The records of the result lines on the display, oldest first; they
    // are cleared with the display.
    ResultRecords Results() const;
    // "Export Results…" is offered when there are records and no test or
    // full sequence is running.
    void UpdateResultsExport();

    QString Caption() const;
    QString ScopeLabel() const;
    QString LogFileLabel() const;

    // Every menu item and button the protocol switches, with its state at
    // design time (top-level menus enabled until the load disables them).
    static const std::vector<std::pair<QString, bool>>& InitialControlStates();

    // The test numbers in the order of a full sequence (TestTable's places).
    static const std::array<int, RunState::TestCount>& FullSequenceOrder();

private:
    void Call(const ProtocolRoutines::Routine& routine);
    double Now() const;
    // Tells the view a step begins: the step's index in `plan` (pairs of
    // step and expected seconds) and how many tests the plan holds.
    void ShowStepBegins(const std::vector<std::pair<int, double>>& plan, std::size_t index, double started,
        int testCount, bool inSequence);
    void ShowRunEnded();
    // Runs test `number`, or the self calibration for 0. A lost bus ends the
    // step as Exit Test would, and the sequence with it.
    bool RunStep(int number);
    void EndOnLostBus();
    QString StepName(int step) const;
    void ShowMarks();
    // Hands the records since the last test's end to TestFinished.
    void FinishRecords(int testNumber, bool stopped, int status);
    // Prints a display line and returns it as printed.
    // unjudgeable: the line's reading was not valid or lost.
    QString Print(const QString& printed, bool unjudgeable = false);
    bool Offered(const QString& controlName) const;
    // One of the texts below, written and read under the lock.
    void StoreText(QString& field, const QString& text);
    QString LoadText(const QString& field) const;

    Context& Ctx;
    MainView& View;
    TestRegistry Registry;
    ProtocolRoutines Calls;
    bool Simulated = false;
    QString CaptionNote;
    std::set<QString> Unavailable;

    mutable std::mutex Mutex;
    std::map<QString, bool> Enabled;
    QString Display;
    ResultRecords Records;
    // Where the running test's records begin in Records.
    std::size_t TestRecordsBegin = 0;
    // Test number -> how often it ended since the records were cleared.
    std::map<int, int> Attempts;
    QString CaptionShown;
    QString ScopeLabelText;
    QString LogLabelText = QStringLiteral("N/A");
    // A result line of the running test was failed for a bus failure or a
    // reading that could not be judged; the test's own outcome cannot pass
    // then. Worker thread only.
    bool BusFailedLinePrinted = false;
    // Between BeginTest and EndOfTest (worker thread only).
    bool TestOpen = false;
    // The running test ends because the bus is lost: EndOfTest touches no
    // bus and shows no end message (the device layer has said why).
    bool EndingOnLostBus = false;
    // The test between BeginTest and EndOfTest (0 none); the status marks
    // may be read from the window's thread.
    std::atomic<int> RunningTest { 0 };
    std::atomic<bool> RunningNow { false };
    // The window is closing: the running sequence stops, tests starting now
    // stop at once and no end message waits for the operator.
    std::atomic<bool> QuitRequested { false };
};

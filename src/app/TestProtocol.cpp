/*
 * Carries a verification run from the menu command to the recorded verdict. RunTest, RunSelfCal
 * and FullSequence go through RunStep into the registry; the running test then calls back with
 * BeginTest, the print methods and EndOfTest, in that order. These keep the run flags in
 * Ctx.State, hold the display text and result records here, and pass each visible change on to the
 * View. Mutex guards the control states, the texts and the records; it is not recursive, so it is
 * released before calling the View or another method that locks.
 */
#include "app/TestProtocol.h"

#include "core/ControlNames.h"

#include "app/MainView.h"
#include "app/ProgramInfo.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "gpib/GpibDevice.h"
#include "verification/StepDurations.h"

#include <algorithm>

namespace {

const QLatin1String TopMenus[] = { Control::F, Control::P, Control::U, Control::S, Control::V, Control::A };

const QString Lf = QStringLiteral("\n");

// Names that are neither a test's menu item nor the self calibration give false, so ordinary menu
// items are never held back by the registry.
bool IsTestItemWithoutTest(const TestRegistry& tests, const QString& name)
{
    if (const TestEntry* entry = FindTestByMenuName(name))
        return !tests.Has(entry->Number);
    if (name == Control::SPC)
        return !tests.HasSelfCal();
    return false;
}

// Result lines end in the mark of CheckLimits; headers end in "PASS/FAIL".
const QString PassMark = QStringLiteral(" PASS");
// PassMark begins with a space and so does not match this ending. All three marks are five
// characters long, which Print relies on when it overwrites one with another.
const QString MarginalMark = QStringLiteral(">PASS");
const QString FailMark = QStringLiteral(" FAIL");

// A header ending in "PASS/FAIL" is not taken for a result, because FailMark needs a space before
// FAIL. A "Parameter Error" line counts as a result but carries no mark that Print could change.
bool IsResultLine(const QString& line)
{
    return line.endsWith(PassMark) || line.endsWith(MarginalMark) || line.endsWith(FailMark)
        || line.endsWith(QLatin1String("Parameter Error"));
}

// Sets a flag for as long as it lives and puts back what it found.
class FlagSetter {
public:
    explicit FlagSetter(std::atomic<bool>& flag)
        : Flag(flag)
        , Before(flag.exchange(true))
    {
    }
    // Putting back the earlier value instead of false lets setters nest: an inner one leaves the
    // outer one's true in place.
    ~FlagSetter() { Flag = Before; }
    // A copy would put the old value back a second time, at the end of its own life.
    FlagSetter(const FlagSetter&) = delete;
    FlagSetter& operator=(const FlagSetter&) = delete;

private:
    std::atomic<bool>& Flag;
    bool Before;
};

// Test numbers count from 1. A number outside the table gives an empty title instead of reading
// past the names.
QString TestTitle(const ProgramState& state)
{
    const int current = state.CurrentTest;
    if (current < 1 || current > RunState::TestCount)
        return QString();
    return state.TestName[current];
}

} // namespace

// Controls that start as false are switched on by events: PrintStart and the two clear items by
// the first display line in Print, ExitTestButton by BeginTest, ExportResults by
// UpdateResultsExport once records exist.
const std::vector<std::pair<QString, bool>>& TestProtocol::InitialControlStates()
{
    static const std::vector<std::pair<QString, bool>> states = [] {
        const std::pair<QLatin1String, bool> raw[] = {
            { Control::F, true },
            { Control::LogF, true },
            { Control::CreateLogFile, true },
            { Control::AppendLogFile, true },
            { Control::CloseLogFile, false },
            { Control::PrintStart, false },
            { Control::ExportResults, false },
            { Control::FExit, true },
            { Control::P, true },
            { Control::FSeq, true },
            { Control::SPC, true },
            { Control::Acq, true },
            { Control::Offset, true },
            { Control::Gain, true },
            { Control::BandWidth, true },
            { Control::DelayChannels, true },
            { Control::TB, true },
            { Control::SampleRate, true },
            { Control::DeltaTime, true },
            { Control::Tr, true },
            { Control::TriggerTime, true },
            { Control::TriggerLevel, true },
            { Control::TriggerSensitivity, true },
            { Control::Os, true },
            { Control::OutputSignals, true },
            { Control::ProbeCompensator, true },
            { Control::U, true },
            { Control::ViewErrorLog, true },
            { Control::FManual, true },
            { Control::DisableAuto, false },
            { Control::S, true },
            { Control::GpibInterface, true },
            { Control::V, true },
            { Control::ShowTestStatus, true },
            { Control::ClearTests, false },
            { Control::ViewTestParameters, true },
            { Control::ShowVersions, true },
            { Control::ViewHistory, true },
            { Control::A, true },
            { Control::HideStatus, true },
            { Control::ClearTests2, false },
            { Control::ExitTestButton, false },
        };
        std::vector<std::pair<QString, bool>> out;
        for (const auto& [name, enabled] : raw)
            out.emplace_back(QString(name), enabled);
        return out;
    }();
    return states;
}

// Places count from 1, so an entry with Number 7 and SequencePlace 3 puts 7 at index 2. The places
// must be a permutation of 1 to TestCount: a duplicate would leave a 0 in some slot, and
// FullSequence uses number - 1 as an index.
const std::array<int, RunState::TestCount>& TestProtocol::FullSequenceOrder()
{
    static const std::array<int, RunState::TestCount> order = [] {
        std::array<int, RunState::TestCount> numbers {};
        for (const TestEntry& entry : TestTable())
            numbers[static_cast<std::size_t>(entry.SequencePlace - 1)] = entry.Number;
        return numbers;
    }();
    return order;
}

TestProtocol::TestProtocol(Context& ctx, MainView& view, TestRegistry tests, ProtocolRoutines routines)
    : Ctx(ctx)
    , View(view)
    , Registry(std::move(tests))
    , Calls(std::move(routines))
{
    for (const auto& [name, enabled] : InitialControlStates()) {
        // An item whose test is not registered starts disabled even where the table says true.
        const bool state = enabled && !IsTestItemWithoutTest(Registry, name);
        Enabled[name] = state;
        View.ShowEnabled(name, state);
    }
    // A host that is already set stays; the destructor likewise clears the pointer only when it is
    // this object's own.
    if (!Ctx.Host)
        Ctx.Host = this;
}

TestProtocol::~TestProtocol()
{
    if (Ctx.Host == this)
        Ctx.Host = nullptr;
}

// Reads Unavailable without locking, so the caller must hold Mutex, as SetMenuEnabled does.
bool TestProtocol::Offered(const QString& controlName) const
{
    return !IsTestItemWithoutTest(Registry, controlName) && Unavailable.count(controlName) == 0;
}

void TestProtocol::StoreText(QString& field, const QString& text)
{
    std::lock_guard lock(Mutex);
    field = text;
}

// The copy is made under the lock, so the caller's text does not change when another thread stores
// a new one.
QString TestProtocol::LoadText(const QString& field) const
{
    std::lock_guard lock(Mutex);
    return field;
}

void TestProtocol::MarkUnavailable(ControlName control)
{
    const QString controlName = control.Text();
    {
        // The lock must end before ShowMarks, which reaches MenuEnabled through StatusMarks and
        // locks the same mutex.
        std::lock_guard lock(Mutex);
        Unavailable.insert(controlName);
        Enabled[controlName] = false;
    }
    View.ShowEnabled(controlName, false);
    if (FindTestByMenuName(controlName))
        ShowMarks();
}

void TestProtocol::SetSimulated(bool simulated)
{
    Simulated = simulated;
}

// Calling an empty std::function would throw, so a routine that was not filled in is skipped.
void TestProtocol::Call(const ProtocolRoutines::Routine& routine)
{
    if (routine)
        routine(Ctx);
}

// Fills the names that TestTitle, StatusLines and StepName read, indexed by test number.
void TestProtocol::NameTests(ProgramState& state)
{
    for (const TestEntry& entry : TestTable())
        state.TestName[entry.Number] = QString::fromLatin1(entry.Name);
}

// The three counts add up to TestCount, and a null pointer means that count is not wanted.
QStringList TestProtocol::StatusLines(const ProgramState& state, int* passCount, int* failCount, int* naCount)
{
    QStringList lines;
    int pass = 0;
    int fail = 0;
    int na = 0;
    const QString blanks(34, QLatin1Char(' '));
    for (int i = 1; i <= RunState::TestCount; ++i) {
        QString status;
        switch (state.TestResult[i]) {
        case VerdictPassed:
            status = QStringLiteral("PASS");
            ++pass;
            break;
        case VerdictFailed:
            status = QStringLiteral("FAIL");
            ++fail;
            break;
        default:
            // Not run, reset, or an unknown value read back from a data file.
            status = QStringLiteral("N/A");
            ++na;
            break;
        }
        // Padding in front and then cutting from the right aligns the names: "Offset" becomes 40
        // characters, of which the last 34 are kept, 28 blanks and the name. A name longer than 34
        // characters loses its beginning.
        lines << (blanks + state.TestName[i]).right(34) + QStringLiteral(" - ") + status;
    }
    if (passCount)
        *passCount = pass;
    if (failCount)
        *failCount = fail;
    if (naCount)
        *naCount = na;
    return lines;
}

void TestProtocol::TestStatusUpdate()
{
    int pass = 0;
    int fail = 0;
    int na = 0;
    const QStringList lines = StatusLines(Ctx.State, &pass, &fail, &na);
    View.ShowStatus(lines, pass, fail, na);
    ShowMarks();
}

// Gives one mark per entry, in table order, and the order of the checks matters: a test missing
// from the registry is disabled too, so it must be caught before the menu check. BeginTest
// switches off only the top menus, so the running test's own item stays enabled and reaches the
// last check.
std::vector<StatusMark> TestProtocol::StatusMarks() const
{
    std::vector<StatusMark> marks;
    for (const TestEntry& entry : TestTable()) {
        StatusMark mark = StatusMark::None;
        if (!Registry.Has(entry.Number))
            mark = StatusMark::NotInBuild;
        else if (!MenuEnabled(entry.MenuName))
            // The identification switches off what the model lacks.
            mark = StatusMark::NotApplicable;
        else if (entry.Number == RunningTest)
            mark = StatusMark::Running;
        marks.push_back(mark);
    }
    return marks;
}

void TestProtocol::ShowMarks()
{
    View.ShowStatusMarks(StatusMarks());
}

// A name that was never stored counts as disabled.
bool TestProtocol::MenuEnabled(ControlName control) const
{
    const QString itemName = control.Text();
    std::lock_guard lock(Mutex);
    const auto it = Enabled.find(itemName);
    return it != Enabled.end() && it->second;
}

void TestProtocol::SetMenuEnabled(ControlName control, bool enabled)
{
    const QString itemName = control.Text();
    {
        std::lock_guard lock(Mutex);
        // A function this build lacks is never offered.
        if (enabled && !Offered(itemName))
            enabled = false;
        // What is stored and shown is the state granted, not the one asked for; the two differ
        // when the control is not offered.
        Enabled[itemName] = enabled;
    }
    View.ShowEnabled(itemName, enabled);
    if (FindTestByMenuName(itemName))
        ShowMarks();
}

void TestProtocol::SetTopMenusEnabled(bool enabled)
{
    for (const QLatin1String menu : TopMenus)
        SetMenuEnabled(menu, enabled);
}

void TestProtocol::SetCaptionNote(const QString& note)
{
    CaptionNote = note;
}

// The note goes in front of the simulated prefix, as in "[note] prefix caption". SetSimulated and
// SetCaptionNote do not redraw, so a change shows from the next call of this method on.
void TestProtocol::SetCaption(const QString& caption)
{
    QString shown = Simulated ? QLatin1String(SimulatedCaptionPrefix) + caption : caption;
    if (!CaptionNote.isEmpty())
        shown = QLatin1Char('[') + CaptionNote + QStringLiteral("] ") + shown;
    StoreText(CaptionShown, shown);
    View.ShowCaption(shown);
}

QString TestProtocol::Caption() const
{
    return LoadText(CaptionShown);
}

void TestProtocol::SetScopeLabel(const QString& text)
{
    StoreText(ScopeLabelText, text);
    View.ShowScopeLabel(text);
}

QString TestProtocol::ScopeLabel() const
{
    return LoadText(ScopeLabelText);
}

void TestProtocol::SetLogFileLabel(const QString& text)
{
    StoreText(LogLabelText, text);
    View.ShowLogFileLabel(text);
}

QString TestProtocol::LogFileLabel() const
{
    return LoadText(LogLabelText);
}

void TestProtocol::SetBusyCursor(bool busy)
{
    View.ShowBusyCursor(busy);
}

void TestProtocol::Intro(int seconds)
{
    if (seconds >= 1)
        View.Intro(seconds);
}

// CurrentTest must be set before this call, because the title and RunningTest are both taken from
// it. A subtitle of blanks counts as none, and then the scope is not reset here.
void TestProtocol::BeginTest(const QString& subtitle)
{
    QString caption = TestTitle(Ctx.State);
    const bool hasSubtitle = !subtitle.trimmed().isEmpty();
    if (hasSubtitle)
        caption += QStringLiteral(" - ") + subtitle;
    SetCaption(caption);
    SetTopMenusEnabled(false);
    SetMenuEnabled(Control::ExitTestButton, true);
    // Comes after the Exit Test button is switched on, since that button is how the export check
    // knows that a test is running.
    UpdateResultsExport();
    Ctx.State.AbortTest = false;
    Ctx.State.HeaderPrinted = false;
    TestOpen = true;
    // Bus failures before this test (another test's end, a tool) are not
    // this test's readings.
    Ctx.State.BusFailedSinceResult = false;
    BusFailedLinePrinted = false;
    // The window is closing: a test starting now stops at its first check.
    if (QuitRequested)
        Ctx.State.AbortTest = true;
    const int current = Ctx.State.CurrentTest;
    // A number outside the table is kept as 0, so no row is marked as running.
    RunningTest = current >= 1 && current <= RunState::TestCount ? current : 0;
    ShowMarks();
    if (hasSubtitle)
        Call(Calls.ResetScope);
}

// Belongs after BeginTest, which clears HeaderPrinted. EndOnLostBus reads that flag to decide
// whether the title still has to be printed.
void TestProtocol::PrintFirst(const QString& subtitle, const QString& header)
{
    PrintScreen(QString());
    QString title = TestTitle(Ctx.State);
    if (!subtitle.isEmpty())
        title += QStringLiteral(" - ") + subtitle;
    PrintScreen(title);
    if (!header.isEmpty()) {
        PrintScreen(header);
        PrintScreen(QString());
    }
    Ctx.State.HeaderPrinted = true;
}

void TestProtocol::PrintScreen(const QString& printed)
{
    Print(printed);
}

void TestProtocol::PrintResult(const QString& printed, const ResultRecord& record)
{
    // Read before Print, which clears the flag on a result line.
    const bool busFailed = Ctx.State.BusFailedSinceResult;
    const bool unjudgeable = record.ReadingState != ScopeReading::State::Valid;
    const QString line = Print(printed, unjudgeable);
    ResultRecord kept = record;
    kept.TestNumber = Ctx.State.CurrentTest;
    kept.TestName = TestTitle(Ctx.State);
    // The verdict comes from the line as printed, so a PASS that Print turned into FAIL is
    // recorded as a failure.
    kept.Result = VerdictOfLine(line);
    // A reading that is invalid but not lost still fails its line, yet is not put down to the bus
    // unless the flag was set as well.
    kept.BusError = busFailed || record.ReadingState == ScopeReading::State::Lost;
    // Locked only now, because Print takes the same mutex.
    std::lock_guard lock(Mutex);
    Records.push_back(std::move(kept));
}

ResultRecords TestProtocol::Results() const
{
    std::lock_guard lock(Mutex);
    return Records;
}

// Call it after a change to the records, the Exit Test button or FullSeqRunning; it works the
// state out afresh from all three.
void TestProtocol::UpdateResultsExport()
{
    // Exit Test is on from BeginTest until the test ends or is stopped;
    // between the tests of a full sequence the records are not complete yet.
    const bool running = MenuEnabled(Control::ExitTestButton) || Ctx.State.FullSeqRunning;
    bool any = false;
    {
        std::lock_guard lock(Mutex);
        any = !Records.empty();
    }
    SetMenuEnabled(Control::ExportResults, any && !running);
}

QString TestProtocol::Print(const QString& printed, bool unjudgeable)
{
    QString line = printed;
    if (IsResultLine(line)) {
        // A reading that never arrived, or one the scope could not make, was
        // judged as a number by the test: its verdict cannot stand, whatever
        // the number says.
        const bool doubtful = Ctx.State.BusFailedSinceResult || unjudgeable;
        if (doubtful && (line.endsWith(PassMark) || line.endsWith(MarginalMark))) {
            // Only the last five characters change, so the line keeps its length: "5.1>PASS"
            // becomes "5.1 FAIL".
            line.replace(line.size() - FailMark.size(), FailMark.size(), FailMark);
            // Makes EndOfTest fail the whole test, whatever outcome the test reports.
            BusFailedLinePrinted = true;
        }
        // Cleared by each result line, also one that already said FAIL, so a bus failure counts
        // against the next result only and not against those after it.
        Ctx.State.BusFailedSinceResult = false;
    }
    bool first = false;
    {
        std::lock_guard lock(Mutex);
        // A blank line printed on an empty display leaves it empty, so the line after it is
        // treated as first again. This happens at the start of PrintFirst.
        first = Display.isEmpty();
        if (first)
            Display = line;
        else
            Display += Ctx.State.CrLf + line;
    }
    View.ShowDisplayLine(line, first);
    if (first) {
        SetMenuEnabled(Control::PrintStart, true);
        if (!Ctx.State.LogOpen) {
            SetMenuEnabled(Control::ClearTests, true);
            SetMenuEnabled(Control::ClearTests2, true);
        }
    }
    // The log receives the line with its corrected verdict, the same text the display shows.
    if (Ctx.State.LogOpen && Calls.WriteLogLine)
        Calls.WriteLogLine(Ctx, line);
    return line;
}

QString TestProtocol::DisplayText() const
{
    return LoadText(Display);
}

void TestProtocol::SetDisplayText(const QString& text)
{
    {
        // The records follow the display: a cleared display or a log read
        // back has none of the lines they describe.
        std::lock_guard lock(Mutex);
        Records.clear();
        // Must return to 0 together with the records, as it is an index into them. With Attempts
        // cleared, the next end of a test counts as attempt 1 again.
        TestRecordsBegin = 0;
        Attempts.clear();
    }
    StoreText(Display, text);
    View.ShowDisplayText(text);
    UpdateResultsExport();
}

void TestProtocol::ClearDisplay()
{
    SetDisplayText(QString());
    SetMenuEnabled(Control::PrintStart, false);
}

// Ends a test in a fixed order: the instruments are reset, the verdict or the stop is stored, the
// records are handed over, and only then does the operator see a message. After that the caption
// and menus return to their idle state. NoTestBegun as the number leaves the instruments alone.
void TestProtocol::EndOfTest(int testNumber, TestOutcome outcome, EndReminder remind)
{
    ProgramState& state = Ctx.State;
    // Done before the outcome is used anywhere, so a test with a doubtful reading cannot end as
    // passed.
    if (BusFailedLinePrinted)
        outcome = TestOutcome::Failed;
    BusFailedLinePrinted = false;
    const int n = testNumber;
    QString reminder;
    if (n >= 1 && remind == EndReminder::DisconnectInputs && state.AutoMode == ManualMode && !EndingOnLostBus)
        reminder = QStringLiteral("Disconnect all input signals.");

    if (n != NoTestBegun && !EndingOnLostBus) {
        Call(Calls.ResetScope);
        Call(Calls.ResetSwitch);
    }

    QString message;
    // Kept in a local because AbortTest is cleared below, while the records still need to know
    // that the test was stopped.
    const bool stopped = state.AbortTest;
    if (stopped) {
        // No message is set in this branch, so a lost bus leaves only the printed lines.
        if (EndingOnLostBus) {
            PrintScreen(QString());
            PrintScreen(QStringLiteral("TEST SEQUENCE TERMINATED: THE GPIB BUS IS LOST."));
        } else if (outcome != TestOutcome::NothingMeasured && n != NoTestBegun) {
            message = QStringLiteral("Test Sequence Terminated by Operator.");
            PrintScreen(QString());
            PrintScreen(message.toUpper());
            if (state.FullSeqRunning)
                message += Lf + QStringLiteral("Full Sequence Terminated.");
        } else if (state.FullSeqRunning) {
            message = QStringLiteral("Full Sequence Terminated.");
        }
        SetBusyCursor(false);
        // This is what ends a full sequence: its loop tests the flag before every step. TestResult
        // is not touched for a stopped test, so an earlier verdict stays.
        state.FullSeqRunning = false;
        state.AbortTest = false;
    } else {
        // A number outside the table records nothing rather than writing
        // past the results.
        const bool known = n >= 1 && n <= RunState::TestCount;
        if (outcome == TestOutcome::Failed) {
            // Within a full sequence the single tests show no verdict message; AnyFailed collects
            // the failures for EndFullSeq.
            if (!state.FullSeqRunning)
                message = QStringLiteral("Test Failed.              ");
            state.AnyFailed = true;
            if (known)
                state.TestResult[n] = VerdictFailed;
        } else {
            if (!state.FullSeqRunning)
                message = QStringLiteral("Test Passed.              ");
            if (known)
                state.TestResult[n] = VerdictPassed;
        }
        // Follows the update of TestResult, so the verdict just reached is in place when the file
        // is rewritten.
        if (outcome != TestOutcome::NothingMeasured && state.LogOpen)
            Call(Calls.WriteResultFile);
        TestStatusUpdate();
    }
    int verdict = VerdictNone;
    // A stopped test reports VerdictNone even if TestResult still holds the verdict of an earlier
    // run.
    if (!stopped && n >= 1 && n <= RunState::TestCount)
        verdict = state.TestResult[n];
    FinishRecords(n, stopped, verdict);
    TestOpen = false;
    RunningTest = 0;
    ShowMarks();
    // Nobody waits for an end message while the program closes.
    if (QuitRequested) {
        message.clear();
        reminder.clear();
    }

    // In a full sequence the message is usually empty and the reminder appears alone; otherwise it
    // follows the verdict after a blank line.
    if (message.isEmpty())
        message = reminder;
    else if (!reminder.isEmpty())
        message += Lf + Lf + reminder;
    if (!message.isEmpty())
        ShowMessage(Ctx, message, StyleInformation, TestTitle(state) + QStringLiteral(" / End of Test"));

    SetCaption(state.CaptionText);
    SetTopMenusEnabled(true);
    SetMenuEnabled(Control::ExitTestButton, false);
    // Needs the Exit Test button off first, or the export would still see a running test.
    UpdateResultsExport();
}

// Numbers the new records and passes them on. The second end of test 5 since the display was
// cleared gives its records attempt 2, and stopped runs count too. For number 0 nothing is
// numbered or reported, but the start mark still moves past the records.
void TestProtocol::FinishRecords(int testNumber, bool stopped, int status)
{
    ResultRecords finished;
    {
        std::lock_guard lock(Mutex);
        const std::size_t begin = std::min(TestRecordsBegin, Records.size());
        if (testNumber != 0) {
            const int attempt = ++Attempts[testNumber];
            for (std::size_t i = begin; i < Records.size(); ++i) {
                Records[i].Attempt = attempt;
                Records[i].AttemptStopped = stopped;
            }
        }
        // The callback gets a copy and runs after the lock is released, so it may itself call
        // Results.
        finished.assign(Records.begin() + static_cast<std::ptrdiff_t>(begin), Records.end());
        TestRecordsBegin = Records.size();
    }
    if (testNumber != 0 && Calls.TestFinished)
        Calls.TestFinished(Ctx, testNumber, stopped, status, finished);
}

void TestProtocol::ResetAll()
{
    SetBusyCursor(true);
    Call(Calls.ResetCalibrator);
    Call(Calls.ResetCalibrationGenerator);
    Call(Calls.ResetSG);
    Delay(Ctx, 1.0f);
    Call(Calls.ResetSwitch);
    SetBusyCursor(false);
}

// With an empty display there is nothing to lose and the answer is yes without asking. Any answer
// except No counts as consent.
bool TestProtocol::ClearScreenQuery()
{
    if (DisplayText().isEmpty())
        return true;
    const int answer = ShowMessage(Ctx,
        QStringLiteral("This will clear screen and (re)set all test status.") + Ctx.State.CrLf
            + QStringLiteral("Do you want to continue ?"),
        StyleQuestion | StyleYesNo, QStringLiteral("Create Log File"));
    return answer != ButtonNo;
}

void TestProtocol::ClearDisplayAndStatus()
{
    // Declining leaves the display, the records and the verdicts as they were.
    if (!ClearScreenQuery())
        return;
    Ctx.State.TestResult.fill(VerdictNone);
    ClearDisplay();
    TestStatusUpdate();
    SetMenuEnabled(Control::ClearTests, false);
    SetMenuEnabled(Control::ClearTests2, false);
}

void TestProtocol::EndFullSeq()
{
    ProgramState& state = Ctx.State;
    const QString title = QStringLiteral("End of Full Sequence");
    if (state.AnyFailed)
        ShowMessage(Ctx, QStringLiteral("Full Sequence Failed."), StyleExclamation, title);
    else
        ShowMessage(Ctx, QStringLiteral("Full Sequence Passed."), StyleInformation, title);
    // Cleared here for the next sequence, which is why FullSequence copies the flag before calling
    // this method.
    state.AnyFailed = false;
    state.FullSeqRunning = false;
}

double TestProtocol::Now() const
{
    return Ctx.Time ? Ctx.Time->Now() : 0.0;
}

double TestProtocol::ExpectedSeconds(int step) const
{
    return ExpectedStepSeconds(Ctx.State.ScopeModel, step, Ctx.State.AutoMode != ManualMode);
}

// Step 0 stands for the self calibration and is the number that gets this fallback name.
QString TestProtocol::StepName(int step) const
{
    if (step >= 1 && step <= RunState::TestCount)
        return Ctx.State.TestName[step];
    return QStringLiteral("Self Cal (SPC)");
}

// The self calibration is not counted as a test. With the plan (0, 60 s), (5, 30 s), (7, 40 s) and
// index 1, Number is 1, StepExpected is 30 and AfterStep is 40. Number and AfterStep are added to
// without being set first, so they depend on zero defaults.
void TestProtocol::ShowStepBegins(const std::vector<std::pair<int, double>>& plan, std::size_t index,
    double started, int testCount, bool inSequence)
{
    SequenceProgress progress;
    progress.Active = true;
    progress.InSequence = inSequence;
    progress.Name = StepName(plan[index].first);
    progress.Count = testCount;
    for (std::size_t i = 0; i <= index; ++i)
        progress.Number += plan[i].first != 0 ? 1 : 0;
    if (plan[index].first == 0)
        progress.Number = 0;
    progress.Started = started;
    progress.StepStarted = Now();
    progress.StepExpected = plan[index].second;
    for (std::size_t i = index + 1; i < plan.size(); ++i)
        progress.AfterStep += plan[i].second;
    View.ShowProgress(progress);
}

void TestProtocol::ShowRunEnded()
{
    View.ShowProgress(SequenceProgress {});
}

// After a lost bus this still returns true; a sequence learns of the end from FullSeqRunning,
// which EndOnLostBus clears. Other exceptions pass through to the callers, which take the progress
// line down and rethrow.
bool TestProtocol::RunStep(int number)
{
    try {
        return number == 0 ? Registry.RunSelfCal(Ctx) : Registry.Run(Ctx, number);
    } catch (const GpibBusLost&) {
        EndOnLostBus();
        return true;
    }
}

void TestProtocol::EndOnLostBus()
{
    ProgramState& state = Ctx.State;
    // As Exit Test ends a test: recorded as stopped, the sequence over.
    state.AbortTest = true;
    if (TestOpen) {
        EndingOnLostBus = true;
        // The display says which test ended, as a stopped test's does.
        if (!state.HeaderPrinted)
            PrintFirst(QString(), QString());
        // The end of a test calls out to routines that may throw; the flag must not stay set, or
        // later tests would end without resets and messages.
        try {
            EndOfTest(state.CurrentTest, TestOutcome::Failed, EndReminder::None);
        } catch (...) {
            EndingOnLostBus = false;
            throw;
        }
        EndingOnLostBus = false;
    }
    TestOpen = false;
    state.AbortTest = false;
    state.FullSeqRunning = false;
    SetBusyCursor(false);
}

bool TestProtocol::RunTest(int number)
{
    // Inside a sequence, FullSequence already holds RunningNow and shows the progress of the whole
    // plan, so only the step itself is run.
    if (Ctx.State.FullSeqRunning)
        return RunStep(number);
    // A test on its own: its progress, one step.
    const FlagSetter running(RunningNow);
    // A number without a registered test shows no progress.
    if (Registry.Has(number)) {
        const std::vector<std::pair<int, double>> plan { { number, ExpectedSeconds(number) } };
        ShowStepBegins(plan, 0, Now(), 1, false);
    }
    bool ran = false;
    try {
        ran = RunStep(number);
    } catch (...) {
        ShowRunEnded();
        throw;
    }
    ShowRunEnded();
    return ran;
}

bool TestProtocol::RunSelfCal()
{
    if (Ctx.State.FullSeqRunning)
        return RunStep(0);
    const FlagSetter running(RunningNow);
    // The test count is 0, because the self calibration is a step but not a test.
    if (Registry.HasSelfCal())
        ShowStepBegins({ { 0, ExpectedSeconds(0) } }, 0, Now(), 0, false);
    bool ran = false;
    try {
        ran = RunStep(0);
    } catch (...) {
        ShowRunEnded();
        throw;
    }
    ShowRunEnded();
    return ran;
}

bool TestProtocol::ConfirmQuit()
{
    // Asked once: a second close while the first is under way waits for it.
    if (QuitRequested)
        return false;
    // With nothing running the unload may follow at once, and QuitRequested stays false.
    if (!Running())
        return true;
    const int answer = ShowMessage(Ctx, QStringLiteral("A test is running. Stop it and quit?"),
        StyleQuestion | StyleYesNo, QStringLiteral("Exit"));
    if (answer != ButtonYes)
        return false;
    // Set before ExitTest on purpose. A test beginning at this moment clears AbortTest in
    // BeginTest, but then finds QuitRequested and sets the abort again, so the stop is not lost.
    QuitRequested = true;
    ExitTest();
    return true;
}

TestProtocol::SequenceOutcome TestProtocol::FullSequence()
{
    ProgramState& state = Ctx.State;
    const int sure = ShowMessage(Ctx,
        QStringLiteral("You have selected to do a Full Sequence PV of the ") + state.ScopeName
            + QStringLiteral(".") + Lf + QStringLiteral("Are you sure you want to continue ?"),
        StyleQuestion | StyleYesNo, QStringLiteral("Adjust"));
    if (sure == ButtonNo)
        return SequenceOutcome::NotStarted;

    state.FullSeqRunning = true;
    if (!state.LogOpen) {
        const int log = ShowMessage(Ctx,
            QStringLiteral("Logging has not been selected.") + Lf
                + QStringLiteral("Do you want to create a Log File ?"),
            StyleQuestion | StyleYesNo, QStringLiteral("Log File"));
        if (log == ButtonYes)
            Call(Calls.CreateLogFile);
    }
    state.TestResult.fill(VerdictNone);
    TestStatusUpdate();
    state.AnyFailed = false;

    // The steps the sequence will take, each with its expected time, for
    // the progress line: the self calibration, then every test the model
    // and this build offer.
    std::vector<std::pair<int, double>> plan;
    if (Registry.HasSelfCal())
        plan.emplace_back(0, ExpectedSeconds(0));
    int testCount = 0;
    for (const int number : FullSequenceOrder()) {
        // Indexing by number - 1 requires TestTable to be ordered by test number, without gaps.
        if (MenuEnabled(TestTable()[number - 1].MenuName)) {
            plan.emplace_back(number, ExpectedSeconds(number));
            ++testCount;
        }
    }
    const double started = Now();
    const auto stepBegins = [&](int step) {
        // A step that is not in the plan shows nothing, as with step 0 when there is no self
        // calibration.
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].first == step)
                ShowStepBegins(plan, i, started, testCount, true);
        }
    };
    const FlagSetter running(RunningNow);
    try {
        stepBegins(0);
        RunSelfCal();
        for (const int number : FullSequenceOrder()) {
            // FullSeqRunning falls when a test is stopped or the bus is lost; QuitRequested also
            // covers a quit that arrives between two tests.
            if (!state.FullSeqRunning || QuitRequested)
                break;
            // Unavailable tests (model rules, or not in this build) are passed over.
            const TestEntry& entry = TestTable()[number - 1];
            // Asked again at each step, so a test disabled since the plan was made is skipped,
            // although testCount still includes it.
            if (!MenuEnabled(entry.MenuName))
                continue;
            stepBegins(number);
            RunTest(number);
        }
    } catch (...) {
        ShowRunEnded();
        throw;
    }
    ShowRunEnded();
    // Without this a quit between two tests would run on into EndFullSeq and its closing message.
    if (QuitRequested)
        state.FullSeqRunning = false;
    if (!state.FullSeqRunning) {
        UpdateResultsExport();
        return SequenceOutcome::Stopped;
    }
    const bool failed = state.AnyFailed;
    EndFullSeq();
    // The tests' own updates left the export off while FullSeqRunning was true; now that
    // EndFullSeq has cleared it, the records can be offered.
    UpdateResultsExport();
    return failed ? SequenceOutcome::Failed : SequenceOutcome::Passed;
}

void TestProtocol::DisableAutoMode()
{
    const int answer = ShowMessage(Ctx, QStringLiteral("Are you sure ?"), StyleQuestion | StyleYesNo,
        QStringLiteral("Disable Auto Mode"));
    if (answer == ButtonNo)
        return;
    // A reference into the state, so the shortened caption is also the one EndOfTest puts back
    // later.
    QString& caption = Ctx.State.CaptionText;
    // Cuts from the last bracket on: "Scope (Auto)" becomes "Scope". A caption without a bracket
    // stays as it is.
    const int suffix = caption.lastIndexOf(QLatin1Char('('));
    if (suffix >= 0)
        caption = caption.left(suffix).trimmed();
    SetCaption(caption);
    Ctx.State.AutoMode = ManualMode;
    SetMenuEnabled(Control::DisableAuto, false);
}

void TestProtocol::ShowModuleVersions(const QString& consoleVersion, const QString& errorLogVersion)
{
    ShowMessage(Ctx,
        ModuleVersionsText(MakeMainVersionText(Ctx.State.VersionText), consoleVersion, errorLogVersion),
        StyleOk, QStringLiteral("Current Module versions"));
}

// Only raises the flag; the test ends when it next checks AbortTest. The busy cursor stays until
// EndOfTest takes the stop and turns it off, and the disabled button prevents a second press.
void TestProtocol::ExitTest()
{
    SetBusyCursor(true);
    Ctx.State.AbortTest = true;
    SetMenuEnabled(Control::ExitTestButton, false);
}

void TestProtocol::Unload()
{
    // Open files are closed first, without writing anything more to them.
    auto hooks = std::move(Ctx.OnProgramEnd);
    // A moved-from container has no guaranteed content, so it is emptied explicitly. A hook then
    // cannot be run again from this list.
    Ctx.OnProgramEnd.clear();
    for (auto& hook : hooks) {
        if (hook)
            hook();
    }
    // From here on Print no longer passes lines to the log routine, whose file the hooks may have
    // closed.
    Ctx.State.LogOpen = false;
    ShowInfo(Ctx, QStringLiteral("Please wait while the program shuts down."));
    ResetAll();
    Call(Calls.ResetScope);
    // The method is declared noreturn, so this call must end the program or throw; returning from
    // here would be undefined behaviour.
    EndProgram(Ctx);
}

/*
 * Runs the scope's wait, reset, preparation and self-calibration routines against a scripted TDS
 * 754D, then checks the commands it received, the boxes and status texts the operator saw, and the
 * program state left behind. The base fixture puts the device on the bus, finds it and empties its
 * log. A test therefore queues its replies and answers first, calls the routine and compares the
 * logs afterwards. The dialogue and the elapsed-time display are table driven, one row to a case.
 * A last fixture adds two switch units for the menu entry.
 */
#include "scope/ScopeControl.h"

#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "scope/ScopeIdentity.h"
#include "support/DiscoveryFixture.h"
#include "verification/SelfCal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = ScriptedOperator::Call::Kind;

// The parts of an operator message that the tests compare. The defaulted equality lets whole
// vectors be checked at once, so a missing, extra or reordered box fails as well as a wrong text.
struct Shown {
    QString Text;
    int Style;
    QString Title;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as readable
// text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << '{' << s.Text.toStdString() << ", " << s.Style << ", " << s.Title.toStdString() << '}';
}

std::vector<QByteArray> WithoutTerminators(const std::vector<QByteArray>& received)
{
    std::vector<QByteArray> out;
    // Taken by value, because chop would otherwise have to alter the device's own log.
    for (QByteArray m : received) {
        while (m.endsWith('\n') || m.endsWith('\r'))
            m.chop(1);
        out.push_back(m);
    }
    return out;
}

// A TDS 754D on the bus, found and named as at start-up.
class ScopeControl : public ::testing::Test {
protected:
    // The scope must be attached before InitBus, and the bus set up before FindScope can query it.
    // The name is filled in by hand because InitScope shows it in its status text. The log is
    // cleared last, so the identification traffic does not appear in the expected command lists.
    void SetUp() override
    {
        Scope = Bench.AddScope(5, "754D");
        Bench.InitBus();
        FindScope(Bench.Ctx);
        Bench.Ctx.State.ScopeName = QStringLiteral("TDS 754D");
        Scope->Received.clear();
    }

    std::vector<Shown> Messages() const
    {
        std::vector<Shown> out;
        for (const auto& c : Bench.Test.Op.Messages())
            out.push_back({ c.Text, c.Style, c.Title });
        return out;
    }

    // Gives the status window texts in the order they were sent. A leading plus sign is kept as
    // sent, and an empty string, which closes the window, counts as an entry.
    QStringList Infos() const
    {
        QStringList out;
        for (const auto& c : Bench.Test.Op.Calls()) {
            if (c.CallKind == Kind::Info)
                out << c.Text;
        }
        return out;
    }

    DiscoveryFixture Bench;
    std::shared_ptr<IdDevice> Scope;
};

TEST_F(ScopeControl, WaitOpcUsesTheGivenTimeoutAndRestoresTheScopesOwn)
{
    // Checked before the first wait, so that finding T3s again later really means restored.
    ASSERT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);
    // Busy for 50 s: within T100s, beyond T10s.
    Scope->Reply("*OPC?", "1\n", 50.0);

    WaitOpc(Bench.Ctx, Gpib::T100s);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);

    // The same 50 s reply is now too slow for a 10 s limit, so one GPIB error box appears. The
    // time-out has to be restored on this path too, or later commands would run under the wrong
    // limit.
    WaitOpc(Bench.Ctx, Gpib::T10s);
    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Title.startsWith(QStringLiteral("GPIB ERROR #"))) << shown[0];
    EXPECT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);
    // One query for each call: a wait that times out is not repeated.
    EXPECT_EQ(WithoutTerminators(Scope->Received), (std::vector<QByteArray> { "*OPC?", "*OPC?" }));
}

TEST_F(ScopeControl, ResetScopeResetsWaitsAndClearsStatusAndMeasurements)
{
    ResetScope(Bench.Ctx);
    // The order matters: *OPC? waits for the reset to finish before the status and the
    // measurements are cleared.
    EXPECT_EQ(
        WithoutTerminators(Scope->Received), (std::vector<QByteArray> { "*RST", "*OPC?", "*CLS", "CLEARM" }));
    // The two calls must come as a pair, or the host would stay marked as busy.
    EXPECT_EQ(Bench.Host.Calls, (QStringList { "Busy", "NotBusy" }));
    EXPECT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);
}

TEST_F(ScopeControl, InitScopeSendsThePreparationInOrderUnderTheStatusWindow)
{
    // The program's clock is read beforehand, so the check below measures only what InitScope
    // itself takes, which must be at least 2 s.
    const double start = Bench.Test.Time.Now();
    InitScope(Bench.Ctx);
    EXPECT_EQ(WithoutTerminators(Scope->Received),
        (std::vector<QByteArray> {
            "FAC", "DESE 65", "*ESE 65", "*SRE 32", "*OPC?", "HEAD 0", "CH1:COUP GND", "CLEARM" }));
    // The second text starts with a plus sign, which adds a line to the window, and the empty one
    // closes it.
    EXPECT_EQ(Infos(), (QStringList { "Initializing TDS 754D", "+Please Wait ...", "" }));
    EXPECT_GE(Bench.Test.Time.Now() - start, 2.0);
    EXPECT_TRUE(Messages().empty());
}

// One path through SelfCal: the inputs first, then what the operator must see and the flags that
// must remain. PrintTo below makes GoogleTest show the row by its name.
struct SelfCalCase {
    const char* Name;
    // Passed on as text, since empty and zero mean different things. A positive figure asks and
    // names the minutes, "0" asks without naming them, an empty text does not ask, and a negative
    // figure does not ask but still shows its minutes in the status line.
    const char* Duration;
    // The rows use 0 for manual, -1 for full auto and 2 for partial auto.
    int AutoMode;
    bool FullSeq;
    // Queued replies to the boxes, in order. Where the list is empty the operator's default
    // answers apply, and these let the calibration go ahead.
    std::vector<int> Answers;
    QByteArray CalAnswer;
    std::vector<Shown> Expected;
    const char* StatusLine; // second status line, nullptr when nothing ran
    bool Abort;
    // Whether the full sequence is still running afterwards. A failed calibration switches it off,
    // while a declined one leaves it on.
    bool FullSeqAfter;
};

void PrintTo(const SelfCalCase& c, std::ostream* os)
{
    *os << c.Name;
}

// These strings must stay above SelfCalCases. Objects at namespace scope are initialised in the
// order they are defined in a file, and the table copies them while it is being built.
const QString Ask = QStringLiteral("Do you wish to perform a Self Cal ?");
const QString AskFive = Ask + QStringLiteral("\nThis will take approximately 5 minutes.");
const QString Remove = QStringLiteral("Remove all input signals.");
const QString Done = QStringLiteral("Self Calibration has been succesfully performed.");
const QString NotDone = QStringLiteral("Self Calibration NOT performed.");
const QString Failed = QStringLiteral("Self Calibration Failed - Restart to try again.");
const QString Spc = QStringLiteral("SPC");
// The plus sign appends this line to "Please Wait ..." and is not itself displayed, as the timer
// cases below show.
const char* FiveMinutes = "+Self Cal in progress - Will take approximately 5 minutes.";

// The box about the input signals has style 1, which can be cancelled, after a question, and style
// 0 where none was asked. For example, "5" in manual mode gives styles 36, 1 and 64, while "-5"
// gives 0 and 64. In a full automatic sequence a success is not announced, but a failure is, with
// the note that the sequence is disabled.
const SelfCalCase SelfCalCases[] = {
    { "ManualYes", "5", 0, false, {}, "0\n", { { AskFive, 36, Spc }, { Remove, 1, Spc }, { Done, 64, Spc } },
        FiveMinutes, false, false },
    { "ManualNo", "5", 0, false, { ButtonNo }, "0\n", { { AskFive, 36, Spc }, { NotDone, 64, Spc } }, nullptr,
        true, false },
    { "ManualCancelAtRemove", "5", 0, false, { ButtonYes, ButtonCancel }, "0\n",
        { { AskFive, 36, Spc }, { Remove, 1, Spc }, { NotDone, 64, Spc } }, nullptr, true, false },
    { "ZeroAsksWithoutDuration", "0", 0, false, {}, "0\n",
        { { Ask, 36, Spc }, { Remove, 1, Spc }, { Done, 64, Spc } }, "+Self Cal in progress.", false, false },
    { "EmptyDoesNotAsk", "", 0, false, {}, "0\n", { { Remove, 0, Spc }, { Done, 64, Spc } },
        "+Self Cal in progress.", false, false },
    { "NegativeShowsDurationWithoutAsking", "-5", 0, false, {}, "0\n",
        { { Remove, 0, Spc }, { Done, 64, Spc } }, FiveMinutes, false, false },
    { "NegativeInFullAutoSaysNothingBefore", "-5", -1, false, {}, "0\n", { { Done, 64, Spc } }, FiveMinutes,
        false, false },
    { "NegativeInPartialAutoStillAsksToRemove", "-5", 2, false, {}, "0\n",
        { { Remove, 0, Spc }, { Done, 64, Spc } }, FiveMinutes, false, false },
    { "ScopeReportsFailure", "5", 0, false, {}, "1\n",
        { { AskFive, 36, Spc }, { Remove, 1, Spc }, { Failed, 64, Spc } }, FiveMinutes, false, false },
    { "AutoFullSequenceGoesStraightOn", "5", -1, true, {}, "0\n", { { AskFive, 36, Spc } }, FiveMinutes,
        false, true },
    { "AutoFullSequenceDeclinedGoesOn", "5", -1, true, { ButtonNo }, "0\n", { { AskFive, 36, Spc } }, nullptr,
        true, true },
    { "AutoFullSequenceFailureStopsIt", "5", -1, true, {}, "1\n",
        { { AskFive, 36, Spc }, { Failed + QStringLiteral("\nFull Sequence disabled."), 64, Spc } },
        FiveMinutes, false, false },
    { "ManualFullSequenceReportsSuccess", "5", 0, true, {}, "0\n",
        { { AskFive, 36, Spc }, { Remove, 1, Spc }, { Done, 64, Spc } }, FiveMinutes, false, true },
    { "ManualFullSequenceFailureStopsIt", "5", 0, true, {}, "1\n",
        { { AskFive, 36, Spc }, { Remove, 1, Spc },
            { Failed + QStringLiteral("\nFull Sequence disabled."), 64, Spc } },
        FiveMinutes, false, false },
    // Any answer but 0 is a failed calibration, also in an automatic sequence.
    { "OtherNonZeroAnswerFails", "5", -1, true, {}, "2\n",
        { { AskFive, 36, Spc }, { Failed + QStringLiteral("\nFull Sequence disabled."), 64, Spc } },
        FiveMinutes, false, false },
};

// Takes the scope set-up from the fixture and only adds the parameter, so each row starts with a
// new bench.
class SelfCalDialogue : public ScopeControl, public ::testing::WithParamInterface<SelfCalCase> { };

TEST_P(SelfCalDialogue, AsksRunsAndReportsAsTheBranchRequires)
{
    const SelfCalCase& c = GetParam();
    auto& state = Bench.Ctx.State;
    state.AutoMode = static_cast<int16_t>(c.AutoMode);
    state.FullSeqRunning = c.FullSeq;
    // The calibration takes minutes: longer than the scope's own T3s.
    Scope->Reply("*CAL?", c.CalAnswer, 240.0);
    // Must be queued before SelfCal runs, because the boxes take their answers during the call.
    for (int answer : c.Answers)
        Bench.Test.Op.Answer(answer);

    SelfCal(Bench.Ctx, QString::fromLatin1(c.Duration));

    EXPECT_EQ(Messages(), c.Expected);
    EXPECT_EQ(state.AbortTest.load(), c.Abort);
    EXPECT_EQ(state.FullSeqRunning, c.FullSeqAfter);
    const auto received = WithoutTerminators(Scope->Received);
    // A null status line means the calibration never started: the scope received nothing and the
    // window was only closed. Otherwise *CAL? is the single command sent.
    if (c.StatusLine) {
        EXPECT_EQ(received, std::vector<QByteArray> { "*CAL?" });
        EXPECT_EQ(Infos(), (QStringList { "Please Wait ...", QString::fromLatin1(c.StatusLine), "" }));
    } else {
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(Infos(), QStringList { "" });
    }
    // The 240 s answer needs a longer limit than T3s, so this shows that SelfCal raised it and
    // then put it back.
    EXPECT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);
}

// The row names become part of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Branches, SelfCalDialogue, ::testing::ValuesIn(SelfCalCases),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScopeControl, SelfCalThatGetsNoAnswerIsAFailureNotASuccess)
{
    Bench.Ctx.State.AutoMode = -1;
    Scope->Reply("*CAL?", "0\n", 5000.0); // not within T1000s

    SelfCal(Bench.Ctx, QStringLiteral("-5"));

    const auto shown = Messages();
    // The bus error comes first, then the calibration's own failure box. The missing answer must
    // not be read as the "0" that means success.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Title.startsWith(QStringLiteral("GPIB ERROR #"))) << shown[0];
    EXPECT_EQ(shown[1], (Shown { Failed, 64, Spc }));
    EXPECT_EQ(Bench.ScopeTimeoutCode(), Gpib::T3s);
}

// What the status window shows just before it goes.
class LastNoteOperator : public ScriptedOperator {
public:
    // An empty text closes the window, so the note has to be saved before the base class handles
    // the call. The check on InfoText keeps a second close from overwriting the saved note with
    // nothing.
    void ShowInfo(const QString& text) override
    {
        if (text.isEmpty() && !InfoText().isEmpty())
            LastNote = InfoText();
        ScriptedOperator::ShowInfo(text);
    }
    QString LastNote;
};

struct CalTimerCase {
    const char* Name;
    const char* Duration;
    double CalSeconds; // how long the scope takes to answer *CAL?
    const char* LastNote;
};

void PrintTo(const CalTimerCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Elapsed time is shown in minutes and whole seconds: 200.5 s gives 3:20, with the half second
// dropped. In the last row the wait ends at the 1000 s time-out and not at 5000 s, and 1000 s is
// 16 minutes and 40 seconds.
const CalTimerCase CalTimerCases[] = {
    { "MenuFigure", "5", 240.0,
        "Please Wait ...\nSelf Cal in progress - Will take approximately 5 minutes.\n"
        "Elapsed 4:00 of about 5:00" },
    { "ShownWithoutAsking", "-3", 200.5,
        "Please Wait ...\nSelf Cal in progress - Will take approximately 3 minutes.\nElapsed 3:20 of about "
        "3:00" },
    // No duration given: nothing to compare the time with.
    { "NoDuration", "", 61.0, "Please Wait ...\nSelf Cal in progress.\nElapsed 1:01" },
    // A scope that never answers: the count goes on through the time-out.
    { "NoAnswer", "5", 5000.0,
        "Please Wait ...\nSelf Cal in progress - Will take approximately 5 minutes.\n"
        "Elapsed 16:40 of about 5:00" },
};

class SelfCalTimer : public ScopeControl, public ::testing::WithParamInterface<CalTimerCase> { };

TEST_P(SelfCalTimer, CountsTheCalibrationOnTheProgramsClock)
{
    const CalTimerCase& c = GetParam();
    LastNoteOperator op;
    // Replaces the bench's operator before the call, so that the status texts reach LastNote.
    Bench.Ctx.Op = &op;
    Bench.Ctx.State.AutoMode = -1;
    Scope->Reply("*CAL?", "0\n", c.CalSeconds);
    // Time already on the clock is not the calibration's.
    Bench.Test.Time.Advance(1234.0);

    SelfCal(Bench.Ctx, QString::fromLatin1(c.Duration));

    EXPECT_EQ(op.LastNote, QString::fromLatin1(c.LastNote));
    EXPECT_TRUE(op.InfoText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Durations, SelfCalTimer, ::testing::ValuesIn(CalTimerCases),
    [](const auto& info) { return std::string(info.param.Name); });

// The SPC menu item: the second switch unit tells whether a path is closed.
class SpcMenu : public ScopeControl {
protected:
    void SetUp() override
    {
        // Both units must be on the bus before the base SetUp initialises it, or they would not be
        // found as listeners.
        Unit1 = Bench.AddDevice(11, "ID TEKTRONIX,SI5020,V81.1");
        Unit2 = Bench.AddDevice(12, "ID TEKTRONIX,SI5020,V81.1");
        ScopeControl::SetUp();
        auto& state = Bench.Ctx.State;
        // The two searches are identical. The first takes the unit at address 11 out of the
        // unclaimed listeners, so the second finds the one at 12. Swapping them would make Unit1
        // answer as the second unit.
        state.SwitchDevice = FindDevice(Bench.Ctx, "ID?", "!SI5020");
        state.SwitchDevice2 = FindDevice(Bench.Ctx, "ID?", "!SI5020");
        ASSERT_NE(state.SwitchDevice2, 0);
        state.SwitchType = 5020;
        Unit1->Received.clear();
        Unit2->Received.clear();
    }

    std::shared_ptr<IdDevice> Unit1;
    std::shared_ptr<IdDevice> Unit2;
};

TEST_F(SpcMenu, InAutoModeAClosedPathResetsAllBeforeTheCalibration)
{
    const struct {
        QByteArray SetAnswer;
        int ResetAlls;
    } cases[] = { { "CLOSE A1,B3,\r\n", 1 }, { "CLOSE NONE\r\n", 0 } };
    for (const auto& c : cases) {
        Bench.Host.ResetAllCount = 0;
        Bench.Ctx.State.AutoMode = -1;
        // Set on purpose, so that the check after the call proves that the menu clears an old
        // abort.
        Bench.Ctx.State.AbortTest = true;
        Unit2->Reply("Set?", c.SetAnswer);
        // Both units keep their logs from one round to the next. Clearing this one makes front()
        // the first command of the current round.
        Unit2->Received.clear();

        SelfCalMenu(Bench.Ctx);

        EXPECT_EQ(Bench.Host.ResetAllCount, c.ResetAlls) << c.SetAnswer.constData();
        EXPECT_FALSE(Bench.Ctx.State.AbortTest.load());
        ASSERT_FALSE(Unit2->Received.empty());
        // The path has to be read before INIT opens the relays, or the answer would always be that
        // nothing is closed.
        EXPECT_EQ(WithoutTerminators(Unit2->Received).front(), QByteArray("Set?"));
        // Yes in auto mode opens every relay before calibrating.
        EXPECT_EQ(WithoutTerminators(Unit2->Received).back(), QByteArray("INIT"));
        ASSERT_FALSE(Unit1->Received.empty());
        EXPECT_EQ(WithoutTerminators(Unit1->Received).back(), QByteArray("INIT"));
    }
}

// In manual mode neither unit is even asked for its state. The menu passes on a five minute
// figure, so the dialogue is the same as in the ManualYes row.
TEST_F(SpcMenu, InManualModeAsksFiveMinutesAndLeavesTheSwitchAlone)
{
    Bench.Ctx.State.AutoMode = 0;
    SelfCalMenu(Bench.Ctx);

    EXPECT_TRUE(Unit1->Received.empty());
    EXPECT_TRUE(Unit2->Received.empty());
    EXPECT_EQ(Bench.Host.ResetAllCount, 0);
    EXPECT_EQ(
        Messages(), (std::vector<Shown> { { AskFive, 36, Spc }, { Remove, 1, Spc }, { Done, 64, Spc } }));
    EXPECT_EQ(Infos(), (QStringList { "Please Wait ...", FiveMinutes, "" }));
}

} // namespace

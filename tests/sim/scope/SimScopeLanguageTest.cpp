// The simulated scope's command language: abbreviations, header paths,
// answers with and without headers, errors and the status byte.

#include "ScopeFixture.h"

#include <gtest/gtest.h>

namespace {

// The setup messages go out one by one, then Query, whose reply must equal Answer character for
// character, so the number format counts as much as the value. Name ends up in the test's name,
// where GoogleTest wants letters and digits and no name twice in a suite.
struct LanguageCase {
    const char* Name;
    std::vector<QString> Setup;
    QString Query;
    QString Answer;
};

class Language : public ::testing::TestWithParam<LanguageCase> { };

TEST_P(Language, SetsAndAnswers)
{
    ScopeFixture bench;
    // Headers go off so that a row can give bare values, and *CLS empties the event register so
    // that the last check counts only what the case did. Rows about headers switch them on again
    // in their own setup.
    bench.Send("HEAD 0;*CLS");
    // The list may be empty, as in HeadersOff, where the query alone is under test.
    for (const QString& message : GetParam().Setup)
        bench.Send(message);
    EXPECT_EQ(bench.Query(GetParam().Query), GetParam().Answer);
    // Asked after the query, so an error raised by the setup or by the query fails the case even
    // if the answer happens to match.
    EXPECT_EQ(bench.Number("*ESR?"), 0.0) << "a command in the case was refused";
}

// After a semicolon the path goes on from the node of the last command: in ContinuedPath, NUMAV 32
// behind ACQ:MOD AVE means ACQ:NUMAV 32. A leading colon returns to the root, and a common command
// such as *CLS leaves the path alone. Values out of range are fitted, not refused: an offset of 5
// V at 10 mV/div becomes 1 V, a record length of 990 becomes 1000. In SelectionFallsBack,
// switching off the selected CH3 selects CH1, although CH2 is on as well.
INSTANTIATE_TEST_SUITE_P(SimScope, Language,
    ::testing::Values(LanguageCase { "ShortHeader", { "CH1:SCA 0.2" }, "CH1:SCALE?", "2.0000E-01" },
        LanguageCase { "LongHeaderAnyCase", { "ch1:scale .5" }, "CH1:SCA?", "5.0000E-01" },
        LanguageCase { "PartialSpelling", { "CH2:SCAL 0.05" }, "CH2:SCA?", "5.0000E-02" },
        LanguageCase { "Alternative", { "HOR:MAI:SEC 2E-9" }, "HORIZONTAL:MAIN:SCALE?", "2.0000E-09" },
        LanguageCase { "ContinuedPath", { "ACQ:MOD AVE;NUMAV 32" }, "ACQ:MODE?;NUMAVG?", "AVERAGE;32" },
        LanguageCase { "DeeperContinuation", { "MEASU:METH MINM;MEAS1:TYP PERI;STATE ON" },
            "MEASU:MEAS1:TYP?;STATE?", "PERIOD;1" },
        LanguageCase { "ContinuationIntoSubnode",
            { "TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE OUT" },
            "TRIG:MAI:PUL:WID:WHE?;:TRIG:MAI:MODE?", "OUTSIDE;NORMAL" },
        LanguageCase {
            "RootAgain", { "CH1:SCA 0.2;:CH2:SCA 0.5" }, "CH2:SCA?;:CH1:SCA?", "5.0000E-01;2.0000E-01" },
        LanguageCase { "CommonKeepsPath", { "CH1:POS 1;*CLS;OFFS 0.5" }, "CH1:OFFS?", "5.0000E-01" },
        LanguageCase { "BlankBeforeSemicolon", { "CH1:SCA .5 ;POS -1.5;IMP FIF" }, "CH1:POS?;IMP?",
            "-1.5000E+00;FIFTY" },
        LanguageCase { "Nr1", { "CH1:POS 2" }, "CH1:POS?", "2.0000E+00" },
        LanguageCase { "Nr3", { "CH1:POS -1.5E0" }, "CH1:POS?", "-1.5000E+00" },
        LanguageCase { "SignedFraction", { "CH1:POS +.5" }, "CH1:POS?", "5.0000E-01" },
        LanguageCase { "QuotedWithSeparators", { "MESS:SHOW \"a;b,c\"" }, "MESS:SHOW?", "\"a;b,c\"" },
        LanguageCase { "QuotedDoubledQuote", { "MESS:SHOW \"x\"\"y\"" }, "MESS:SHOW?", "\"x\"\"y\"" },
        LanguageCase { "MessageBox", { "MESS:BOX 530,35,640,125" }, "MESS:BOX?", "530,35,640,125" },
        LanguageCase { "SelectedChannelLast", { "SEL:CH2 ON" }, "SEL?", "1;1;0;0;CH2" },
        LanguageCase { "SelectionFallsBack", { "SEL:CH2 ON;CH3 ON;CH3 OFF" }, "SEL?", "1;1;0;0;CH1" },
        LanguageCase { "OffsetFollowsScaleRange", { "CH1:SCA 0.01;OFFS 5" }, "CH1:OFFS?", "1.0000E+00" },
        LanguageCase { "FiftyOhmLimitsScale", { "CH1:SCA 5;IMP FIF" }, "CH1:SCA?", "1.0000E+00" },
        LanguageCase { "RecordLengthSteps", { "HOR:RECO 990" }, "HOR:RECO?", "1000" },
        LanguageCase { "HeadersOff", {}, "ID?", "TEK/TDS 754D,CF:91.1CT,FV:v4.2e" },
        LanguageCase { "HeadersOn", { "HEAD ON" }, "ACQ:MODE?", ":ACQUIRE:MODE SAMPLE" },
        LanguageCase { "ShortHeadersOn", { "HEAD ON;VERB OFF" }, "ACQ:MODE?", ":ACQ:MOD SAM" },
        LanguageCase { "IdWithHeader", { "HEAD 1" }, "ID?", "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e" },
        LanguageCase {
            "MethodWithHeader", { "MEASU:METH MINM;:HEAD ON" }, "MEASU:METH?", ":MEASUREMENT:METHOD MINMAX" },
        LanguageCase { "AcquireNode", { "ACQ:MODE AVE;NUMAV 16;:HEAD ON" }, "ACQ?",
            ":ACQUIRE:STOPAFTER RUNSTOP;STATE 1;MODE AVERAGE;NUMENV 10;NUMAVG 16" },
        LanguageCase { "MeasurementNode", { "MEASU:MEAS1:TYP FREQ;SOU CH2;STATE ON;:HEAD ON" },
            "MEASU:MEAS1?",
            ":MEASUREMENT:MEAS1:STATE 1;TYPE FREQUENCY;UNITS \"Hz\";SOURCE1 CH2;SOURCE2 CH2;"
            ":MEASUREMENT:MEAS1:DELAY:DIRECTION FORWARDS;EDGE1 RISE;EDGE2 RISE" },
        LanguageCase { "ServiceAfterPassword", { "PASSWORD GRANITE" }, "ACQBRDID?", "1" },
        LanguageCase { "CursorPositions", { "CURS:FUNC PAI;VBA:POSITION1 0;POSITION2 1E-4;SELECT CURSOR2" },
            "CURS:VBA:POSITION2?;SEL?;:CURS:FUNC?", "1.0000E-04;CURSOR2;PAIRED" }),
    [](const auto& info) { return std::string(info.param.Name); });

// Settings read back with headers on are a command that restores them.
TEST(SimScopeLanguage, NodeAnswersSentBackRestoreTheSettings)
{
    ScopeFixture bench;
    // These values differ from the ones a fresh scope gives in the cases above (SAMPLE, RISE,
    // FORWARDS), so a restore that did nothing would show.
    bench.Send("*CLS;ACQ:MODE AVE;NUMAV 64;:MEASU:MEAS1:TYP DEL;SOU1 CH3;SOU2 CH4;DEL:EDGE2 FALL;DIR BACKW");
    bench.Send("HEAD ON");
    const QString acquire = bench.Query("ACQ?");
    QString meas = bench.Query("MEASU:MEAS1?");
    // The units are cut out before the answer goes back as a command. The cut runs from the name
    // up to and including the next semicolon: TYPE FREQUENCY;UNITS "Hz";SOURCE1 CH2 would become
    // TYPE FREQUENCY;SOURCE1 CH2.
    const int units = meas.indexOf("UNI");
    meas.remove(units, meas.indexOf(';', units) - units + 1);
    // The reset leaves headers on, which the comparison below needs because `acquire` was read
    // with them.
    bench.Send("*RST");
    bench.Send(acquire);
    bench.Send(meas);
    EXPECT_EQ(bench.Query("ACQ?"), acquire);
    bench.Send("HEAD OFF");
    // DIR? is looked up under MEASU:MEAS1:DEL, the path that DEL:EDGE2? leaves behind.
    EXPECT_EQ(bench.Query("MEASU:MEAS1:TYP?;SOU2?;DEL:EDGE2?;DIR?"), "DELAY;CH4;FALL;BACKWARDS");
    EXPECT_EQ(bench.Number("*ESR?"), 0.0);
}

struct ErrorCase {
    const char* Name;
    QString Message;
    int Event;
};

class CommandErrors : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(CommandErrors, AnswerNothingAndReportTheError)
{
    ScopeFixture bench;
    bench.Send("HEAD 0;*CLS");
    bench.Send(GetParam().Message);
    // Nothing may be left to read even where a query ran before the error: in
    // QueriesBeforeErrorDropped the answer to CH1:SCA? has to be gone.
    EXPECT_EQ(bench.Read(), "");
    EXPECT_EQ(bench.Number("*ESR?"), 32.0); // command error
    EXPECT_EQ(bench.Number("EVENT?"), GetParam().Event);
}

// The code tells the kinds of error apart: 113 for a header the scope does not accept, 104 for an
// argument of the wrong kind, 109 for a missing one, 108 for one too many and 102 for broken
// syntax. Service queries without the password give 113 too, just like a header that does not
// exist.
INSTANTIATE_TEST_SUITE_P(SimScope, CommandErrors,
    ::testing::Values(ErrorCase { "UnknownLeaf", "CH1:SCAX 1", 113 },
        ErrorCase { "UnknownQuery", "FOO?", 113 }, ErrorCase { "TooShort", "CH1:SC 1", 113 },
        ErrorCase { "NoSuchChannel", "CH5:SCA 1", 113 }, ErrorCase { "NotANumber", "CH1:SCA abc", 104 },
        ErrorCase { "UnknownKeyword", "ACQ:MODE BOGUS", 104 },
        ErrorCase { "MissingArgument", "CH1:SCA", 109 },
        ErrorCase { "QueryOnlySet", "MEASU:MEAS1:VAL 3", 113 }, ErrorCase { "ArgumentOnQuery", "ID? 3", 108 },
        ErrorCase { "OpenString", "MESS:SHOW \"open", 102 }, ErrorCase { "EmptyMnemonic", "CH1::SCA 1", 102 },
        ErrorCase { "QueriesBeforeErrorDropped", "CH1:SCA?;:FOO 1", 113 },
        ErrorCase { "RestOfMessageSkipped", "CH1:SCA 0.2;:FOO 1;:CH1:SCA?", 113 },
        ErrorCase { "ServiceWithoutPassword", "ACQBRDID?", 113 },
        ErrorCase { "LogWithoutPassword", "ERRLOG?", 113 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeLanguage, ErrorStopsTheMessageWhereItIs)
{
    ScopeFixture bench;
    bench.Send("HEAD 0");
    // The command before the error takes effect and the one after it does not, so the scale reads
    // 0.2 and neither the start value nor 0.5.
    bench.Send("CH1:SCA 0.2;:FOO 1;:CH1:SCA 0.5");
    EXPECT_EQ(bench.Query("CH1:SCA?"), "2.0000E-01");
}

// Both polls are compared as whole status bytes, made of 64 for the service request, 32 for the
// event summary and 16 for a waiting answer. Setup sets the masks that decide which of these can
// appear.
struct PollCase {
    const char* Name;
    QString Setup;
    std::vector<QString> Messages;
    int FirstPoll;
    int SecondPoll;
};

class StatusByte : public ::testing::TestWithParam<PollCase> { };

TEST_P(StatusByte, SerialPollShowsWhatHappened)
{
    ScopeFixture bench;
    bench.Send(GetParam().Setup);
    // Clears the events but not the masks just set; the cases depend on those staying in force.
    bench.Send("*CLS");
    // Polls away requests left from before, so that the first poll that counts sees only the
    // case's own messages. The limit of 25 turns a byte that stays set into a failed check instead
    // of an endless loop.
    for (int i = 0; i < 25 && bench.Scope->SerialPoll() != 0; ++i) { }
    for (const QString& message : GetParam().Messages)
        bench.Send(message);
    EXPECT_EQ(bench.Scope->SerialPoll(), GetParam().FirstPoll);
    EXPECT_EQ(bench.Scope->SerialPoll(), GetParam().SecondPoll) << "the poll clears only the request";
}

// In SyntaxError the command error (32) passes DESE 32 and *ESE 32 and sets the summary bit, 32.
// *SRE 48 is 32 + 16, so that bit may request service, which adds 64: the first poll gives 96, the
// second 32. An answer waiting gives 64 + 16 = 80 in the same way. DESE 65 is 64 + 1 and lacks 32,
// so the error leaves no trace, while *SRE 0 keeps the summary but never adds the 64.
INSTANTIATE_TEST_SUITE_P(SimScope, StatusByte,
    ::testing::Values(PollCase { "SyntaxError", "DESE 32;*ESE 32;*SRE 48", { "CH1:SCX 1" }, 96, 32 },
        PollCase { "AnswerWaiting", "DESE 32;*ESE 32;*SRE 48", { "ID?" }, 80, 16 },
        PollCase { "ErrorWithAnswerWaiting", "DESE 32;*ESE 32;*SRE 48", { "ID?", "BAD" }, 112, 48 },
        PollCase { "GoodCommand", "DESE 32;*ESE 32;*SRE 48", { "CH1:SCA 1" }, 0, 0 },
        PollCase { "ErrorMaskedByDese", "DESE 65;*ESE 65;*SRE 32", { "CH1:SCX 1" }, 0, 0 },
        PollCase { "ErrorWithoutServiceRequest", "DESE 32;*ESE 32;*SRE 0", { "CH1:SCX 1" }, 32, 32 },
        PollCase { "OperationComplete", "DESE 1;*ESE 1;*SRE 32", { "*OPC" }, 96, 32 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeLanguage, ReadingTheEventRegisterClearsTheSummary)
{
    ScopeFixture bench;
    bench.Send("DESE 32;*ESE 32;*SRE 48;*CLS");
    bench.Send("BAD");
    EXPECT_EQ(bench.Scope->SerialPoll(), 96);
    // A second poll would still give 32. Reading the register removes the cause of the summary
    // bit, and with the answer fetched no waiting-answer bit remains, so the byte falls to 0.
    EXPECT_EQ(bench.Query("*ESR?"), "32");
    EXPECT_EQ(bench.Scope->SerialPoll(), 0);
}

TEST(SimScopeLanguage, OperationCompleteWaitsForTheScopeInVirtualTime)
{
    ScopeFixture bench;
    const double start = bench.Time.Now();
    bench.Send("FAC");
    bench.Send("*OPC?");
    // The answer to *OPC? is not due until the factory set-up is over, more than 2.0 later on the
    // virtual clock.
    EXPECT_GT(bench.Scope->OutputReadyAt(), start + 2.0);
    EXPECT_EQ(bench.Read(), "1");
    // After a factory set-up headers are on again.
    EXPECT_EQ(bench.Query("HEAD?"), ":HEADER 1");
}

TEST(SimScopeLanguage, SelfCalibrationAnswersAfterItsRunTime)
{
    // The fault is given when the scope is built, so each pass needs a bench of its own. A good
    // calibration answers 0, a failed one 1, and both must take their time.
    for (const bool fails : { false, true }) {
        ScopeFixture bench(
            Section("754D", fails ? QJsonObject { { "selfCalFails", true } } : QJsonObject {}));
        const double start = bench.Time.Now();
        // The query itself moves the virtual clock on, so the difference from `start` is the run
        // time of the calibration.
        EXPECT_EQ(bench.Query("*CAL?"), fails ? "1" : "0");
        EXPECT_GT(bench.Time.Now() - start, 60.0);
        EXPECT_LT(bench.Time.Now() - start, 1000.0); // inside the program's longest time-out
    }
}

TEST(SimScopeLanguage, ResetRestoresSettingsButNotCommunication)
{
    ScopeFixture bench;
    bench.Send("HEAD 0;DESE 32;CH1:SCA 2;ACQ:MODE AVE;SEL:CH3 ON");
    bench.Send("*RST");
    // Scale, mode and selection are back at their start values, while DESE keeps its 32. That the
    // answer comes without headers shows that HEAD 0 outlives the reset too.
    EXPECT_EQ(bench.Query("CH1:SCA?;:ACQ:MODE?;:SEL?;:DESE?"), "1.0000E-01;SAMPLE;1;0;0;0;CH1;32");
}

TEST(SimScopeLanguage, ErrorLogReadsInChunksAndClears)
{
    QJsonObject faults { { "errorLog", QJsonArray { "e1", "e2", "e3", "e4", "e5", "e6" } } };
    ScopeFixture bench(Section("544A", faults));
    // The password has to come first, since ERRLOG? is refused without it, as the
    // LogWithoutPassword case shows.
    bench.Send("HEAD 0;PASSWORD GRANITE");
    // Of the six entries the first query gives four, and each NEXT? then gives one more until the
    // log is used up.
    EXPECT_EQ(bench.Query("ERRLOG?"), "\"e1\",\"e2\",\"e3\",\"e4\"");
    EXPECT_EQ(bench.Query("ERRLOG:NEXT?"), "\"e5\"");
    EXPECT_EQ(bench.Query("ERRLOG:NEXT?"), "\"e6\"");
    EXPECT_EQ(bench.Query("ERRLOG:NEXT?"), "\"\"");
    bench.Send("ERRLOG CLEAR");
    EXPECT_EQ(bench.Query("ERRLOG?"), "\"\"");
}

TEST(SimScopeLanguage, DeviceClearEmptiesTheOutput)
{
    ScopeFixture bench;
    bench.Send("ID?");
    // Stops the test if no answer is waiting, because the check after the clear would then prove
    // nothing.
    ASSERT_TRUE(bench.Scope->HasOutput());
    bench.Scope->DeviceClear();
    EXPECT_FALSE(bench.Scope->HasOutput());
}

} // namespace

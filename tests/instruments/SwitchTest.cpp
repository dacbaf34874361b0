/*
 * Checks how RouteSignal turns a comma-separated list of path names into relay commands for a pair
 * of switch units, and how ResetSwitch opens the relays again. The names are looked up in the
 * wiring text in SwitchConfig, their relay codes are split between the two units, and the bench
 * log shows what was sent to which. A path is checked as a whole before sending, so one bad name
 * or relay code yields an operator message and an untouched bus.
 */
#include "instruments/Switch.h"

#include "support/InstrumentFixture.h"

#include <gtest/gtest.h>

namespace {

// A station wiring as FindSwitch leaves it: lines joined, each ended by ";",
// an empty line kept as a bare ";", one name written in lower case.
const QString StationConfig
    = QStringLiteral("CH1:A1D1;CH2:A2D2;CH3:A3D3;CH4:A4;;CALIB:C2B3;SG:D5;CG:B1C4;C50:C6;CGTR:B5;"
                     "SIGOUT:B2B4;MAINTR:B6C7;aux:A8;AUXTR:C8A1;");

// SwitchDevice stays unset until a test assigns it, which is how the case without a switch is
// reached.
class SwitchTest : public ::testing::Test {
protected:
    InstrumentFixture B;
    ProgramState& S = B.Ctx.State;

    // The config must have the form that StationConfig shows, with a semicolon after each entry;
    // the default covers the tests that do not need a special wiring.
    void TwoUnits(const QString& config = StationConfig)
    {
        S.SwitchDevice = B.Add(QStringLiteral("SI1"), 21);
        S.SwitchDevice2 = B.Add(QStringLiteral("SI2"), 22);
        S.SwitchType = 5020;
        S.SwitchName = QStringLiteral("SI 5020");
        S.SwitchConfig = config;
    }
};

// CALIB:C2B3 is split between the units: B3 joins A1 on the first, and C2 becomes A2 on the
// second. The trailing comma is part of the command text.
TEST_F(SwitchTest, ExampleWiringClosesRelaysOnBothUnits)
{
    TwoUnits(QStringLiteral("CH1:A1;CALIB:C2B3;"));
    const double start = B.T.Time.Now();
    RouteSignal(B.Ctx, QStringLiteral("CH1,CALIB"));
    // The units stay in remote: no go-to-local after a route.
    EXPECT_EQ(B.Log.Lines(), (QStringList { "SI1: INIT;CLOSE A1,B3,", "SI2: INIT;CLOSE A2," }));
    // A route takes at least one second on the bench clock, which the tests for refused paths use
    // as a contrast.
    EXPECT_GE(B.T.Time.Now() - start, 1.0);
    EXPECT_TRUE(B.T.Op.Messages().empty());
}

// Relays appear in the order in which the path names them, and INIT comes first so that nothing
// from an earlier route stays closed. In SG,CH2 the D5 of SG becomes B5 on the second unit,
// followed by B2 from CH2's D2. A leading minus keeps just the first code of a name, so -MAINTR
// with B6C7 gives B6 alone.
TEST_F(SwitchTest, PathsTranslateToUnitCommands)
{
    struct Case {
        const char* Path;
        const char* First;
        const char* Second;
    };
    const Case cases[] = {
        { "CH1,CALIB", "INIT;CLOSE A1,B3,", "INIT;CLOSE B1,A2," },
        { "ch1", "INIT;CLOSE A1,", "INIT;CLOSE B1," }, // case and missing comma
        { "CH1,", "INIT;CLOSE A1,", "INIT;CLOSE B1," },
        { "CH1,CH1", "INIT;CLOSE A1,", "INIT;CLOSE B1," }, // closed once
        { "CH1,AUXTR", "INIT;CLOSE A1,", "INIT;CLOSE B1,A8," }, // A1 shared by both names
        { "SG,CH2", "INIT;CLOSE A2,", "INIT;CLOSE B5,B2," },
        { "CGTR", "INIT;CLOSE B5,", "INIT" }, // second unit always told
        { "CH4", "INIT;CLOSE A4,", "INIT" },
        { "C50", "INIT", "INIT;CLOSE A6," },
        { "CG,CH3,-SIGOUT,-CH1", "INIT;CLOSE B1,A3,B2,A1,", "INIT;CLOSE A4,B3," },
        { "CG,CH3,-MAINTR,-CH1", "INIT;CLOSE B1,A3,B6,A1,", "INIT;CLOSE A4,B3," },
    };
    TwoUnits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        B.Log.Clear();
        RouteSignal(B.Ctx, QString::fromLatin1(c.Path));
        EXPECT_EQ(B.Log.Lines(),
            (QStringList { QStringLiteral("SI1: ") + c.First, QStringLiteral("SI2: ") + c.Second }));
    }
    EXPECT_TRUE(B.T.Op.Messages().empty());
}

// Paths are matched in upper case against the wiring text as written, so the entry "aux" cannot be
// reached, and AUX must not match the start of AUXTR either. An empty name between two commas is
// an error, although a single trailing comma is accepted.
TEST_F(SwitchTest, UnknownNamesAreReportedAndNothingIsSent)
{
    struct Case {
        const char* Path;
        const char* Name;
    };
    const Case cases[] = {
        { "CH1,XYZ", "XYZ" }, { "AUX", "AUX" }, // defined only as "aux": never found
        { "CH", "CH" }, // a prefix of a name is no name
        { "H1", "H1" }, // nor is its tail
        { "CH1,,CALIB", "" }, { "A1", "A1" }, // relay codes are not names
    };
    TwoUnits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        B.Log.Clear();
        B.T.Op.ClearCalls();
        const double start = B.T.Time.Now();
        RouteSignal(B.Ctx, QString::fromLatin1(c.Path));
        // Holds for CH1,XYZ too: the valid first name must not close its relays before the second
        // is found to be unknown.
        EXPECT_TRUE(B.Log.Lines().isEmpty());
        const auto messages = B.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QStringLiteral("SI 5020 Unsupported command: ") + c.Name);
        EXPECT_EQ(messages[0].Style, 16);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Command Error"));
        // A refused path must return without the wait that follows a real route.
        EXPECT_LT(B.T.Time.Now() - start, 1.0);
    }
}

TEST_F(SwitchTest, ARelayListWithAStrayCharacterIsRefused)
{
    TwoUnits(QStringLiteral("CH1:A1;CALIB:C2B;"));
    RouteSignal(B.Ctx, QStringLiteral("CH1,CALIB"));
    EXPECT_TRUE(B.Log.Lines().isEmpty());
    ASSERT_EQ(B.T.Op.Messages().size(), 1u);
    EXPECT_EQ(B.T.Op.Messages()[0].Text, QStringLiteral("SI 5020 Unsupported command: CALIB"));
}

// Each case gives CALIB a different faulty relay list next to a valid CH1. The whole list has to
// consist of a bank letter A to D followed by a relay number, and anything else refuses the entire
// path.
TEST_F(SwitchTest, OnlyRelayCodesTheUnitsHaveAreSent)
{
    struct Case {
        const char* Relays;
        const char* Why;
    };
    const Case cases[] = {
        { "1,", "no bank letter: would send CLOSE B,," },
        { "AB", "no relay number: would send CLOSE A1,AB," },
        { "C2B", "a code cut short" },
        { "", "no relay at all: the name would connect nothing" },
        { "E1", "the pair has banks A to D only" },
        { "a1", "a lower-case bank would be taken for the second unit's B bank" },
        { "A1:B2", "a second colon inside the list" },
        { "A 1", "a blank inside a code" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        InstrumentFixture bench;
        ProgramState& s = bench.Ctx.State;
        s.SwitchDevice = bench.Add(QStringLiteral("SI1"), 21);
        s.SwitchDevice2 = bench.Add(QStringLiteral("SI2"), 22);
        s.SwitchType = 5020;
        s.SwitchConfig
            = QStringLiteral("CH1:A1;CALIB:") + QString::fromLatin1(c.Relays) + QStringLiteral(";");
        RouteSignal(bench.Ctx, QStringLiteral("CH1,CALIB"));
        EXPECT_TRUE(bench.Log.Lines().isEmpty());
        ASSERT_EQ(bench.T.Op.Messages().size(), 1u);
        // SwitchName is not set on this bench, yet the message begins with SI 5020: that part of
        // the text does not depend on the name.
        EXPECT_EQ(bench.T.Op.Messages()[0].Text, QStringLiteral("SI 5020 Unsupported command: CALIB"));
    }
}

// An empty path and ResetSwitch give the same traffic: one unit is opened and returned to local
// before the other is addressed.
TEST_F(SwitchTest, EmptyPathAndResetOpenEverythingAndReturnToLocal)
{
    TwoUnits();
    RouteSignal(B.Ctx, QString());
    EXPECT_EQ(B.Log.Lines(), (QStringList { "SI1: INIT", "SI1: <local>", "SI2: INIT", "SI2: <local>" }));

    B.Log.Clear();
    ResetSwitch(B.Ctx);
    EXPECT_EQ(B.Log.Lines(), (QStringList { "SI1: INIT", "SI1: <local>", "SI2: INIT", "SI2: <local>" }));
}

// With no switch device even a path with names is ignored silently. The clock still at 0 shows
// that the settling wait is skipped as well.
TEST_F(SwitchTest, NoSwitchDoesNothing)
{
    RouteSignal(B.Ctx, QStringLiteral("CH1,CALIB"));
    RouteSignal(B.Ctx, QString());
    ResetSwitch(B.Ctx);
    EXPECT_TRUE(B.T.Op.Messages().empty());
    EXPECT_EQ(B.T.Time.Now(), 0.0);
}

// A single unit is set up here, with no second device, so opening it gives one INIT and one
// go-to-local.
TEST_F(SwitchTest, SI5010AcceptsOnlyTheEmptyPath)
{
    S.SwitchDevice = B.Add(QStringLiteral("SI"), 21);
    S.SwitchType = 5010;
    S.SwitchName = QStringLiteral("SI 5010");

    RouteSignal(B.Ctx, QStringLiteral("CH1,CALIB"));
    EXPECT_TRUE(B.Log.Lines().isEmpty());
    ASSERT_EQ(B.T.Op.Messages().size(), 1u);
    // The message says SI 5020 although SwitchName is SI 5010, and it names the first path entry
    // only.
    EXPECT_EQ(B.T.Op.Messages()[0].Text, QStringLiteral("SI 5020 Unsupported command: CH1"));

    RouteSignal(B.Ctx, QString());
    EXPECT_EQ(B.Log.Lines(), (QStringList { "SI: INIT", "SI: <local>" }));
}

} // namespace

/*
 * Checks how GpibInitBus fills the two listener tables and what it reports when the search fails.
 * Devices are attached first, the search then runs through the fixture's driver, and the tests
 * compare the tables, the operator messages and whether ProgramEnded was thrown. In both tables
 * entry 0 holds the count and the addresses follow it.
 */
#include "GpibFixture.h"

namespace {

using Init = GpibFixture;

TEST_F(Init, ListsFourteenDevicesInAddressOrderAndLeavesThemUnclaimed)
{
    // Addresses 2 to 28 fill the table to its last entry: one count and 14 addresses make 15. Even
    // addresses keep an index from passing for an address.
    for (int a = 1; a <= 14; ++a)
        AddScript(a * 2);
    GpibInitBus(Ctx, 1);
    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_EQ(Ctx.State.ListenerList[0], 14);
    EXPECT_EQ(Ctx.State.UnclaimedListeners[0], 14);
    for (int i = 1; i <= 14; ++i) {
        EXPECT_EQ(Ctx.State.ListenerList[i], i * 2) << i;
        EXPECT_EQ(Ctx.State.UnclaimedListeners[i], i * 2) << i;
    }
    // Interface clear and remote enable come before the search.
    const auto calls = Driver.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "SendIFC");
    EXPECT_EQ(calls[1], "ibsre");
    EXPECT_EQ(calls[2], "FindLstn");
}

TEST_F(Init, FewDevicesLeaveTheRestOfTheTablesZero)
{
    AddScript(1);
    AddScript(29);
    // Stands for an earlier search: a run that wrote entries 0 to 2 and no more would leave sevens
    // behind.
    Ctx.State.ListenerList.fill(7);
    GpibInitBus(Ctx, 1);
    // Count 2, then addresses 1 and 29; the twelve entries not listed are zero.
    const std::array<int16_t, 15> expected { 2, 1, 29 };
    EXPECT_EQ(Ctx.State.ListenerList, expected);
    EXPECT_EQ(Ctx.State.UnclaimedListeners, expected);
}

struct InitFailure {
    const char* Name;
    int Devices; // attached devices (15 overflows the table)
    int ForcedError; // -1: what the bus gives
    int Mode;
    QString Text; // empty: no message
    QString Title;
    bool Ends;
};

class InitFailureTest : public GpibFixture, public ::testing::WithParamInterface<InitFailure> { };

TEST_P(InitFailureTest, ShowsTheTextForTheErrorAndEndsOnlyInMode1)
{
    const InitFailure& c = GetParam();
    for (int a = 1; a <= c.Devices; ++a)
        AddScript(a);
    if (c.ForcedError >= 0)
        Driver.FailCall("FindLstn", c.ForcedError);
    if (c.Ends)
        EXPECT_THROW(GpibInitBus(Ctx, c.Mode), ProgramEnded);
    else
        EXPECT_NO_THROW(GpibInitBus(Ctx, c.Mode));

    const auto messages = T.Op.Messages();
    if (c.Text.isEmpty()) {
        EXPECT_TRUE(messages.empty());
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, c.Text);
        EXPECT_EQ(messages[0].Title, c.Title);
        EXPECT_EQ(messages[0].Style, 16);
    }
    // A failed search leaves no partial list, even with devices on the bus.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Ctx.State.ListenerList[i], 0) << i;
        EXPECT_EQ(Ctx.State.UnclaimedListeners[i], 0) << i;
    }
}

const QString Too = "Too many listeners found.\nMax 14 listeners allowed.\n\nCorrect problem and restart.";

// Mode -1 silences the missing listeners but not the surplus ones. For ENEB and ECIC the text
// starts empty, so the error number in the title is what tells them apart.
INSTANTIATE_TEST_SUITE_P(Cases, InitFailureTest,
    ::testing::Values(
        InitFailure { "NoListenersEndsTheProgram", 0, -1, 1,
            "No listeners found.\n\nCorrect problem and restart.", "Initialization Error 14", true },
        InitFailure { "NoListenersIsReportedAndGoesOn", 0, -1, 0, "No listeners found.",
            "Initialization Error 14", false },
        InitFailure { "NoListenersSilently", 0, -1, -1, "", "", false },
        InitFailure { "TooManyListenersEndTheProgram", 15, -1, 1, Too, "Initialization Error 20", true },
        InitFailure {
            "TooManyListenersAreReportedAndGoOn", 15, -1, -1, Too, "Initialization Error 20", false },
        InitFailure { "NoBoardEndsTheProgram", 3, Gpib::ENEB, 1, "\n\nCorrect problem and restart.",
            "Initialization Error 7", true },
        InitFailure { "NotControllerInChargeIsReported", 3, Gpib::ECIC, 2, "\n\nCorrect problem and restart.",
            "Initialization Error 1", false }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

/*
 * Checks how FindDevice picks an instrument by its identification answer. A test attaches devices,
 * calls Start, then searches with a query and an expected text whose "!" and "?" marks change
 * clearing, waiting, matching and what happens on failure. Each match moves a listener from
 * UnclaimedListeners to ListenerDevice, so searches that follow in the same test depend on the
 * earlier ones. The probe descriptor used for asking is kept after a failed search and becomes the
 * caller's handle after a match.
 */
#include "GpibFixture.h"

namespace {

struct Find : GpibFixture {
    // Call it after the devices are attached; the searches work on the listener tables as they
    // stand after this call.
    void Start() { GpibInitBus(Ctx, 1); }
};

TEST_F(Find, QuietScopeSearchMatchesInAnyLetterCaseAndHandsOutTheDevice)
{
    AddId(3, "ID SONY/TEK,AM503");
    auto scope = AddId(9, "ID tek/tds 540a,CF:91.1CT,FV:v2.1");
    Start();
    const int16_t handle = FindDevice(Ctx, "ID?", "!TDS 5");
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_EQ(PadOf(handle), 9);
    EXPECT_EQ(TimeoutOf(handle), Ctx.State.DefaultTimeout);
    // Slots count listeners from 1 in address order, so address 9 is slot 2 here. Slot 0 of
    // UnclaimedListeners holds the number left: two listeners less the claimed one gives 1, and a
    // claimed slot becomes 0.
    EXPECT_EQ(Ctx.State.ListenerDevice[2], handle);
    EXPECT_EQ(Ctx.State.UnclaimedListeners[2], 0);
    EXPECT_EQ(Ctx.State.UnclaimedListeners[1], 3);
    EXPECT_EQ(Ctx.State.UnclaimedListeners[0], 1);
    // 0 says the probe was given away with the match; a failed search leaves -1, a probe free for
    // reuse.
    EXPECT_EQ(Ctx.State.ProbeDevice.State, 0);

    // Drops the "ID?" of the search, so that the count below covers the new message alone.
    scope->Received.clear();
    GpibSend(Ctx, handle, "HEAD OFF");
    ASSERT_EQ(scope->Received.size(), 1u);
    EXPECT_EQ(scope->Received[0], "HEAD OFF");
}

TEST_F(Find, QuietSearchWithoutSuchDeviceReturnsZeroSilently)
{
    AddId(3, "ID SONY/TEK,SG5030");
    AddId(4, "ID TEK/TDS 620B");
    Start();
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!TDS 5"), 0);
    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_EQ(Ctx.State.UnclaimedListeners[0], 2);
    EXPECT_EQ(Ctx.State.ProbeDevice.State, -1);
}

TEST_F(Find, TheSameTextsClaimTwoMatchingDevicesInTurn)
{
    auto first = AddId(5, "ID TEK/SI5020");
    AddId(6, "ID TEK/TDS 754D");
    auto second = AddId(8, "ID TEK/SI5020");
    Start();
    // The first call claims address 5, so the same texts lead the second call to address 8 and the
    // third to nothing.
    const int16_t a = FindDevice(Ctx, "ID?", "!SI5020");
    const int16_t b = FindDevice(Ctx, "ID?", "!SI5020");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(PadOf(a), 5);
    EXPECT_EQ(PadOf(b), 8);
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!SI5020"), 0);
    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_EQ(Ctx.State.UnclaimedListeners[0], 1);
    // The handles stay apart: the first device still gets what is sent to it.
    first->Received.clear();
    second->Received.clear();
    GpibSend(Ctx, a, "OPEN 1");
    EXPECT_EQ(first->Received.size(), 1u);
    EXPECT_TRUE(second->Received.empty());
}

TEST_F(Find, NotFoundMessageListsTheAnswersLatestFirstAndEndsTheProgram)
{
    AddId(2, "ALPHA");
    AddScript(4); // says nothing
    AddId(7, "GAMMA");
    Start();
    EXPECT_THROW(FindDevice(Ctx, "ID?", "TDS"), ProgramEnded);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The silent device at address 4 adds no line to the list, and the markers are absent from the
    // quoted texts.
    EXPECT_EQ(messages[0].Text,
        "ID Query: ID?\n\nExpected Response: TDS\n\nReceived Response(s):\n"
        "GAMMA\n\nALPHA\n\nCorrect the problem and restart. Program will end.");
    EXPECT_EQ(messages[0].Title, "Expected Id-response from device not found" + QString(40, ' '));
    EXPECT_EQ(messages[0].Style, 16);
}

TEST_F(Find, QueryEndingInBangContinuesAfterTheMessage)
{
    AddId(2, "ID TEK/CG5001");
    Start();
    int16_t handle = -1;
    // The "!" at the end of the query lets the program go on, and the result is then 0. The
    // expected text does not start with "!", so the search is not quiet and the message appears.
    EXPECT_NO_THROW(handle = FindDevice(Ctx, "!ID?!", "?SI5020!"));
    EXPECT_EQ(handle, 0);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text,
        "ID Query: ID?\n\nExpected Response: SI5020\n\nReceived Response(s):\n"
        "ID TEK/CG5001\n\nCorrect the problem and retry. Program will continue.");
}

struct MarkerCase {
    const char* Name;
    QString Query;
    QString Expected;
    QByteArray Answer;
    bool Found;
    int Clears; // device clears the probe sent before writing
    double ProbeWait; // virtual seconds one matching probe takes
};

class MarkerTest : public Find, public ::testing::WithParamInterface<MarkerCase> { };

TEST_P(MarkerTest, MarkersChangeClearWaitAndMatching)
{
    const MarkerCase& c = GetParam();
    auto device = AddScript(12);
    device->Reply("ID?", c.Answer);
    Start();
    const double before = T.Time.Now();
    const int16_t handle = FindDevice(Ctx, c.Query, c.Expected);
    EXPECT_EQ(handle > 0, c.Found);
    EXPECT_EQ(device->Clears, c.Clears);
    EXPECT_EQ(device->Polls, 1);
    ASSERT_FALSE(device->Received.empty());
    EXPECT_EQ(device->Received[0], "ID?");
    // A refused answer has no wait to check; those rows carry 0.0 as a filler.
    if (c.Found) {
        EXPECT_NEAR(T.Time.Now() - before, c.ProbeWait, 1e-6);
    }
    EXPECT_TRUE(T.Op.Messages().empty());
}

// A leading "!" in the expected text keeps the search quiet, and a closing "!" asks for an exact
// match. The answer is trimmed first, the expected text is not: "0.\r\n" becomes "0." and matches
// "!0.!", while "  SME \n" becomes "SME" and fails against "  SME ". Without the closing mark a
// part of the answer is enough, in any letter case.
INSTANTIATE_TEST_SUITE_P(Cases, MarkerTest,
    ::testing::Values(
        MarkerCase { "FoldedMarkerMatchesAfterAClear", "ID?", "!tds 7", "ID TEK/TDS 784D\r\n", true, 1, 0.0 },
        MarkerCase { "BangQuerySkipsTheClear", "!ID?", "!TDS 7", "ID TEK/TDS 784D\n", true, 0, 0.0 },
        MarkerCase { "QuestionMarkerWaitsForASlowDevice", "ID?", "!?CG50", "ID TEK/CG5011", true, 1, 0.1 },
        MarkerCase { "ExactMarkerMatchesTheWholeAnswer", "ID?", "!0.!", "0.\r\n", true, 1, 0.0 },
        MarkerCase { "ExactMarkerRefusesALongerAnswer", "ID?", "!0.!", "0.5\r\n", false, 1, 0.0 },
        MarkerCase { "ExactMarkerKeepsLetterCase", "ID?", "!abc!", "ABC", false, 1, 0.0 },
        MarkerCase { "ExactMarkerKeepsItsInnerBlanks", "ID?", "!  SME !", "  SME \n", false, 1, 0.0 },
        MarkerCase { "ExactMarkerIgnoresBlanksAroundTheAnswer", "ID?", "!SME!", "   SME   ", true, 1, 0.0 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Find, SilentListenerCostsTheProbeTimeOutAndIsClearedAfterwards)
{
    auto silent = AddScript(4);
    Start();
    const double before = T.Time.Now();
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!X"), 0);
    EXPECT_DOUBLE_EQ(T.Time.Now() - before, 1.0); // the probe's T1s
    EXPECT_EQ(silent->Clears, 2); // before the query and after the failed read
}

TEST_F(Find, NoListenerLeftEndsUnlessQuiet)
{
    AddId(4, "ID TEK/TDS 744A");
    AddId(5, "ID TEK/TDS 744A");
    Start();
    ASSERT_GT(FindDevice(Ctx, "ID?", "TDS"), 0);
    ASSERT_GT(FindDevice(Ctx, "ID?", "TDS"), 0);
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!TDS"), 0);
    EXPECT_TRUE(T.Op.Messages().empty());
    // Both listeners are claimed by now. The closing "!" that saves the program when no answer
    // matches does not help when no listener is left to ask.
    EXPECT_THROW(FindDevice(Ctx, "ID?!", "TDS"), ProgramEnded);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Can't find more than 2 device(s).\n\nCorrect problem and restart.");
    EXPECT_EQ(messages[0].Title, "Not enough devices on the bus");
    EXPECT_EQ(messages[0].Style, 16);
}

TEST_F(Find, ProbeDescriptorIsReusedAfterAFailedSearchAndRenewedAfterAMatch)
{
    AddId(3, "ID TEK/PG509");
    Start();
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!SG5030"), 0);
    EXPECT_EQ(Driver.CountOf("ibdev"), 1);
    // The same descriptor is used for this search and then handed out, so the next search has to
    // open a second one. Reusing it would move the caller's handle to another address.
    const int16_t handle = FindDevice(Ctx, "ID?", "!PG509");
    EXPECT_EQ(Driver.CountOf("ibdev"), 1); // the free probe served again
    ASSERT_GT(handle, 0);
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!SG5030"), 0);
    EXPECT_EQ(Driver.CountOf("ibdev"), 2);
    EXPECT_NE(Ctx.State.ProbeDevice.Handle, handle);
    EXPECT_EQ(PadOf(handle), 3); // the handed-out handle was not re-addressed
}

TEST_F(Find, ProbeDescriptorIsOpenedAtAddress1WithT1sAndEoi)
{
    AddScript(20);
    Start();
    // The search fails, which leaves the probe open to be inspected.
    FindDevice(Ctx, "ID?", "!X");
    const int probe = Ctx.State.ProbeDevice.Handle;
    int value = -1;
    Bus.ibask(probe, 4, &value); // EOT
    EXPECT_EQ(value, 1);
    EXPECT_EQ(TimeoutOf(probe), Gpib::T1s);
}

TEST_F(Find, EmptyQueryGivesTheConsoleAHandleOnTheFirstListener)
{
    auto a = AddId(6, "ID TEK/AT5010");
    auto b = AddId(11, "ID TEK/TDS 684B");
    Start();
    // A failed search leaves the probe free for reuse.
    EXPECT_EQ(FindDevice(Ctx, "ID?", "!SG5030"), 0);
    // Clears what the failed search left behind, so the counts below belong to the empty query
    // alone.
    a->Polls = b->Polls = 0;
    a->Received.clear();
    const auto unclaimed = Ctx.State.UnclaimedListeners;
    const int16_t handle = FindDevice(Ctx, "", "ignored");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(PadOf(handle), 6);
    EXPECT_EQ(TimeoutOf(handle), Ctx.State.DefaultTimeout);
    EXPECT_EQ(Ctx.State.ListenerDevice[1], handle);
    // The console's handle is entered in ListenerDevice but claims nothing, so a later search can
    // still find this instrument.
    EXPECT_EQ(Ctx.State.UnclaimedListeners, unclaimed);
    EXPECT_EQ(a->Polls, 1);
    EXPECT_EQ(b->Polls, 1);
    EXPECT_TRUE(a->Received.empty());
    EXPECT_TRUE(T.Op.Messages().empty());

    // A later search must not take over the console's handle.
    EXPECT_GT(FindDevice(Ctx, "ID?", "!TDS"), 0);
    // Had the search reused this descriptor as its probe, it would now point at address 11, where
    // the TDS was found.
    EXPECT_EQ(PadOf(handle), 6);
}

} // namespace

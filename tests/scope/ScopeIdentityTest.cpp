/*
 * Checks how a scope is found on the bus, how its name and firmware are cut out of its
 * identification answer, and how the program state and menus are set from them. The parsing
 * functions are tested on plain strings, the rest on a bench with scripted devices. The order is
 * fixed: attach the devices, initialise the bus, call FindScope to claim the scope, then identify
 * it. A missing or unsupported scope ends the program, which shows here as a ProgramEnded
 * exception and a single message.
 */
#include "scope/ScopeIdentity.h"

#include "core/ProgramEnd.h"
#include "scope/ScopeCatalogue.h"
#include "support/DiscoveryFixture.h"

#include <gtest/gtest.h>

namespace {

using Kind = ScriptedOperator::Call::Kind;

// The name starts at "TDS" and stops before the next comma, so "TEKTRONIX,TDS 754D,0" gives "TDS
// 754D": the comma in front of the name does not count. Without "TDS" the whole answer comes back.
TEST(ScopeIdentityParsing, NameIsFromTdsToTheFirstCommaAfterIt)
{
    const struct {
        const char* Answer;
        const char* Name;
    } cases[] = {
        { "ID TEK/TDS 544A,CF:91.1CT,FV:v3.1", "TDS 544A" },
        { "TEKTRONIX,TDS 754D,0,CF:91.1CT FV:v4.2e", "TDS 754D" },
        // No comma after the name: the rest of the answer, so the lookup fails.
        { "ID TEK/TDS 754D", "TDS 754D" },
        { "ID TEK/TDS 754D CF:91.1CT", "TDS 754D CF:91.1CT" },
        // "TDS" is looked for in its exact case.
        { "id tek/tds 754d,cf", "id tek/tds 754d,cf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScopeNameFromAnswer(QString::fromLatin1(c.Answer)), QString::fromLatin1(c.Name))
            << c.Answer;
}

// The fifth character is the limit, not the comma: "v4.2e1,X" gives "4.2e1" and "v10.2x extra"
// gives "10.2x". A shorter rest is taken as it is. Without "FV" the fourth to eighth characters of
// "ID TEK/TDS" give "TEK/T", which is no firmware but is not reported as an error either.
TEST(ScopeIdentityParsing, FirmwareIsAtMostFiveCharactersAfterFvColonV)
{
    const struct {
        const char* Answer;
        const char* Firmware;
    } cases[] = {
        { "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e", "4.2e" },
        { "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e1,X", "4.2e1" },
        { "ID TEK/TDS 754D,CF:91.1CT,FV:v10.2x extra", "10.2x" },
        // Without "FV" the text from the fourth character is taken.
        { "ID TEK/TDS 754D,CF:91.1CT", "TEK/T" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareFromAnswer(QString::fromLatin1(c.Answer)), QString::fromLatin1(c.Firmware))
            << c.Answer;
}

// What one model must lead to after identification: its class, the names of the upper two channels
// and which menu items are enabled.
struct IdentifiedScope {
    const char* Model;
    // Not always the digits of the model: the 620 has class 642 and the 724D class 742, so it has
    // to be looked up.
    int Class;
    bool Class22;
    // The names are five characters long, so "CH 3 " carries a trailing space to match "AUX 1".
    // The comparison includes that space.
    const char* Channel3;
    const char* Channel4;
    bool DeltaTime;
    bool TriggerLevel;
    bool OutputSignals;
};

class ScopeIdentification : public ::testing::TestWithParam<IdentifiedScope> { };

TEST_P(ScopeIdentification, FindsTheScopeAndSetsItsFieldsAndMenus)
{
    const IdentifiedScope& expected = GetParam();
    DiscoveryFixture bench;
    // A generator at the lower address, so the search has to pass over a device that answers but
    // is no scope.
    bench.AddDevice(2, "ID TEKTRONIX,SG5030,V81.1");
    bench.AddScope(5, expected.Model, "v4.2e");
    bench.InitBus();

    FindScope(bench.Ctx);
    const auto& state = bench.Ctx.State;
    ASSERT_NE(state.ScopeDevice, 0);
    // Only the scope's listener is taken; the generator stays for its search.
    EXPECT_EQ(state.UnclaimedListeners[0], 1);

    // FindScope opens the device, and this call then fills in the fields checked below. It returns
    // the same text that it puts into the label.
    const QString label = CompleteScopeIdentity(bench.Ctx);
    const QString model = QString::fromLatin1(expected.Model);
    EXPECT_EQ(state.ScopeName, QStringLiteral("TDS ") + model);
    EXPECT_EQ(state.ScopeModel, model);
    EXPECT_EQ(state.ScopeClass, expected.Class);
    EXPECT_EQ(state.ScopeClass22, expected.Class22);
    EXPECT_EQ(state.LogFolderName, QStringLiteral("LOG") + model);
    EXPECT_EQ(state.ScopeFirmware, QStringLiteral("4.2e"));
    // The firmware field holds "4.2e" without the v, which the label puts back in front.
    EXPECT_EQ(label, QStringLiteral("TDS ") + model + QStringLiteral(", F/W: v4.2e"));
    EXPECT_EQ(state.Label1Caption, label);
    EXPECT_EQ(ChannelName(bench.Ctx, 3), QString::fromLatin1(expected.Channel3));
    EXPECT_EQ(ChannelName(bench.Ctx, 4), QString::fromLatin1(expected.Channel4));
    EXPECT_EQ(bench.Host.MenuEnabled("DeltaTime"), expected.DeltaTime);
    EXPECT_EQ(bench.Host.MenuEnabled("TriggerLevel"), expected.TriggerLevel);
    EXPECT_EQ(bench.Host.MenuEnabled("OutputSignals"), expected.OutputSignals);
    EXPECT_TRUE(bench.Test.Op.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, ScopeIdentification,
    ::testing::Values(IdentifiedScope { "754D", 740, false, "CH 3 ", "CH 4 ", false, false, true },
        IdentifiedScope { "654C", 650, false, "AUX 1", "AUX 2", false, false, true },
        IdentifiedScope { "520A", 522, true, "AUX 1", "AUX 2", true, true, false },
        IdentifiedScope { "620", 642, false, "AUX 1", "AUX 2", true, true, true },
        IdentifiedScope { "724D", 742, false, "AUX 1", "AUX 2", false, false, true }),
    [](const auto& info) { return std::string(info.param.Model); });

// The 784D has the lower address but the 540 is still chosen, so the order of the series decides
// and not the order on the bus.
TEST(ScopeSearch, TakesTheFiveHundredSeriesBeforeTheOthers)
{
    DiscoveryFixture bench;
    bench.AddScope(1, "784D");
    bench.AddScope(7, "540");
    bench.InitBus();

    FindScope(bench.Ctx);
    IdentifyScope(bench.Ctx);
    EXPECT_EQ(bench.Ctx.State.ScopeModel, QStringLiteral("540"));
}

// The search ignores letter case, unlike ScopeNameFromAnswer, which needs "TDS" in capitals. For
// that reason only finding is checked here, not identification.
TEST(ScopeSearch, FindsASevenHundredSeriesScopeInAnyLetterCase)
{
    DiscoveryFixture bench;
    bench.AddDevice(3, "ID TEKTRONIX,AT5010,V81.1");
    bench.AddDevice(9, "id tek/tds 784d,cf:91.1ct,fv:v4.2e");
    bench.InitBus();

    FindScope(bench.Ctx);
    EXPECT_NE(bench.Ctx.State.ScopeDevice, 0);
    EXPECT_TRUE(bench.Test.Op.Messages().empty());
}

TEST(ScopeSearch, WithoutAScopeTheProgramEndsNamingTheAnswersReceived)
{
    DiscoveryFixture bench;
    bench.AddDevice(4, "ID TEKTRONIX,SG5030,V81.1");
    bench.AddDevice(6, "ID TEKTRONIX,CG5011,V81.1");
    bench.InitBus();

    EXPECT_THROW(FindScope(bench.Ctx), ProgramEnded);
    const auto messages = bench.Test.Op.Messages();
    // One box must tell it all: the query, the expected answers and what each device really
    // replied.
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages.front();
    EXPECT_EQ(m.Style, 16);
    EXPECT_TRUE(m.Title.startsWith(QStringLiteral("Expected Id-response from device not found")));
    EXPECT_TRUE(m.Text.contains(QStringLiteral("ID Query: ID?\n"))) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains(QStringLiteral("Expected Response: TDS 5, TDS 6 or TDS 7\n")))
        << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains(QStringLiteral("ID TEKTRONIX,SG5030,V81.1"))) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.contains(QStringLiteral("ID TEKTRONIX,CG5011,V81.1"))) << m.Text.toStdString();
    EXPECT_TRUE(m.Text.endsWith(QStringLiteral("Program will end."))) << m.Text.toStdString();
}

// FindScope accepts these because their answers match a searched series: "TDS 5104" begins like a
// 500 model. The refusal comes only from IdentifyScope and shows the name as received, so "784d"
// keeps its small letter.
TEST(ScopeSearch, AnUnsupportedModelIsRefusedByItsOwnName)
{
    const struct {
        const char* Id;
        const char* Text;
    } cases[] = {
        { "ID TEK/TDS 5104,CF:91.1CT,FV:v1.0", "TDS 5104 is currently NOT supported." },
        { "ID TEK/TDS 784d,CF:91.1CT,FV:v1.0", "TDS 784d is currently NOT supported." },
        // Without a comma after the name the rest of the answer is the name.
        { "ID TEK/TDS 754D CF:91.1CT FV:v1.0", "TDS 754D CF:91.1CT FV:v1.0 is currently NOT supported." },
    };
    for (const auto& c : cases) {
        // A new bench for each answer, so that the message count starts at zero and only one
        // device is on the bus.
        DiscoveryFixture bench;
        bench.AddDevice(8, c.Id);
        bench.InitBus();
        FindScope(bench.Ctx);
        EXPECT_THROW(IdentifyScope(bench.Ctx), ProgramEnded) << c.Id;
        const auto messages = bench.Test.Op.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.Id;
        EXPECT_EQ(messages[0].Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(messages[0].Style, 16);
        EXPECT_EQ(messages[0].Title, QStringLiteral("TDS"));
    }
}

} // namespace

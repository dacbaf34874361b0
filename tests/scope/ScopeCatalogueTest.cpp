#include "scope/ScopeCatalogue.h"

#include "sim/scope/ScopeModelTable.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

QStringList Models()
{
    QStringList models;
    for (const ScopeModelInfo& info : ScopeCatalogue())
        models << QString::fromLatin1(info.Model);
    return models;
}

TEST(ScopeCatalogue, HoldsTheFortySupportedModelsOnceEach)
{
    const QStringList models = Models();
    EXPECT_EQ(models.size(), 40);
    EXPECT_EQ(QSet<QString>(models.begin(), models.end()).size(), models.size());
    EXPECT_EQ(models.first(), QStringLiteral("510A"));
    EXPECT_EQ(models.last(), QStringLiteral("784D"));
}

// A model text is a three-digit number, the first digit naming the family,
// and at most one version letter.
QString NumberOf(const ScopeModelInfo& info)
{
    return QString::fromLatin1(info.Model).left(3);
}

int FamilyOf(const ScopeModelInfo& info)
{
    return info.Model[0] - '0';
}

TEST(ScopeCatalogue, EveryModelIsAFamilyNumberAndAtMostOneVersionLetter)
{
    const QRegularExpression form(QStringLiteral("^[567][0-9]{2}[A-DL]?$"));
    for (const ScopeModelInfo& info : ScopeCatalogue())
        EXPECT_TRUE(form.match(QString::fromLatin1(info.Model)).hasMatch()) << info.Model;
}

// The class code is the family's hundreds, then 40 for four channels or 42
// for two channels with AUX 1 and AUX 2 as inputs 3 and 4; the early two-
// channel models of the 500 family are class 522. Which numbers have two
// channels is no rule of the names, and the 654C's 650 follows no rule: those
// are stated here.
TEST(ScopeCatalogue, ClassCodesFollowFamilyInputsAndVersion)
{
    const QStringList twoChannelNumbers { "520", "524", "620", "654", "680", "724", "782" };
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        const bool twoChannels = twoChannelNumbers.contains(NumberOf(info));
        int expected = FamilyOf(info) * 100 + (twoChannels ? 42 : 40);
        if (FamilyOf(info) == 5 && twoChannels && info.EarlyOffsetRanges)
            expected = 522;
        if (QLatin1String(info.Model) == QLatin1String("654C"))
            expected = 650;
        EXPECT_EQ(info.Class, expected) << info.Model;
        EXPECT_EQ(info.Class / 100, FamilyOf(info)) << info.Model;
        EXPECT_EQ(HasAuxInputs(info.Class), twoChannels) << info.Model;
    }
}

// What the procedures read from the class code and the menu columns together.
TEST(ScopeCatalogue, ClassCodesAgreeWithTheMenuColumns)
{
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        // The 522's auxiliary inputs have no signal outputs to check.
        EXPECT_EQ(info.OutputSignals, !IsClass22(info.Class)) << info.Model;
        // Delta Time is a test of the early models only.
        EXPECT_TRUE(!info.DeltaTime || info.EarlyOffsetRanges) << info.Model;
    }
}

// The models the SG 5030 cannot cover are the 1 GHz ones, the "x8x" numbers.
TEST(ScopeCatalogue, OneGigahertzModelsAreTheEightyNumbers)
{
    for (const ScopeModelInfo& info : ScopeCatalogue())
        EXPECT_EQ(IsOneGigahertzModel(QString::fromLatin1(info.Model)), info.Model[1] == '8') << info.Model;
}

// The simulated station keeps its own table of the models; both must tell
// the same of each.
TEST(ScopeCatalogue, TheSimulatedScopesAgreeWithTheCatalogue)
{
    EXPECT_EQ(SimSupportedModels(), Models());
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        const SimModelInfo* sim = FindSimModel(QString::fromLatin1(info.Model));
        ASSERT_NE(sim, nullptr) << info.Model;
        EXPECT_TRUE(sim->Supported) << info.Model;
        EXPECT_EQ(sim->ClassCode, info.Class) << info.Model;
        EXPECT_EQ(sim->ReducedAux, IsClass22(info.Class)) << info.Model;
        EXPECT_EQ(sim->Series, FamilyOf(info)) << info.Model;
        // Full bandwidth (at 10 mV/div and above): 1 GHz or at most 500 MHz.
        const double fullBandwidth = sim->RequiredBandwidthMHz[3];
        EXPECT_EQ(fullBandwidth >= 1000.0, IsOneGigahertzModel(QString::fromLatin1(info.Model)))
            << info.Model;
        EXPECT_TRUE(fullBandwidth >= 1000.0 || fullBandwidth <= 500.0) << info.Model;
    }
    for (const QString& model : SimUnsupportedModels())
        EXPECT_EQ(FindScopeModel(model), nullptr) << model.toStdString();
}

TEST(ScopeCatalogue, LookupIsExactIncludingLetterCase)
{
    for (const char* unknown : { "754d", "754", "5104", "754D ", " 754D", "" })
        EXPECT_EQ(FindScopeModel(QString::fromLatin1(unknown)), nullptr) << '"' << unknown << '"';
}

// The menu columns stated as the three model lists the program follows.
TEST(ScopeCatalogue, MenuItemsFollowTheModelLists)
{
    const QStringList deltaTimeEnabled { "520", "520A", "524A", "540", "540A", "544A", "620", "620A", "640",
        "640A", "644A" };
    const QStringList triggerLevelDisabled { "520D", "540D", "580D", "654C", "680C", "684C", "714L", "724D",
        "754D", "784D" };
    const QStringList outputSignalsDisabled { "520", "520A", "524A" };
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        const QString model = QString::fromLatin1(info.Model);
        EXPECT_EQ(info.DeltaTime, deltaTimeEnabled.contains(model)) << info.Model;
        EXPECT_EQ(info.TriggerLevel, !triggerLevelDisabled.contains(model)) << info.Model;
        EXPECT_EQ(info.OutputSignals, !outputSignalsDisabled.contains(model)) << info.Model;
    }
}

TEST(ScopeCatalogue, AuxInputsAndClass22FollowTheClassCode)
{
    const struct {
        int Class;
        bool Aux;
        bool Class22;
    } cases[] = {
        { 540, false, false },
        { 522, true, true },
        { 542, true, false },
        { 640, false, false },
        { 642, true, false },
        { 650, true, false },
        { 740, false, false },
        { 742, true, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasAuxInputs(static_cast<int16_t>(c.Class)), c.Aux) << c.Class;
        EXPECT_EQ(IsClass22(static_cast<int16_t>(c.Class)), c.Class22) << c.Class;
    }
}

TEST(ScopeCatalogue, ChannelNamesAreFiveCharactersOrOneSpace)
{
    const struct {
        int Class;
        int Channel;
        const char* Name;
    } cases[] = {
        { 740, 1, "CH 1 " },
        { 740, 2, "CH 2 " },
        { 740, 3, "CH 3 " },
        { 740, 4, "CH 4 " },
        { 650, 1, "CH 1 " },
        { 650, 2, "CH 2 " },
        { 650, 3, "AUX 1" },
        { 650, 4, "AUX 2" },
        { 522, 3, "AUX 1" },
        { 742, 4, "AUX 2" },
        { 740, 0, " " },
        { 740, 5, " " },
        { 650, 5, " " },
        { 650, -1, " " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelName(static_cast<int16_t>(c.Class), c.Channel), QString::fromLatin1(c.Name))
            << c.Class << " channel " << c.Channel;
}

TEST(ScopeCatalogue, ChannelNameReadsTheIdentifiedClass)
{
    TestContext t;
    t.Ctx.State.ScopeClass = 642;
    EXPECT_EQ(ChannelName(t.Ctx, 3), QStringLiteral("AUX 1"));
    t.Ctx.State.ScopeClass = 640;
    EXPECT_EQ(ChannelName(t.Ctx, 3), QStringLiteral("CH 3 "));
}

TEST(ScopeCatalogue, OneGigahertzModels)
{
    for (const char* model :
        { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" })
        EXPECT_TRUE(IsOneGigahertzModel(QString::fromLatin1(model))) << model;
    for (const char* model : { "754D", "540", "680A", "784d", "724D" })
        EXPECT_FALSE(IsOneGigahertzModel(QString::fromLatin1(model))) << model;
}

} // namespace

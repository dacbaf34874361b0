#include "scope/ScopeCatalogue.h"

#include "support/TestContext.h"

#include <gtest/gtest.h>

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

TEST(ScopeCatalogue, ClassCodesOfRepresentativeModels)
{
    const struct {
        const char* Model;
        int Class;
    } cases[] = {
        { "510A", 540 },
        { "520", 522 },
        { "520A", 522 },
        { "520D", 542 },
        { "524A", 522 },
        { "544A", 540 },
        { "580D", 540 },
        { "620", 642 },
        { "644B", 640 },
        { "654C", 650 },
        { "680C", 642 },
        { "684C", 640 },
        { "714L", 740 },
        { "724D", 742 },
        { "754D", 740 },
        { "782A", 742 },
        { "784D", 740 },
    };
    for (const auto& c : cases) {
        const ScopeModelInfo* info = FindScopeModel(QString::fromLatin1(c.Model));
        ASSERT_NE(info, nullptr) << c.Model;
        EXPECT_EQ(info->Class, c.Class) << c.Model;
    }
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

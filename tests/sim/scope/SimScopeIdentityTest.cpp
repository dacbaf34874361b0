// Who the simulated scope says it is, and how its station section is read.

#include "ScopeFixture.h"

#include <gtest/gtest.h>

namespace {

// Model goes into the section without the TDS prefix, which the scope adds in its replies.
// Firmware is expected back unchanged, including its leading v.
struct IdentityCase {
    QString Model;
    QString Firmware;
};

class Identity : public ::testing::TestWithParam<IdentityCase> { };

TEST_P(Identity, AnswersLikeTheRealScope)
{
    const IdentityCase& c = GetParam();
    ScopeFixture bench(QJsonObject { { "model", c.Model }, { "firmware", c.Firmware } });
    // The two replies differ in small ways that a parser must cope with: ID? has a comma before FV
    // and carries a header, while *IDN? has a space there, a serial field of 0 and no header.
    EXPECT_EQ(bench.Query("ID?"), QString("ID TEK/TDS %1,CF:91.1CT,FV:%2").arg(c.Model, c.Firmware));
    EXPECT_EQ(bench.Query("*IDN?"), QString("TEKTRONIX,TDS %1,0,CF:91.1CT FV:%2").arg(c.Model, c.Firmware));
    bench.Send("HEAD 0");
    // Turning headers off removes only the leading ID word; the rest of the reply stays the same.
    EXPECT_EQ(bench.Query("ID?"), QString("TEK/TDS %1,CF:91.1CT,FV:%2").arg(c.Model, c.Firmware));
    EXPECT_EQ(bench.Scope->Name(), "TDS " + c.Model);
}

INSTANTIATE_TEST_SUITE_P(SimScope, Identity,
    ::testing::Values(IdentityCase { "754D", "v4.2e" }, IdentityCase { "544A", "v1.4" },
        IdentityCase { "520A", "v2.1" }, IdentityCase { "654C", "v5.1b" }, IdentityCase { "784D", "v6.4e" },
        IdentityCase { "510A", "v3.0" }, IdentityCase { "5104", "v1.0" }, IdentityCase { "3054", "v3.41" }),
    [](const auto& info) { return ("TDS" + info.param.Model).toStdString(); });

// Models on the unsupported list can be simulated too, so a program's refusal of them can be tried
// out. Adding a model to the supported list changes the count here, and the front and back checks
// fix the ends of its order.
TEST(SimScopeIdentity, KnowsTheWholeCatalogueAndSomeRefusedModels)
{
    const QStringList supported = SimScope::SupportedModels();
    EXPECT_EQ(supported.size(), 40);
    EXPECT_EQ(supported.front(), "510A");
    EXPECT_EQ(supported.back(), "784D");
    for (const QString& model : supported + SimScope::UnsupportedModels()) {
        ScopeFixture bench(QJsonObject { { "model", model } });
        // The comma closes the model name, so 520 is not found in the reply of a 520A.
        EXPECT_TRUE(bench.Query("ID?").contains("TDS " + model + ",")) << model.toStdString();
    }
    EXPECT_TRUE(SimScope::UnsupportedModels().contains("5104"));
    EXPECT_FALSE(SimScope::UnsupportedModels().contains("754D"));
}

// Inputs 3 and 4 of the 520/520A/524A are auxiliary inputs: 100 mV/div at the
// most sensitive. Other two-plus-two models keep full inputs.
TEST(SimScopeIdentity, ReducedAuxiliaryInputsOnTheOldTwoChannelModels)
{
    struct Case {
        QString Model;
        double Ch3Scale;
    };
    // Every model is asked for 1 mV/div on both channels. The 520A and 524A settle CH3 at 0.1
    // V/div, their most sensitive step, while CH1 takes the value as sent, which shows that the
    // limit belongs to the input and not to the whole scope.
    for (const Case& c :
        { Case { "520A", 0.1 }, Case { "524A", 0.1 }, Case { "520B", 0.001 }, Case { "620B", 0.001 } }) {
        ScopeFixture bench(QJsonObject { { "model", c.Model } });
        bench.Send("HEAD 0;CH3:SCA 0.001;:CH1:SCA 0.001");
        EXPECT_DOUBLE_EQ(bench.Number("CH3:SCA?"), c.Ch3Scale) << c.Model.toStdString();
        EXPECT_DOUBLE_EQ(bench.Number("CH1:SCA?"), 0.001) << c.Model.toStdString();
    }
}

// Error is the complete expected message and is compared exactly, so a change of wording in the
// section reader has to be repeated here.
struct BadSection {
    const char* Name;
    QJsonObject Section;
    QString Error;
};

class Sections : public ::testing::TestWithParam<BadSection> { };

TEST_P(Sections, BadSectionNamesTheKey)
{
    FakeNetwork net;
    QString error;
    // Failure shows in two ways, and both are checked: no scope is returned, and the message names
    // the key. Nested keys are given as a path, such as faults.CH2.gainPerc.
    EXPECT_EQ(SimScope::Create(GetParam().Section, net, &error), nullptr);
    EXPECT_EQ(error, GetParam().Error);
}

// The cases separate a missing key, a wrong type, a value out of range and an unknown name. Model
// names are case sensitive: 754D is known and 754d is not. CH5 is refused even with an empty
// object, so the key itself is checked and not just what it holds.
INSTANTIATE_TEST_SUITE_P(SimScope, Sections,
    ::testing::Values(BadSection { "NoModel", QJsonObject { { "firmware", "v1" } }, "model: missing" },
        BadSection { "ModelNotText", QJsonObject { { "model", 754 } }, "model: not a text" },
        BadSection { "UnknownModel", QJsonObject { { "model", "999X" } }, "model: unknown model \"999X\"" },
        BadSection { "LowerCaseModel", QJsonObject { { "model", "754d" } }, "model: unknown model \"754d\"" },
        BadSection { "FirmwareWithComma", QJsonObject { { "model", "754D" }, { "firmware", "v4,2" } },
            "firmware: must be a non-empty text without commas or quotes" },
        BadSection { "SerialNotText", QJsonObject { { "model", "754D" }, { "serial", 12 } },
            "serial: must be a non-empty text without commas or quotes" },
        BadSection { "BoardNegative", QJsonObject { { "model", "544A" }, { "acqBoardId", -1 } },
            "acqBoardId: must be a whole number, 0 or more" },
        BadSection { "NoiseNotBool", QJsonObject { { "model", "754D" }, { "noise", "no" } },
            "noise: must be true or false" },
        BadSection { "FaultsNotObject", QJsonObject { { "model", "754D" }, { "faults", 3 } },
            "faults: not an object" },
        BadSection { "UnknownFault",
            QJsonObject { { "model", "754D" }, { "faults", QJsonObject { { "gremlins", 1 } } } },
            "faults.gremlins: unknown key" },
        BadSection { "UnknownChannelFault",
            QJsonObject { { "model", "754D" },
                { "faults", QJsonObject { { "CH2", QJsonObject { { "gainPerc", 2 } } } } } },
            "faults.CH2.gainPerc: unknown key" },
        BadSection { "NoChannelFive",
            QJsonObject { { "model", "754D" }, { "faults", QJsonObject { { "CH5", QJsonObject {} } } } },
            "faults.CH5: unknown key" },
        BadSection { "GainNotNumber",
            QJsonObject { { "model", "754D" },
                { "faults", QJsonObject { { "CH2", QJsonObject { { "gainPercent", "2" } } } } } },
            "faults.CH2.gainPercent: not a number" },
        BadSection { "BandwidthZero",
            QJsonObject { { "model", "754D" },
                { "faults", QJsonObject { { "CH3", QJsonObject { { "bandwidthMHz", 0 } } } } } },
            "faults.CH3.bandwidthMHz: must be above 0" },
        BadSection { "OutputWord",
            QJsonObject { { "model", "754D" }, { "faults", QJsonObject { { "mainTrigOut", "broken" } } } },
            "faults.mainTrigOut: must be \"dead\", \"weak\", \"unmeasurable\" or \"ok\"" },
        BadSection { "LogEntryWithQuote",
            QJsonObject {
                { "model", "754D" }, { "faults", QJsonObject { { "errorLog", QJsonArray { "a\"b" } } } } },
            "faults.errorLog: entries must be non-empty texts without double quotes" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeIdentity, DefaultsWhenOnlyTheModelIsGiven)
{
    FakeNetwork net;
    QString error;
    // The address key is accepted though it says nothing about the scope, unlike an unknown key
    // under faults, which is an error. The network is declared before the scope and so is
    // destroyed after it.
    const auto scope = SimScope::Create(QJsonObject { { "model", "544A" }, { "address", 1 } }, net, &error);
    // ASSERT ends the test here when creation fails, before the null pointer would be used below.
    ASSERT_NE(scope, nullptr) << error.toStdString();
    EXPECT_EQ(scope->Model(), "544A");
    EXPECT_EQ(scope->Firmware(), "v4.2e");
    // The default serial does not appear in *IDN?, where the identity test expects 0 for sections
    // that give no serial.
    EXPECT_EQ(scope->Serial(), "B030000");
}

} // namespace

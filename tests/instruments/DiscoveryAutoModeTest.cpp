/*
 * Checks what DecideAutoMode asks the operator and what it leaves in the state, the caption and
 * the menu. Helpers fill the state directly, as a finished search would, and write compensation
 * files to a temporary folder; the cancel test alone searches a bus, because it looks at what the
 * scope receives. AutoMode ends as 0 for manual, -1 for full automatic, or 1, 2 or 3 for partial
 * automatic. With a complete set the question comes first, and the compensation files are read
 * after a Yes.
 */
#include "instruments/InstrumentDiscovery.h"

#include "core/ProgramEnd.h"
#include "scope/ScopeIdentity.h"
#include "support/DiscoveryFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString BaseCaption = QStringLiteral("Veriscope Performance Verification, v1.3 - Feb 2025 / QX");

void WriteNumbers(const QString& path, int count)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Commas and line breaks alternate, giving two numbers a line, and number i is 0.5 + 0.01 * i.
    // The layout serves both files: 24 numbers make the 12 rows of the generator table, and 16
    // fill the 4 by 4 skew table, which therefore does not depend on having four numbers a line.
    for (int i = 0; i < count; ++i)
        file.write(QByteArray::number(0.5 + 0.01 * i) + (i % 2 ? "\n" : ","));
}

// The roles as the searches left them: every instrument present, the
// generator an SG 5030, a TDS 754D, and the station folder given. The
// handles only need to be non-zero here.
void SetFullBench(ProgramState& s, const QString& stationFolder)
{
    s.StationFolder = stationFolder;
    s.CaptionText = BaseCaption;
    s.ScopeModel = QStringLiteral("754D");
    s.ATDevice = 2;
    s.SGDevice = 3;
    s.SGType = 5030;
    s.SGName = QStringLiteral("SG 5030");
    s.CGDevice = 4;
    s.CalibratorDevice = 5;
    s.SwitchDevice = 6;
    // The second switch handle counts towards a complete set: the test of the incomplete set
    // clears just this one, and the question is no longer asked.
    s.SwitchDevice2 = 7;
}

// A full bench unless a test removes an instrument.
class AutoModeDecision : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Station.isValid());
        // No compensation file exists yet. A test that expects full automatic mode has to write
        // both before the decision.
        SetFullBench(Bench.Ctx.State, Station.path());
    }

    void WriteGeneratorFile() { WriteNumbers(Station.path() + "/SG 5030.dat", 24); }
    void WriteSkewFile() { WriteNumbers(Station.path() + "/SysSkew.dat", 16); }

    // Returns the list by value, so a result kept in a test stays as it was at the time of the
    // call.
    std::vector<ScriptedOperator::Call> Messages() const { return Bench.Test.Op.Messages(); }

    QTemporaryDir Station;
    DiscoveryFixture Bench;
};

TEST_F(AutoModeDecision, OneGigahertzScopeWithAnSg5030GetsTheWarningAndPartialAuto)
{
    // The model is what sets this apart from the next test. Both files are good, so AutoMode 1
    // comes from the generator not suiting the scope and not from a file error.
    Bench.Ctx.State.ScopeModel = QStringLiteral("784D");
    WriteGeneratorFile();
    WriteSkewFile();

    DecideAutoMode(Bench.Ctx);

    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
        QStringLiteral("This is a 1 GHz scope and no suitable SG has been found !\n"
                       "Auto mode will be disabled for Bandwidth and Trigger Sensitivity checks.\n"
                       "Use a manual generator, e.g. SG 504, for these tests.\n"
                       "Do you want to continue in Auto mode ?\n\n"
                       "Cancel terminates this application."));
    EXPECT_EQ(shown[0].Style, 35);
    EXPECT_EQ(shown[0].Title, QStringLiteral("Auto mode possible"));
    EXPECT_EQ(Bench.Ctx.State.AutoMode, 1);
    EXPECT_EQ(Bench.Ctx.State.CaptionText, BaseCaption + QStringLiteral("  (Partial Auto)"));
    // The caption is held twice, in the state and by the host, and the two must agree after a
    // change.
    EXPECT_EQ(Bench.Host.Caption, Bench.Ctx.State.CaptionText);
    // at() throws for an entry that was never set, so this also requires that the decision touched
    // the menu.
    EXPECT_TRUE(Bench.Host.Menus.at("DisableAuto"));
}

TEST_F(AutoModeDecision, OtherScopesGetTheShortQuestionNamingTheGenerator)
{
    WriteGeneratorFile();
    WriteSkewFile();

    DecideAutoMode(Bench.Ctx);

    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
        QStringLiteral("Do you want to continue in Auto mode ?\n"
                       "SG 5030 will be used for SG.\n\n"
                       "Cancel terminates this application."));
    // The SG 5030 suits a 754D and both files load, so nothing lowers the mode and it remains -1.
    EXPECT_EQ(Bench.Ctx.State.AutoMode, -1);
    EXPECT_EQ(Bench.Host.Caption, BaseCaption + QStringLiteral("  (Auto)"));
    // The compensation data were loaded on Yes.
    EXPECT_FLOAT_EQ(Bench.Ctx.State.CompTable[0][0], 0.5f);
    // The last of the sixteen skew numbers has index 15: 0.5 + 0.01 * 15 = 0.65.
    EXPECT_FLOAT_EQ(Bench.Ctx.State.SkewTable[4][4], 0.65f);
}

TEST_F(AutoModeDecision, CompensationFileErrorsLowerTheAutoMode)
{
    // A generator problem counts 1 and a skew problem 2. The 784D brings the 1 by itself, so
    // without a skew file it ends at 1 + 2 = 3, and with both files missing still at 3, as the
    // generator part is not added twice. A plain OR could not lower the mode from full automatic:
    // -1 has all bits set and would stay -1.
    const struct {
        const char* Model;
        bool GeneratorFile;
        bool SkewFile;
        int AutoMode;
        const char* Suffix;
    } cases[] = {
        { "754D", true, true, -1, "  (Auto)" },
        { "754D", false, true, 1, "  (Partial Auto)" },
        { "754D", true, false, 2, "  (Partial Auto)" },
        { "754D", false, false, 3, "  (Partial Auto)" },
        { "784D", true, true, 1, "  (Partial Auto)" },
        { "784D", true, false, 3, "  (Partial Auto)" },
        { "784D", false, false, 3, "  (Partial Auto)" },
    };
    for (const auto& c : cases) {
        QTemporaryDir station;
        DiscoveryFixture bench;
        auto& s = bench.Ctx.State;
        SetFullBench(s, station.path());
        s.ScopeModel = QString::fromLatin1(c.Model);
        if (c.GeneratorFile)
            WriteNumbers(station.path() + "/SG 5030.dat", 24);
        if (c.SkewFile)
            WriteNumbers(station.path() + "/SysSkew.dat", 16);

        DecideAutoMode(bench.Ctx); // Yes, then OK to every file error

        const std::string label
            = std::string(c.Model) + (c.GeneratorFile ? " gen" : "") + (c.SkewFile ? " skew" : "");
        EXPECT_EQ(s.AutoMode, c.AutoMode) << label;
        EXPECT_EQ(bench.Host.Caption, BaseCaption + QString::fromLatin1(c.Suffix)) << label;
        EXPECT_EQ(s.CaptionText, bench.Host.Caption) << label;
    }
}

TEST_F(AutoModeDecision, NoKeepsManualModeAndLoadsNothing)
{
    // The station folder is empty here, so an attempted load would give itself away by two
    // not-found messages.
    Bench.Test.Op.Answer(ButtonNo);

    DecideAutoMode(Bench.Ctx);

    EXPECT_EQ(Messages().size(), 1u); // no file errors: nothing was read
    EXPECT_EQ(Bench.Ctx.State.AutoMode, 0);
    EXPECT_EQ(Bench.Ctx.State.CaptionText, BaseCaption);
    // The host was not handed a caption at all, not even the unchanged one, and the menu entry is
    // absent rather than false.
    EXPECT_TRUE(Bench.Host.Caption.isEmpty());
    EXPECT_EQ(Bench.Host.Menus.count("DisableAuto"), 0u);
}

TEST_F(AutoModeDecision, AnIncompleteSetOffersNothingButWarnsAboutTheGenerator)
{
    // The warning needs two things at once: a 1 GHz model, here 784D or 680B, and an SG 5030. The
    // last two rows each drop one of them and expect silence.
    const struct {
        const char* Model;
        int SGType;
        bool Warning;
    } cases[] = { { "784D", 5030, true }, { "680B", 5030, true }, { "754D", 5030, false },
        { "784D", 3000, false } };
    for (const auto& c : cases) {
        DiscoveryFixture bench;
        auto& s = bench.Ctx.State;
        s.ScopeModel = QString::fromLatin1(c.Model);
        s.CaptionText = BaseCaption;
        s.ATDevice = s.SGDevice = s.CGDevice = s.CalibratorDevice = s.SwitchDevice = 1;
        // This one missing handle keeps the question from being asked, so the message checked
        // below is a plain notice and the mode stays manual.
        s.SwitchDevice2 = 0; // an SI 5010, or no switch
        s.SGType = static_cast<int16_t>(c.SGType);

        DecideAutoMode(bench.Ctx);

        const auto shown = bench.Test.Op.Messages();
        EXPECT_EQ(s.AutoMode, 0) << c.Model;
        EXPECT_EQ(s.CaptionText, BaseCaption) << c.Model;
        if (!c.Warning) {
            EXPECT_TRUE(shown.empty()) << c.Model;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.Model;
        EXPECT_EQ(shown[0].Text,
            QStringLiteral("SG5030 can not be used for Bandwidth and Trigger Sensitivity "
                           "checks on this 1 GHz scope !\n"
                           "Use a manual generator, e.g. SG 504, for these tests.\n"));
        EXPECT_EQ(shown[0].Style, 64);
        EXPECT_EQ(shown[0].Title, QStringLiteral("Unsuitable Signal Generator"));
    }
}

TEST(AutoModeCancel, CancelShutsTheProgramDown)
{
    DiscoveryFixture bench;
    // The test keeps the pointer to the scope on the bus, so that it can read what was sent there.
    auto scope = bench.AddScope(1, "754D");
    bench.InitBus();
    // The search gives the state a working scope handle, which the shutdown needs for its reset.
    // The other handles are merely filled in below so that the question is asked.
    FindScope(bench.Ctx);
    auto& s = bench.Ctx.State;
    s.ATDevice = s.SGDevice = s.CGDevice = s.CalibratorDevice = s.SwitchDevice = s.SwitchDevice2 = 9;
    s.SGName = QStringLiteral("SG 5030");
    // Drops the traffic of the search, so that front() below is the first command sent after the
    // decision began.
    scope->Received.clear();
    bench.Test.Op.Answer(ButtonCancel);

    EXPECT_THROW(DecideAutoMode(bench.Ctx), ProgramEnded);

    EXPECT_EQ(bench.Test.Op.Messages().size(), 1u);
    EXPECT_EQ(s.AutoMode, 0);
    EXPECT_EQ(bench.Host.ResetAllCount, 1);
    // Calls() also records operator output that is not a message: one message is counted above,
    // yet the last call is this notice.
    EXPECT_EQ(bench.Test.Op.Calls().back().Text, QStringLiteral("Please wait while the program shuts down."));
    ASSERT_FALSE(scope->Received.empty());
    EXPECT_TRUE(scope->Received.front().startsWith("*RST"));
}

} // namespace

#include "scope/ScopeCatalogue.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"
#include "support/TestRun.h"
#include "verification/DcGain.h"
#include "verification/OffsetAtZero.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

int OffsetLinesExpected(const ModelStation& s, int channel)
{
    if (s.Ctx.State.ScopeClass22 && channel >= 3)
        return 3;
    return HasEarlyOffsetRanges(s.Ctx.State.ScopeModel) ? 13 : 15;
}

int GainLinesExpected(const ModelStation& s)
{
    return IsEarlyGainModel(s.Ctx.State.ScopeModel) ? 7 : 6;
}

void ExpectFirstTestsPass(ModelStation& s, const char* mode)
{
    const QString model = s.Ctx.State.ScopeModel;
    const TestRun offset = RunTest(s, 1);
    EXPECT_EQ(offset.Result, 1) << mode << " " << model.toStdString() << "\n" << offset.Text();
    const TestRun gain = RunTest(s, 2);
    EXPECT_EQ(gain.Result, 1) << mode << " " << model.toStdString() << "\n" << gain.Text();
    for (int channel = 1; channel <= 4; ++channel) {
        EXPECT_EQ(offset.OfChannel(s.Ctx, channel).size(), OffsetLinesExpected(s, channel))
            << mode << " " << model.toStdString() << " channel " << channel;
        EXPECT_EQ(gain.OfChannel(s.Ctx, channel).size(), GainLinesExpected(s))
            << mode << " " << model.toStdString() << " channel " << channel;
    }
}

TEST(FirstTestsEndToEnd, EveryModelPassesInAutoMode)
{
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(info.Model);
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        // The 1 GHz models run in partial auto mode: the calibrator is still there.
        ASSERT_NE(s.Ctx.State.AutoMode, 0) << info.Model;
        ExpectFirstTestsPass(s, "auto");
    }
}

TEST(FirstTestsEndToEnd, SampleModelsPassInManualModeWithTheBench)
{
    // Early and late models, 6xx of both kinds, and a scope with AUX inputs;
    // the last one without a calibrator on the bus, so every level is set
    // by hand too.
    struct Case {
        const char* Model;
        bool WithoutCalibrator;
    };
    const Case cases[] = {
        { "510A", false },
        { "540", false },
        { "640A", false },
        { "684C", false },
        { "754D", false },
        { "520A", false },
        { "544A", true },
    };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(c.Model);
        options.Manual = true;
        if (c.WithoutCalibrator)
            options.WithoutDevices << QStringLiteral("CAL");
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        ASSERT_EQ(s.Ctx.State.AutoMode, 0) << c.Model;
        ExpectFirstTestsPass(s, "manual");
        EXPECT_TRUE(s.Bench->Simulation()->Bench().Unhandled().isEmpty())
            << c.Model << ": "
            << s.Bench->Simulation()->Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
    }
}

QStringList Scales(const QStringList& lines)
{
    // The scale column of Offset at Zero lines: after the 6-character label.
    QStringList out;
    for (const QString& line : lines)
        out << line.mid(6, 20).trimmed();
    return out;
}

TEST(FirstTestsEndToEnd, AnOffsetFaultFailsExactlyTheLinesItShould)
{
    // 20 mV of zero error on CH2 is outside the limits up to 100 mV/div
    // (11.5 mV at most) and inside them from 101 mV/div (25.1 mV) on.
    ModelStation::Options options;
    options.ScopeFaults
        = QJsonObject { { QStringLiteral("CH2"), QJsonObject { { QStringLiteral("offsetVolts"), 0.02 } } } };
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();

    const TestRun offset = RunTest(s, 1);
    EXPECT_EQ(offset.Result, -1);
    const QStringList failed = offset.Failed();
    for (const QString& line : failed)
        EXPECT_TRUE(line.startsWith(QLatin1String(" CH 2 "))) << line.toStdString();
    EXPECT_EQ(Scales(failed),
        (QStringList {
            "1 mV/div", "2 mV/div", "5 mV/div", "10 mV/div", "20 mV/div", "50 mV/div", "100 mV/div" }));

    // DC Gain sees the same zero error: only its 5 mV/div rows on CH2
    // (4.5 mV) are that tight.
    const TestRun gain = RunTest(s, 2);
    EXPECT_EQ(gain.Result, -1);
    ASSERT_EQ(gain.Failed().size(), 2) << gain.Text();
    for (const QString& line : gain.Failed())
        EXPECT_TRUE(line.startsWith(QLatin1String(" CH 2  5.00 mV/d"))) << line.toStdString();
}

TEST(FirstTestsEndToEnd, AGainFaultFailsExactlyTheLinesItShould)
{
    // 8 % gain error on CH3: 128 mV at 200 mV/div (limit 80.5 mV) and 0.64 V
    // at 1.01 V/div (limit 0.379 V) fail; 3 mV at 5 mV/div (4.5 mV) passes.
    ModelStation::Options options;
    options.ScopeFaults
        = QJsonObject { { QStringLiteral("CH3"), QJsonObject { { QStringLiteral("gainPercent"), 8.0 } } } };
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();

    const TestRun gain = RunTest(s, 2);
    EXPECT_EQ(gain.Result, -1);
    const QStringList failed = gain.Failed();
    ASSERT_EQ(failed.size(), 4) << gain.Text();
    for (const QString& line : failed)
        EXPECT_TRUE(line.startsWith(QLatin1String(" CH 3 "))) << line.toStdString();
    EXPECT_EQ(failed[0].mid(6, 9), QStringLiteral("  200 mV/"));
    EXPECT_EQ(failed[2].mid(6, 9), QStringLiteral(" 1.01 V /"));

    // A gain error leaves the zero level alone.
    EXPECT_EQ(RunTest(s, 1).Result, 1);
}

} // namespace

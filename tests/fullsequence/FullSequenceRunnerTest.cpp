#include "app/HeadlessRunner.h"
#include "support/ModelStation.h"
#include "support/RunnerOutput.h"

#include <gtest/gtest.h>

namespace {

// A 1 GHz model on the default station runs Analog Bandwidth by hand with
// the SG 504 in place of a system cable; the unattended runner lets the
// bench put the cable back when Delay Between Channels then finds no signal.
TEST(RunnerFullSequence, OneGigahertzModelPassesInPartialAutoMode)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("784D");
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

    const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
    const std::string output = run.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.Exit, RunnerPassed) << output;
    EXPECT_TRUE(run.Lines.contains(QStringLiteral(">> Full Sequence Passed."))) << output;
    // Asked once, then found.
    EXPECT_EQ(run.Lines.filter(QStringLiteral("Can't detect any signal.")).size(), 1) << output;
    EXPECT_EQ(run.OfTest(QStringLiteral("Delay Between Channels - Test ACQ / 4 of 4"))
                  .filter(QRegularExpression(QStringLiteral("PASS$")))
                  .size(),
        6)
        << output;
}

} // namespace

#include "app/HeadlessRunner.h"
#include "support/ModelStation.h"
#include "support/RunnerOutput.h"

#include <QRegularExpression>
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

// One progress line before each step of a sequence: the self calibration,
// then "[k/n] name" for every test the model has, in the sequence's order,
// with a time left that falls from line to line.
TEST(RunnerFullSequence, PrintsAProgressLineBeforeEachTestWithAFallingTimeLeft)
{
    struct Case {
        const char* Model;
        QStringList Tests; // the tests the model has, in the sequence's order
    };
    const QStringList every = { "Offset at Zero", "DC Gain and Voltage Measurement", "Analog Bandwidth",
        "Delay Between Channels", "Long Term Sample Rate & Delay Time", "Delta Time", "Trigger Time",
        "Trigger Level", "Trigger Sensitivity", "Probe Compensator", "Rear Panel Output Signals" };
    const auto without = [&every](const QStringList& left) {
        QStringList tests = every;
        for (const QString& name : left)
            tests.removeAll(name);
        return tests;
    };
    const Case cases[] = {
        { "754D", without({ "Delta Time", "Trigger Level" }) },
        { "520A", without({ "Rear Panel Output Signals" }) },
        { "540", every },
    };
    const QRegularExpression line(
        QStringLiteral(R"(^~~ \[(\d+)/(\d+)\] (.+), about (?:(\d+) h )?(\d+) min left$)"));
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(c.Model);
        ModelStation station(options);
        const QString file = station.WriteStationFile();
        ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
        const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
        const std::string output = run.Lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(run.Exit, RunnerPassed) << c.Model << "\n" << output;

        const QStringList progress
            = run.Lines.filter(QRegularExpression(QStringLiteral("^~~ (\\[|Self Cal \\(SPC\\), about)")));
        ASSERT_EQ(progress.size(), c.Tests.size() + 1) << c.Model << "\n" << output;
        EXPECT_TRUE(progress[0].startsWith(QStringLiteral("~~ Self Cal (SPC), about ")))
            << progress[0].toStdString();
        int previous = 24 * 60;
        for (int i = 1; i < progress.size(); ++i) {
            const QRegularExpressionMatch match = line.match(progress[i]);
            ASSERT_TRUE(match.hasMatch()) << progress[i].toStdString();
            EXPECT_EQ(match.captured(1).toInt(), i) << progress[i].toStdString();
            EXPECT_EQ(match.captured(2).toInt(), c.Tests.size()) << progress[i].toStdString();
            EXPECT_EQ(match.captured(3), c.Tests[i - 1]) << progress[i].toStdString();
            const int minutes = match.captured(4).toInt() * 60 + match.captured(5).toInt();
            EXPECT_LE(minutes, previous) << progress[i].toStdString();
            previous = minutes;
        }
        // The first test starts with well over half an hour to go, the last
        // with a minute or two.
        EXPECT_GE(line.match(progress[1]).captured(5).toInt(), 25) << c.Model;
        EXPECT_LE(previous, 2) << c.Model;
        // The progress lines come each just before its test's table.
        for (int i = 1; i < progress.size(); ++i) {
            const int at = static_cast<int>(run.Lines.indexOf(progress[i]));
            const int title = static_cast<int>(run.Lines.indexOf(
                QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(c.Tests[i - 1])
                    + QStringLiteral("( - .*)?$")),
                at));
            EXPECT_GT(title, at) << progress[i].toStdString();
        }
    }
}

} // namespace

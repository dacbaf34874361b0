/*
 * Runs the headless runner on station files and judges it from outside, by its exit code and the
 * lines it prints. The station is either the shipped default or a file that a ModelStation writes
 * from its fault options. RunRunner takes that file with a test name and a settings folder, and
 * the tests then pick out result lines by how they end.
 */
#include "app/HeadlessRunner.h"
#include "support/ModelStation.h"
#include "support/RunnerOutput.h"
#include "support/TestPaths.h"

#include <QJsonObject>
#include <QSettings>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(RunnerFirstTests, DefaultStationPrintsFullTablesAndPasses)
{
    QTemporaryDir settings;
    struct Case {
        const char* Test;
        const char* Title;
        int ResultLines;
    };
    // Both titles and line counts belong to the default station: offset prints 4 * 15 = 60 result
    // lines and gain prints 4 * 6 = 24.
    const Case cases[] = {
        { "offset", "Offset at Zero - Test ACQ / 1 of 4", 4 * 15 },
        { "gain", "DC Gain and Voltage Measurement - Test ACQ / 2 of 4", 4 * 6 },
    };
    for (const Case& c : cases) {
        const RunOutput run
            = RunRunner(ShippedDefaultStation(), QString::fromLatin1(c.Test), settings.path());
        EXPECT_EQ(run.Exit, RunnerPassed) << c.Test << "\n"
                                          << run.Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.Lines.contains(QString::fromLatin1(c.Title))) << c.Test;
        // The ending has no leading space, so a marginal ">PASS" counts as well as a plain one.
        EXPECT_EQ(run.EndingWith(QStringLiteral("PASS")).size(), c.ResultLines) << c.Test;
        EXPECT_TRUE(run.EndingWith(QStringLiteral(" FAIL")).isEmpty()) << c.Test;
    }
}

TEST(RunnerFirstTests, AGainFaultInTheStationFileFails)
{
    ModelStation::Options options;
    options.ScopeFaults
        = QJsonObject { { QStringLiteral("CH2"), QJsonObject { { QStringLiteral("gainPercent"), -8.0 } } } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    // An empty path means that no station file was written, so the test stops here and reports the
    // station's own error.
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

    const RunOutput run = RunRunner(file, QStringLiteral("gain"), station.Dir.path());
    EXPECT_EQ(run.Exit, RunnerFailed);
    const QStringList failed = run.EndingWith(QStringLiteral(" FAIL"));
    // Only CH 2 is 8 percent low. The count alone could hide a failure on another channel, so the
    // loop below also checks how each failing line starts.
    EXPECT_EQ(failed.size(), 4) << run.Lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : failed)
        EXPECT_TRUE(line.startsWith(QLatin1String(" CH 2 "))) << line.toStdString();
    EXPECT_TRUE(run.Lines.contains(QStringLiteral(">> Test Failed.              ")));
}

TEST(RunnerFirstTests, ReadingsThatNeverArriveFailTheirLinesAndTheRun)
{
    ModelStation::Options options;
    options.ScopeFaults = QJsonObject { { QStringLiteral("measurementsUnanswered"), true } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

    const RunOutput run = RunRunner(file, QStringLiteral("offset"), station.Dir.path());
    const std::string output = run.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.Exit, RunnerFailed) << output;
    // The bus error is still reported for every reading.
    EXPECT_EQ(run.Lines.filter(QStringLiteral("I/O Error")).size(), 60) << output;
    // No line can pass on a missing reading, and each says it has none.
    const QStringList failed = run.EndingWith(QStringLiteral(" FAIL"));
    // 60 is the full offset table of 4 * 15 lines, so not one line escapes the missing readings.
    EXPECT_EQ(failed.size(), 60) << output;
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains(QStringLiteral(" NO ANSWER "))) << line.toStdString();
    EXPECT_TRUE(run.EndingWith(QStringLiteral("PASS")).isEmpty()) << output;
    EXPECT_TRUE(run.Lines.contains(QStringLiteral(">> Test Failed.              "))) << output;
}

} // namespace

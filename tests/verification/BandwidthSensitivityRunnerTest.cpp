/*
 * Drives the headless runner with station files written by a simulated station and judges it by
 * its exit code and printed lines. One test runs bandwidth and sensitivity singly on two models;
 * the other runs the whole sequence with one channel's bandwidth reduced and sorts the failed
 * lines by the test that printed them.
 */
#include "app/HeadlessRunner.h"
#include "support/ModelStation.h"
#include "support/RunnerOutput.h"
#include "support/TestPaths.h"

#include <QJsonObject>
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(RunnerBandwidthSensitivity, DefaultAnd784DStationsPrintFullTablesAndPass)
{
    struct Case {
        const char* Model;
        const char* Test;
        const char* Title;
        int ResultLines;
    };
    // Both models have four full channels, so bandwidth prints 4 channels x 10 scales = 40 result
    // lines; sensitivity prints 10.
    const Case cases[] = {
        { "754D", "bandwidth", "Analog Bandwidth - Test ACQ / 3 of 4", 40 },
        { "754D", "sensitivity", "Trigger Sensitivity - Test Trig / 3 of 3", 10 },
        // The SG 5030 cannot reach 1 GHz: the bench's SG 504 stands in.
        { "784D", "bandwidth", "Analog Bandwidth - Test ACQ / 3 of 4", 40 },
        { "784D", "sensitivity", "Trigger Sensitivity - Test Trig / 3 of 3", 10 },
    };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(c.Model);
        // A new station for each case gives each run its own directory and station file.
        ModelStation station(options);
        const QString file = station.WriteStationFile();
        ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
        const RunOutput run = RunRunner(file, QString::fromLatin1(c.Test), station.Dir.path());
        const std::string what = std::string(c.Model) + " " + c.Test;
        EXPECT_EQ(run.Exit, RunnerPassed) << what << "\n" << run.Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.Lines.contains(QString::fromLatin1(c.Title))) << what;
        // Counting the passes and also requiring that no line fails catches a table that stops
        // early as well as one with a bad line.
        EXPECT_EQ(run.EndingWith(QStringLiteral(" PASS")).size(), c.ResultLines) << what;
        EXPECT_TRUE(run.EndingWith(QStringLiteral(" FAIL")).isEmpty()) << what;
    }
}

TEST(RunnerBandwidthSensitivity, ABandwidthFaultFailsOnlyAnalogBandwidth)
{
    ModelStation::Options options;
    options.ScopeFaults = QJsonObject { { QStringLiteral("CH2"),
        QJsonObject { { QStringLiteral("bandwidthMHz"), 300.0 } } } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

    const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
    EXPECT_EQ(run.Exit, RunnerFailed);
    const QStringList bandwidth = run.OfTest(QStringLiteral("Analog Bandwidth"));
    // Starts from the failed lines of the whole run and takes out those printed by the bandwidth
    // test; whatever is left failed in some other test.
    QStringList failedElsewhere = run.EndingWith(QStringLiteral(" FAIL"));
    for (const QString& line : bandwidth)
        failedElsewhere.removeAll(line);
    EXPECT_TRUE(failedElsewhere.isEmpty()) << failedElsewhere.join(QLatin1Char('\n')).toStdString();
    int failed = 0;
    for (const QString& line : bandwidth) {
        if (line.endsWith(QLatin1String(" FAIL"))) {
            ++failed;
            EXPECT_TRUE(line.startsWith(QLatin1String(" CH 2 "))) << line.toStdString();
        }
    }
    // Makes sure that the fault had an effect; with no failed line at all, the checks in the loop
    // above would never have run.
    EXPECT_GT(failed, 0) << run.Lines.join(QLatin1Char('\n')).toStdString();
    // The sequence did reach the tests after it.
    const QStringList sensitivity = run.OfTest(QStringLiteral("Trigger Sensitivity"));
    // All ten sensitivity lines must pass although CH 2 is limited to 300 MHz, so a failed test
    // neither stops the sequence nor spoils the next one.
    EXPECT_EQ(std::count_if(sensitivity.begin(), sensitivity.end(),
                  [](const QString& line) { return line.endsWith(QLatin1String(" PASS")); }),
        10);
}

} // namespace

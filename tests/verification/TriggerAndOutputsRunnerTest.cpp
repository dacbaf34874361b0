/*
 * Runs the headless runner on station files written for simulated scopes and judges it by its exit
 * code and the lines it prints. Some runs ask for one test by name, others for the full sequence
 * with "all". Faults are put into the station's options before its file is written, since the
 * runner gets only that file, the test name and a settings folder. The last two tests check that a
 * prompt which no answer can satisfy still lets the run end.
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

TEST(RunnerTriggerAndOutputs, TablesOnTheDefaultStationAndOnA544A)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    ModelStation tds544a(options);
    const QString station544a = tds544a.WriteStationFile();
    ASSERT_FALSE(station544a.isEmpty()) << tds544a.Error.toStdString();
    const QString defaultStation = StationsFolder() + QStringLiteral("/default/station.json");
    // QTemporaryDir deletes its folder when destroyed, so it is declared here to outlive all the
    // runs that share it.
    QTemporaryDir settings;
    struct Case {
        QString Station;
        const char* Test;
        int Exit;
        const char* Title;
        int ResultLines;
    };
    // A null title skips the title check. The row with RunnerError still checks that no result
    // lines are printed.
    const Case cases[] = {
        { defaultStation, "probecomp", RunnerPassed, "Probe Compensator - Test Output Signals / 1 of 2", 2 },
        { defaultStation, "outputs", RunnerPassed, "Rear Panel Output Signals - Test Output Signals / 2 of 2",
            10 },
        // The 754D has no Trigger Level test.
        { defaultStation, "triggerlevel", RunnerError, nullptr, 0 },
        { station544a, "triggerlevel", RunnerPassed, "Trigger Level - Test Trig / 2 of 3", 4 },
    };
    for (const Case& c : cases) {
        const RunOutput run = RunRunner(c.Station, QString::fromLatin1(c.Test), settings.path());
        const std::string text = run.Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.Exit, c.Exit) << c.Test << "\n" << text;
        if (c.Title) {
            EXPECT_TRUE(run.Lines.contains(QString::fromLatin1(c.Title))) << c.Test;
        }
        // "PASS" has no leading space here, so marginal lines ending in ">PASS" are counted too.
        // Trigger Level gives 4: two trigger systems times two slopes.
        EXPECT_EQ(run.EndingWith(QStringLiteral("PASS")).size(), c.ResultLines) << c.Test << "\n" << text;
        EXPECT_TRUE(run.EndingWith(QStringLiteral(" FAIL")).isEmpty()) << c.Test;
    }
    const RunOutput missing = RunRunner(defaultStation, QStringLiteral("triggerlevel"), settings.path());
    EXPECT_TRUE(missing.Lines.contains(QStringLiteral("# Trigger Level is not available for the TDS 754D.")));
}

TEST(RunnerTriggerAndOutputs, EachFaultFailsAFullSequenceInItsOwnTestOnly)
{
    struct Case {
        const char* Key;
        QJsonValue Value;
        const char* Test;
    };
    // Each value is beyond its limit on a 544A: 1 division at 100 mV/div is 0.1 V against a
    // tolerance of 0.08505 V, and 1080 Hz is above 1050 Hz.
    const Case cases[] = {
        { "mainTriggerLevelDivisions", 1.0, "Trigger Level" },
        { "probeCompHz", 1080.0, "Probe Compensator" },
        { "probeCompVolts", 0.48, "Probe Compensator" },
        { "mainTrigOut", "dead", "Rear Panel Output Signals" },
        { "delayedTrigOut", "weak", "Rear Panel Output Signals" },
        { "signalOut", "weak", "Rear Panel Output Signals" },
    };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QStringLiteral("544A");
        options.ScopeFaults = QJsonObject { { QLatin1String(c.Key), c.Value } };
        ModelStation station(options);
        const QString file = station.WriteStationFile();
        ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
        const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
        const std::string text = run.Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.Exit, RunnerFailed) << c.Key << "\n" << text;
        // Comparing the whole list also proves that no other test failed. A fault may fail several
        // lines, as the trigger level does on both slopes, but its test is expected once.
        EXPECT_EQ(run.TestsOfFailedLines(), QStringList { QString::fromLatin1(c.Test) }) << c.Key << "\n"
                                                                                         << text;
        EXPECT_TRUE(run.Lines.contains(QStringLiteral(">> Full Sequence Failed."))) << c.Key;
    }
}

} // namespace

namespace {

TEST(RunnerTriggerAndOutputs, AMissingSignalStopsTheTestInsteadOfAskingForEver)
{
    ModelStation::Options options;
    options.ScopeFaults = QJsonObject { { QStringLiteral("probeCompVolts"), 0.0 } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
    const RunOutput run = RunRunner(file, QStringLiteral("probecomp"), station.Dir.path());
    EXPECT_EQ(run.Exit, RunnerFailed);
    // Exactly one message: a test that kept retrying would print it again.
    EXPECT_EQ(run.Lines.filter(QStringLiteral("Can't detect any signal.")).size(), 1);
    EXPECT_TRUE(run.EndingWith(QStringLiteral("PASS")).isEmpty());
}

} // namespace

namespace {

// Markers 5 % fast that nobody at the bench can correct: Delta Time asks to
// correct them until the runner stops the question; the sequence then ends
// as when the operator cancels.
TEST(RunnerTriggerAndOutputs, AQuestionAskedInALoopIsStoppedAndTheRunFails)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    // Device faults are nested under the device's key, unlike the flat scope faults. 0.05 is the 5
    // %.
    options.DeviceFaults = QJsonObject { { QStringLiteral("CG"),
        QJsonObject { { QStringLiteral("frequencyError"), 0.05 } } } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
    const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
    const std::string text = run.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.Exit, RunnerFailed) << text;
    const QStringList asked = run.Lines.filter(QStringLiteral(">> [Frequency Error] style 19 -> "));
    // ASSERT, because last() below must not be called on an empty list.
    ASSERT_EQ(asked.size(), RepeatedQuestionGuard::Limit) << text;
    EXPECT_TRUE(asked.last().endsWith(QLatin1String("-> Cancel"))) << text;
    // With a limit of 25 this is 24 times Yes, then one Cancel. The message below spells out the
    // 25, so it must change along with the limit.
    EXPECT_EQ(asked.filter(QStringLiteral("-> Yes")).size(), RepeatedQuestionGuard::Limit - 1) << text;
    EXPECT_EQ(run.Lines.filter(QStringLiteral("(the same question")),
        QStringList { QStringLiteral(">> (the same question 25 times: answered Cancel)") })
        << text;
    EXPECT_TRUE(run.Lines.contains(QStringLiteral(">> Full Sequence Terminated."))) << text;
    // The question comes before the table, so after Cancel not even the title of Delta Time may
    // appear.
    EXPECT_FALSE(run.Lines.contains(QStringLiteral("Delta Time - Test T/B / 2 of 2"))) << text;
}

} // namespace

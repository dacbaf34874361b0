/*
 * Runs the timing tests through the headless runner and checks its exit codes and which tests its
 * output reports as failed. The default station covers the passing runs and a test the model
 * lacks. The 544A stations, written out with one fault each, cover the full sequence, where a
 * fault must not spread to another test.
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

TEST(RunnerTimingTests, DefaultStationPassesAndRefusesDeltaTimePlainly)
{
    QTemporaryDir settings;
    const QString station = StationsFolder() + QStringLiteral("/default/station.json");
    for (const char* test : { "delay", "samplerate", "triggertime" }) {
        const RunOutput run = RunRunner(station, QString::fromLatin1(test), settings.path());
        EXPECT_EQ(run.Exit, RunnerPassed) << test << "\n" << run.Lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.FailedByTest().isEmpty()) << test;
    }
    const RunOutput deltaTime = RunRunner(station, QStringLiteral("deltatime"), settings.path());
    // A test the model does not have is an error, not a failure: nothing was measured, and the
    // reason is printed as a "#" line.
    EXPECT_EQ(deltaTime.Exit, RunnerError);
    EXPECT_TRUE(deltaTime.Lines.contains(QStringLiteral("# Delta Time is not available for the TDS 754D.")));
}

TEST(RunnerTimingTests, EachFaultFailsTheFullSequenceInItsOwnTestOnly)
{
    struct Case {
        const char* Test;
        QJsonObject Faults;
    };
    // Test holds the title under which the failure is reported and has to match it exactly. The
    // empty title marks the station without faults, which runs Delta Time alone and skips the full
    // sequence.
    const Case cases[] = {
        { "", QJsonObject {} },
        { "Delay Between Channels",
            QJsonObject { { QStringLiteral("CH4"), QJsonObject { { QStringLiteral("skewPs"), 330.0 } } } } },
        { "Long Term Sample Rate & Delay Time", QJsonObject { { QStringLiteral("timebasePpm"), 40.0 } } },
        { "Delta Time", QJsonObject { { QStringLiteral("interpolatedTimePercent"), 1.5 } } },
        { "Trigger Time", QJsonObject { { QStringLiteral("pulseWidthNs"), 2.0 } } },
    };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QStringLiteral("544A");
        options.ScopeFaults = c.Faults;
        ModelStation station(options);
        const QString file = station.WriteStationFile();
        ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

        const QString test = QString::fromLatin1(c.Test);
        if (test.isEmpty()) {
            // The healthy 544A has Delta Time.
            EXPECT_EQ(RunRunner(file, QStringLiteral("deltatime"), station.Dir.path()).Exit, RunnerPassed);
            continue;
        }
        const RunOutput run = RunRunner(file, QStringLiteral("all"), station.Dir.path());
        EXPECT_EQ(run.Exit, RunnerFailed) << c.Test;
        const QStringList failed = run.FailedByTest();
        // Without this check the loop below would pass on an empty list, even if no test had been
        // reported as failed.
        EXPECT_FALSE(failed.isEmpty()) << c.Test;
        for (const QString& title : failed)
            EXPECT_EQ(title, test) << run.Lines.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace

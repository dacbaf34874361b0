/*
 * Checks the trigger sensitivity verification without an instrument: the frequency and amplitude
 * for each model and pass, the level search, the printed line with its record, and the amplitude
 * cursors. Table tests walk a list of cases and name the failing one in the message. The search
 * tests hand SearchTriggerLevel the callbacks of a FakeTrigger, which logs every call in one list,
 * so they can assert the exact order of levels, pauses, queries and stop checks. The cursor test
 * compares the commands a fake scope received.
 */
#include "FakeScope.h"
#include "core/ResultRecord.h"

#include "support/QStringPrinter.h"
#include "verification/AmplitudeCursors.h"
#include "verification/TriggerSensitivity.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(TriggerSensitivitySettings, ByModelAndPass)
{
    struct Case {
        const char* Model;
        float FullMHz;
        float FullVolts;
        float AuxMHz;
        float AuxVolts;
    };
    const Case cases[] = {
        { "754D", 500, 0.1f, 100, 0.75f },
        { "784D", 1000, 0.1f, 100, 0.5f }, // a 1 GHz model
        { "580D", 1000, 0.1f, 100, 0.5f },
        { "510A", 500, 0.15f, 50, 0.25f }, // 1.5 divisions at full bandwidth
        { "540", 500, 0.1f, 50, 0.25f },
        { "620B", 500, 0.1f, 100, 0.5f },
        { "654C", 500, 0.1f, 100, 0.75f },
        { "520A", 500, 0.1f, 0, 0 }, // no AUX trigger check
        { "524A", 500, 0.1f, 0, 0 },
    };
    for (const Case& c : cases) {
        const QString model = QString::fromLatin1(c.Model);
        // Pass 0 expects the same 50 MHz and 0.035 V for every model in the table; only pass 1 and
        // the AUX settings differ between them.
        EXPECT_FLOAT_EQ(SensitivityFrequency(model, 0), 50.0f) << c.Model;
        EXPECT_FLOAT_EQ(SensitivityAmplitude(model, 0), 0.035f) << c.Model;
        EXPECT_FLOAT_EQ(SensitivityFrequency(model, 1), c.FullMHz) << c.Model;
        EXPECT_FLOAT_EQ(SensitivityAmplitude(model, 1), c.FullVolts) << c.Model;
        EXPECT_FLOAT_EQ(AuxTriggerSettings(model).FrequencyMHz, c.AuxMHz) << c.Model;
        EXPECT_FLOAT_EQ(AuxTriggerSettings(model).Amplitude, c.AuxVolts) << c.Model;
    }
}

TEST(TriggerSensitivitySettings, LongTriggerBarByFirmware)
{
    struct Case {
        const char* Model;
        const char* Firmware;
        bool Long;
    };
    // Model and firmware decide together: "1.1e" gives false for a 540 but true for a 540A, so
    // matching only the start of the model name would break the fourth case.
    const Case cases[] = {
        { "540", "1.1e", false }, // firmware 1.x refuses it
        { "520", "1.9", false },
        { "540", "2.0", true },
        { "540A", "1.1e", true }, // only the 520 and 540 are so old
        { "754D", "4.2e", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasLongTriggerBar(QString::fromLatin1(c.Model), QString::fromLatin1(c.Firmware)), c.Long)
            << c.Model << " " << c.Firmware;
}

TEST(TriggerSensitivitySearch, StartAndStep)
{
    struct Case {
        float Amplitude;
        int Pass;
        bool Aux;
        int Side;
        int Start;
        int Unit;
    };
    // Start is the amplitude in millivolts times the pass's factor, signed by Side: 0.035 x 1.43 x
    // 1000 = 50.05, which becomes 50. Unit carries the same sign, 2 mV normally and 12 mV for the
    // AUX system, so it points away from zero and the search moves against it.
    const Case cases[] = {
        { 0.035f, 0, false, -1, -50, -2 }, // 0.035 V x 1.43
        { 0.035f, 0, false, 1, 50, 2 },
        { 0.1f, 1, false, -1, -100, -2 }, // 1 GHz on a 784D: 0.1 V x 1.0
        { 0.15f, 1, false, 1, 150, 2 },
        { 0.75f, 0, true, -1, -750, -12 }, // the AUX system on a 754D
        { 0.25f, 0, true, 1, 250, 12 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchStart(c.Amplitude, c.Pass, c.Aux, c.Side), c.Start)
            << c.Amplitude << " side " << c.Side;
        EXPECT_EQ(SearchUnit(c.Aux, c.Side), c.Unit) << c.Aux << " side " << c.Side;
    }
}

// A trigger that fires between two levels, recording what the search did:
// "L-50" a level, "W" a 1 s pause, "Q" a query, "S" a stop check.
struct FakeTrigger {
    // Both ends belong to the window: a query at exactly -16 or 16 triggers.
    int Low = -16;
    int High = 16;
    int Level = 0;
    // Levels whose first query is a stray trigger.
    std::vector<int> Strays;
    // Negative means never stop. Otherwise Stopped answers true once more levels than this have
    // been set.
    int StopAfterLevels = -1;
    QStringList Events;

    // The callbacks hold a pointer to this object, so it must stay alive and in place for as long
    // as the returned struct is used.
    LevelSearchIo Io()
    {
        LevelSearchIo io;
        io.SetLevel = [this](int level) {
            Level = level;
            Events << QStringLiteral("L%1").arg(level);
        };
        io.Stopped = [this] {
            // Logged before the count is taken; only entries beginning with L are counted, so the
            // stop checks themselves do not bring the stop nearer.
            Events << QStringLiteral("S");
            return StopAfterLevels >= 0
                && Events.filter(QRegularExpression(QStringLiteral("^L"))).size() > StopAfterLevels;
        };
        io.Wait = [this] { Events << QStringLiteral("W"); };
        io.Triggered = [this] {
            Events << QStringLiteral("Q");
            const auto stray = std::find(Strays.begin(), Strays.end(), Level);
            if (stray != Strays.end()) {
                // Each entry is used up by one query. With -40 listed, the first query there
                // triggers and the confirming one falls through to the real window and fails.
                Strays.erase(stray);
                return true;
            }
            return Level >= Low && Level <= High;
        };
        return io;
    }
    // Drops the leading L so that the levels compare directly with the number texts that Range
    // builds.
    QStringList Levels() const
    {
        QStringList out;
        for (const QString& event : Events) {
            if (event.startsWith(QLatin1Char('L')))
                out << event.mid(1);
        }
        return out;
    }
};

// Includes both ends when the steps land on them; the sign of step picks the comparison. A step of
// zero is not allowed, since the level would never move.
QStringList Range(int from, int to, int step)
{
    QStringList out;
    for (int level = from; step > 0 ? level <= to : level >= to; level += step)
        out << QString::number(level);
    return out;
}

TEST(TriggerSensitivitySearch, CoarseStepsAConfirmedTriggerAndTheFineRestart)
{
    FakeTrigger trigger;
    // Starting below the window with a negative unit, the search climbs and first meets the window
    // at its lower edge, -16. The fine restart adds eight levels, -30 to -16 with both ends.
    const LevelSearchResult below = SearchTriggerLevel(-50, -2, trigger.Io());
    EXPECT_TRUE(below.Found);
    EXPECT_EQ(below.Level, -16);
    // -50 ... -16 in 2 mV steps, then 8 steps back and forward again.
    EXPECT_EQ(trigger.Levels(), Range(-50, -16, 2) + Range(-30, -16, 2));
    // The first level pauses, coarse levels do not; the trigger at -16 is
    // confirmed after a pause; every fine level pauses after a stop check.
    EXPECT_EQ(trigger.Events.mid(0, 6), (QStringList { "L-50", "S", "W", "Q", "L-48", "Q" }));
    // The log holds L-16 twice, once from each pass; indexOf finds the coarse one. The two slices
    // after it overlap at L-30, which ties the confirmation to the start of the fine pass.
    const int confirmed = trigger.Events.indexOf(QStringLiteral("L-16"));
    EXPECT_EQ(trigger.Events.mid(confirmed, 5), (QStringList { "L-16", "Q", "W", "Q", "L-30" }));
    EXPECT_EQ(trigger.Events.mid(confirmed + 4, 5), (QStringList { "L-30", "S", "W", "Q", "L-28" }));
    // The fine trigger at -16 ends the search on its query, with no second confirmation.
    EXPECT_EQ(trigger.Events.last(), QStringLiteral("Q"));

    // The mirror image: a positive start and unit walk downwards and stop at the upper edge, 16.
    FakeTrigger fromAbove;
    const LevelSearchResult above = SearchTriggerLevel(50, 2, fromAbove.Io());
    EXPECT_TRUE(above.Found);
    EXPECT_EQ(above.Level, 16);
    EXPECT_EQ(fromAbove.Levels(), Range(50, 16, -2) + Range(30, 16, -2));
}

TEST(TriggerSensitivitySearch, AStrayTriggerIsNotConfirmed)
{
    FakeTrigger trigger;
    trigger.Strays = { -40 };
    const LevelSearchResult result = SearchTriggerLevel(-50, -2, trigger.Io());
    EXPECT_EQ(result.Level, -16);
    const int stray = trigger.Events.indexOf(QStringLiteral("L-40"));
    // After the failed confirmation the search goes on with the next coarse level, -38, instead of
    // starting the fine pass.
    EXPECT_EQ(trigger.Events.mid(stray, 5), (QStringList { "L-40", "Q", "W", "Q", "L-38" }));
}

TEST(TriggerSensitivitySearch, NeverTriggeredAndStopped)
{
    FakeTrigger dead;
    // A window at 1000 lies outside the whole sweep. From -750 in 12 mV steps, 125 steps land
    // exactly on 750, the mirrored start, where the search gives up.
    dead.Low = 1000;
    dead.High = 1000;
    const LevelSearchResult none = SearchTriggerLevel(-750, -12, dead.Io());
    EXPECT_FALSE(none.Found);
    EXPECT_FALSE(none.Stopped);
    EXPECT_EQ(dead.Levels(), Range(-750, 750, 12));

    // A stop is noticed at the next pause: here the first fine level.
    FakeTrigger stopped;
    // The check at the first level sees one level and lets the search run. Coarse levels make no
    // check, so the next one comes at -30, when 19 levels are logged.
    stopped.StopAfterLevels = 2;
    const LevelSearchResult result = SearchTriggerLevel(-50, -2, stopped.Io());
    EXPECT_TRUE(result.Stopped);
    // A stop discards the coarse trigger already confirmed at -16.
    EXPECT_FALSE(result.Found);
    EXPECT_EQ(stopped.Levels().last(), QStringLiteral("-30"));
}

TEST(TriggerSensitivityLines, ColumnByColumn)
{
    struct Case {
        float Amplitude;
        float Frequency;
        TriggerSystem System;
        int Slope;
        int Found;
        int Low;
        int High;
        const char* Line;
    };
    // The divisions are ten times the volts, so 0.035 V prints as 0.35 div. Slope 0 prints + and
    // slope 1 prints -. Found counts the sides that triggered, and only 2 passes.
    const Case cases[] = {
        { 0.035f, 50, MainTrigger, 0, 2, -8, 12,
            " 0.35 div      50 MHz        MAIN             +      -8 mV -  12 mV       PASS" },
        { 0.035f, 50, DelayedTrigger, 1, 2, -8, 12,
            " 0.35 div      50 MHz        DELAYED          -      -8 mV -  12 mV       PASS" },
        // A high level of 100 mV or more takes the blank after it.
        { 0.75f, 100, AuxTrigger, 0, 2, -330, 330,
            " 7.50 div     100 MHz        MAIN/AUX         +    -330 mV -  330 mV      PASS" },
        { 0.1f, 1000, MainTrigger, 1, 1, -24, 28,
            " 1.00 div    1000 MHz        MAIN             -        NOT TRIG'D         FAIL" },
        { 0.15f, 500, DelayedTrigger, 0, 0, 0, 0,
            " 1.50 div     500 MHz        DELAYED          +        NOT TRIG'D         FAIL" },
    };
    for (const Case& c : cases) {
        // Starts at a value that is neither 0 nor -1, so a case in which the function left it
        // unwritten would fail.
        int16_t result = 7;
        const QString line
            = SensitivityLine(c.Amplitude, c.Frequency, c.System, c.Slope, c.Found, c.Low, c.High, result);
        EXPECT_EQ(line, QString::fromLatin1(c.Line));
        EXPECT_EQ(result, c.Found == 2 ? 0 : -1) << c.Line;
    }
}

// A spreadsheet reading the record alone learns what its number counts and
// between which levels the scope triggered; a line that did not trigger
// from both sides has no range.
TEST(TriggerSensitivityLines, TheRecordSaysWhatItCountsAndTheLevelsFound)
{
    struct Case {
        const char* Why;
        TriggerSystem System;
        int Found;
        int Low;
        int High;
        double LevelLow; // V; NaN: none
        double LevelHigh;
    };
    const double none = ResultRecord::NoValue;
    // Levels go in as millivolts and are recorded in volts, -8 becoming -0.008. The one-sided case
    // passes real levels, -24 and 28, to show that they are dropped and not recorded.
    const Case cases[] = {
        { "both sides found", MainTrigger, 2, -8, 12, -0.008, 0.012 },
        { "the AUX-fed system, wide levels", AuxTrigger, 2, -330, 330, -0.33, 0.33 },
        { "one side only: no range", DelayedTrigger, 1, -24, 28, none, none },
        { "nothing found", MainTrigger, 0, 0, 0, none, none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        int16_t result = 0;
        ResultRecord record;
        SensitivityLine(0.035f, 50, c.System, 0, c.Found, c.Low, c.High, result, &record);
        EXPECT_EQ(record.Unit, QStringLiteral("slopes"));
        EXPECT_EQ(record.Reading, c.Found);
        // NaN never compares equal, even to itself, so the empty range needs its own check.
        if (std::isnan(c.LevelLow)) {
            EXPECT_TRUE(std::isnan(record.TriggerLevelLow)) << record.TriggerLevelLow;
            EXPECT_TRUE(std::isnan(record.TriggerLevelHigh)) << record.TriggerLevelHigh;
        } else {
            EXPECT_DOUBLE_EQ(record.TriggerLevelLow, c.LevelLow);
            EXPECT_DOUBLE_EQ(record.TriggerLevelHigh, c.LevelHigh);
        }
    }
}

TEST(AmplitudeCursors, OnlyForAGeneratorSetByHand)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    SetAmplitudeCursors(b.Ctx, 0.035f);
    SetAmplitudeCursors(b.Ctx, 0.0f);
    // Both calls land in one list, so their order is checked too. The cursors sit at half the
    // amplitude on either side of zero, 0.035 V giving .0175 and -.0175, and an amplitude of zero
    // turns them off.
    EXPECT_EQ(b.Scope->Commands(),
        (QStringList { "CURS:FUNC HBA", "CURS:HBA:POSITION1 .0175;POSITION2 -.0175", "CURS:FUNC OFF" }));

    FakeScopeFixture onTheBus(QStringLiteral("754D"));
    // With a device number set, the same two calls must send nothing, not even the command that
    // turns the cursors off.
    onTheBus.Ctx.State.SGDevice = 5;
    SetAmplitudeCursors(onTheBus.Ctx, 0.035f);
    SetAmplitudeCursors(onTheBus.Ctx, 0.0f);
    EXPECT_TRUE(onTheBus.Scope->Commands().isEmpty());
}

} // namespace

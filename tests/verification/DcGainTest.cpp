/*
 * Checks the DC gain test in two layers. The first works through tolerances, row tables and
 * printed lines by number; the second runs DcGain against a fake scope that answers with the ideal
 * level for the scale and offset it was last given. The run tests then look at the prompts, the
 * scope commands and their timing, the display, and the way the test ends after a pass, a cancel
 * or invalid readings. Rows are used from index 1, and each is measured with both polarities.
 */
#include "FakeScope.h"
#include "ModelState.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "support/InstrumentFixture.h"
#include "verification/DcGain.h"

#include <gtest/gtest.h>

namespace {

TEST(DcGainLimits, WorkedTolerances)
{
    struct Case {
        const char* Model;
        int Channel;
        int Row;
        bool AuxRows;
        float Tolerance;
        double LimitCode;
    };
    // The first case adds up as follows. Offset part: 0.1 x 5 mV + 1.5 mV + 0.2 % of 1.025 V =
    // 4.05 mV. Gain part: 1 % of the 15 mV between 1.04 V and 1.025 V, plus 0.06 divisions of 5
    // mV, 0.15 + 0.30 = 0.45 mV. Together that is 4.5 mV.
    const Case cases[] = {
        { "540", 1, 1, false, 0.0045f, 206 },
        { "540", 2, 2, false, 0.075f, 206 },
        { "540", 4, 3, false, 0.55f, 206 },
        { "754D", 1, 3, false, 0.378725f, 206 },
        { "644A", 1, 2, false, 0.1945f, 206 }, // 0.6 divisions, 1.5 %, 0.35 % of the offset
        { "520A", 3, 1, true, 0.029f, 305 }, // AUX 1: offset term from the gain factor
        // AUX 2 at 10 V/div: |50 V + 50 V| x 1 % + 1 V, plus 30 V x 1 % and 0.6 V.
        { "520A", 4, 3, true, 2.9f, 305 },
    };
    for (const Case& c : cases) {
        // The state cannot be const, because the offset calculation stores its terms in it.
        ModelState state(QString::fromLatin1(c.Model));
        const GainRow row = GainRows(state.ScopeModel, c.AuxRows)[static_cast<size_t>(c.Row)];
        double code = 0;
        EXPECT_NEAR(GainTolerance(state, c.Channel, row, &code), c.Tolerance, 1e-6)
            << c.Model << " row " << c.Row;
        EXPECT_EQ(code, c.LimitCode) << c.Model;
    }
    EXPECT_FLOAT_EQ(DcVoltageTolerance(QStringLiteral("540")), 0.0153f);
    EXPECT_FLOAT_EQ(DcVoltageTolerance(QStringLiteral("640")), 0.0178f);
}

TEST(DcGainLimits, OffsetAccuracyLeavesItsTerms)
{
    struct Case {
        const char* Model;
        float Scale;
        float Offset;
        float Divisions;
        float Volts;
        float Fraction;
        float Result;
    };
    // The result is divisions x scale + volts + fraction x |offset - position x scale|. With
    // position -5 the last term works on the offset plus five divisions: for the 544A 0.1 x 0.2 +
    // 0.015 + 0.0035 x 11 = 0.0735 V. The volts term jumps to 0.15 V above a scale limit that
    // depends on the model, which is why 0.996, 1.0 and 1.01 V/div are tried.
    const Case cases[] = {
        { "540", 0.005f, 1.0f, 0.1f, 0.0015f, 0.002f, 0.00405f },
        { "540", 1.0f, 100.0f, 0.1f, 0.15f, 0.002f, 0.46f },
        { "544A", 0.2f, 10.0f, 0.1f, 0.015f, 0.0035f, 0.0735f },
        { "510A", 0.996f, 10.0f, 0.1f, 0.15f, 0.0035f, 0.0996f + 0.15f + 0.0035f * 14.98f }, // above 0.995
        { "754D", 1.0f, 10.0f, 0.1f, 0.015f, 0.0025f, 0.1f + 0.015f + 0.0025f * 15.0f }, // 1 V is not above 1
        { "654C", 1.01f, 10.0f, 0.6f, 0.15f, 0.0025f, 0.606f + 0.15f + 0.0025f * 15.05f },
    };
    for (const Case& c : cases) {
        ModelState state(QString::fromLatin1(c.Model));
        EXPECT_NEAR(OffsetAccuracy(state, -5.0f, c.Offset, c.Scale), c.Result, 1e-6)
            << c.Model << " " << c.Scale;
        // The three terms are left in the state as a side effect, so a later call with another
        // scale or model replaces them.
        EXPECT_FLOAT_EQ(state.OffsetDivisions, c.Divisions) << c.Model;
        EXPECT_FLOAT_EQ(state.OffsetVolts, c.Volts) << c.Model;
        EXPECT_FLOAT_EQ(state.OffsetFraction, c.Fraction) << c.Model;
    }
}

TEST(DcGainRows, ThirdRowAndAuxRowsByModel)
{
    struct Case {
        const char* Model;
        float Scale;
        float Offset;
        float Level;
    };
    // The level lies eight divisions above the offset, or just under that at 1.01 V/div. With the
    // trace at -5 divisions this puts the signal about three divisions above centre. The 754D
    // takes 1.01 V/div because at exactly 1 V/div its smaller offset term still applies.
    const Case cases[] = {
        { "540", 1.0f, 100.0f, 108.0f },
        { "524A", 1.0f, 100.0f, 108.0f },
        { "620A", 1.0f, 92.0f, 100.0f },
        { "644A", 1.0f, 92.0f, 100.0f },
        { "754D", 1.01f, 10.0f, 18.0f },
        { "654C", 1.01f, 10.0f, 18.0f },
        { "744", 1.0f, 10.0f, 18.0f },
        { "510A", 1.0f, 10.0f, 18.0f },
    };
    for (const Case& c : cases) {
        const auto rows = GainRows(QString::fromLatin1(c.Model), false);
        EXPECT_FLOAT_EQ(rows[1].Scale, 0.005f);
        EXPECT_FLOAT_EQ(rows[2].Level, 11.6f);
        EXPECT_FLOAT_EQ(rows[3].Scale, c.Scale) << c.Model;
        EXPECT_FLOAT_EQ(rows[3].Offset, c.Offset) << c.Model;
        EXPECT_FLOAT_EQ(rows[3].Level, c.Level) << c.Model;
    }
    // The AUX rows keep the eight divisions: 0.5 V + 8 x 0.1 V = 1.3 V, and at 10 V/div 50 V + 80
    // V = 130 V.
    const auto aux = GainRows(QStringLiteral("520A"), true);
    EXPECT_FLOAT_EQ(aux[1].Level, 1.3f);
    EXPECT_FLOAT_EQ(aux[2].Offset, 5.0f);
    EXPECT_FLOAT_EQ(aux[3].Scale, 10.0f);
    EXPECT_TRUE(UsesAuxGainRows(QStringLiteral("524A")));
    EXPECT_FALSE(UsesAuxGainRows(QStringLiteral("540")));
    // The suffix matters here too: 1.5 % for the 744 but 1 % for the 744A.
    EXPECT_FLOAT_EQ(GainFactor(QStringLiteral("744")), 0.015f);
    EXPECT_FLOAT_EQ(GainFactor(QStringLiteral("744A")), 0.01f);
}

TEST(DcGainLines, ColumnByColumn)
{
    struct Case {
        const char* Channel;
        GainRow Row;
        int Sign;
        float Tolerance;
        double Code;
        float Measured;
        const char* Line;
    };
    // The limits are level ± tolerance, 1.04 ± 0.0045 V in the first line. A sign of -1 turns
    // position, offset and level round and still prints the lower limit first. The CH 4 reading is
    // 0.3 V off with 0.3787 V allowed, so it passes but gets the > mark; the result stays 0. The
    // code passed in sets the digits shown, 1.03550 with 206 and 1.2710 with 305.
    const Case cases[] = {
        { "CH 1 ", { 0.005f, 1.0f, 1.04f }, 1, 0.0045f, 206, 1.041f,
            " CH 1  5.00 mV/d  -5 d  1.00 V   1.04 V  1.03550 -  1.04450 V  1.04100 V  PASS" },
        { "CH 1 ", { 0.005f, 1.0f, 1.04f }, -1, 0.0045f, 206, -1.05f,
            " CH 1  5.00 mV/d   5 d -1.00 V  -1.04 V -1.04450 - -1.03550 V -1.05000 V  FAIL" },
        { "CH 2 ", { 0.2f, 10.0f, 11.6f }, 1, 0.075f, 206, 11.61f,
            " CH 2   200 mV/d  -5 d  10.0 V   11.6 V  11.5250 -  11.6750 V  11.6100 V  PASS" },
        { "CH 3 ", { 1.0f, 100.0f, 108.0f }, 1, 0.55f, 206, 108.1f,
            " CH 3  1.00 V /d  -5 d   100 V    108 V  107.450 -  108.550 V  108.100 V  PASS" },
        { "CH 4 ", { 1.01f, 10.0f, 18.0f }, 1, 0.378725f, 206, 18.3f,
            " CH 4  1.01 V /d  -5 d  10.0 V   18.0 V  17.6213 -  18.3787 V  18.3000 V >PASS" },
        { "AUX 1", { 0.1f, 0.5f, 1.3f }, 1, 0.029f, 305, 1.3f,
            " AUX 1  100 mV/d  -5 d   500 mV  1.30 V   1.2710 -   1.3290 V   1.3000 V  PASS" },
    };
    for (const Case& c : cases) {
        int16_t result = 7;
        const QString line = GainLine(
            QString::fromLatin1(c.Channel), c.Row, c.Sign, c.Tolerance, c.Code, c.Measured, result);
        EXPECT_EQ(line, QString::fromLatin1(c.Line));
        EXPECT_EQ(result, QString::fromLatin1(c.Line).endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }

    // The DC voltage line always refers to 500 mV: 500 ± 15.3 gives 484.7 to 515.3 mV, and with
    // 17.8 mV the lower limit of 482.2 mV puts 480 mV outside.
    int16_t result = 7;
    EXPECT_EQ(DcVoltageLine(QStringLiteral("CH 1 "), 0.0153f, 0.5012f, result),
        QStringLiteral(" CH 1   100 mV/d -2.5 d  0.0 V  500.0 mV   484.7 -   515.3 mV   501.2 mV  PASS"));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DcVoltageLine(QStringLiteral("AUX 2"), 0.0178f, 0.48f, result),
        QStringLiteral(" AUX 2  100 mV/d -2.5 d  0.0 V  500.0 mV   482.2 -   517.8 mV   480.0 mV  FAIL"));
    EXPECT_EQ(result, -1);
}

// Levels a fake scope reads back: the row's level for the scale and offset
// the test set, with the offset's sign.
QString NominalLevel(const FakeScope& scope)
{
    const QString scale = scope.Scale.count(scope.Channel) ? scope.Scale.at(scope.Channel) : QString();
    const QString offset = scope.Offset.count(scope.Channel) ? scope.Offset.at(scope.Channel) : QString();
    const double o = offset.toDouble();
    const double magnitude = std::abs(o);
    double level = 0.001; // the DC voltage measurement's zero
    // Scales are mostly matched as the exact text the test sends, so ".005" sent as "0.005" would
    // fall through to the zero level. The 1.01 V/div rows share a branch with 1 V/div, which is
    // why that one compares numbers. Offsets are matched by size, and the sign is put back at the
    // end.
    if (scale == QLatin1String(".005") && magnitude == 1)
        level = 1.04;
    else if (scale == QLatin1String(".2") && magnitude == 10)
        level = 11.6;
    else if (scale.toDouble() >= 1 && magnitude == 10)
        level = 18;
    else if (scale == QLatin1String("1") && magnitude == 100)
        level = 108;
    else if (scale == QLatin1String(".1") && magnitude == 0.5)
        level = 1.3;
    else if (scale == QLatin1String("1") && magnitude == 5)
        level = 13;
    else if (scale == QLatin1String("10") && magnitude == 50)
        level = 130;
    return QString::number(o < 0 ? -level : level);
}

TEST(DcGainRun, ManualRunOnAScopeWithAuxInputs)
{
    FakeScopeFixture b(QStringLiteral("520A"));
    b.Scope->Reading = NominalLevel;
    b.Scope->CursorDelta = QStringLiteral("0.501");
    DcGain(b.Ctx);

    const QString title = QStringLiteral("DC Gain and Voltage Measurement");
    EXPECT_EQ(b.MessagesTitled(title),
        (QStringList { "Connect the Calibrator to CH 1.", "Move the signal to CH 2.",
            "Move the signal to AUX 1.", "Move the signal to AUX 2." }));
    // Every level is asked for by hand, and the aux rows reach 130 V.
    const QStringList levels = b.MessagesTitled(QStringLiteral("Set the Calibrator"));
    // 500 mV is asked for once on each of the four inputs. 108 V belongs to the two channels and
    // -130 V to the two AUX inputs, once each.
    EXPECT_EQ(levels.count(QStringLiteral("500 mV, DC")), 4);
    EXPECT_EQ(levels.count(QStringLiteral("108 V, DC")), 2);
    EXPECT_EQ(levels.count(QStringLiteral("-130 V, DC")), 2);

    const QStringList commands = b.Scope->Commands();
    EXPECT_EQ(commands.mid(0, 9),
        (QStringList { "DIS:GRA FRA", "HOR:MAI:SCA 1E-4", "CH1:BAN TWE", "TRIG:MAI:EDGE:COUP HFR",
            "TRIG:MAI SETL", "MEASU:MEAS1:TYP MEAN;STATE ON", "MEASU:METH MINM", "CLEARM", "*OPC?" }));
    // The cursor takes the zero reading unchanged.
    const int cursor = commands.indexOf(QStringLiteral("CH1:SCA .1;POS -2.5"));
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(commands.mid(cursor + 1, 3),
        (QStringList {
            "CURS:FUNC HBA", "CURS:HBA:POSITION1 0.35;POSITION2 .25;SEL CURSOR1", "ACQ:MODE AVE" }));
    // The position is the fake scope's reading of 0.001 with nothing else applied, so rounding or
    // a change of units would show here. The delta of 0.501 V set above returns as 501.0 mV in the
    // DC voltage line.
    EXPECT_TRUE(commands.contains(QStringLiteral("CURS:HBA:POSITION2 0.001")));
    EXPECT_TRUE(commands.contains(QStringLiteral("CH3:POS  5")));
    EXPECT_TRUE(commands.contains(QStringLiteral("CH3:OFFS -50")));
    EXPECT_EQ(commands.count(QStringLiteral("CH2:BAN FUL")), 1);
    EXPECT_EQ(commands.last(), QStringLiteral("SEL:CH4 OFF"));

    // 7 lines a channel: the DC voltage line, then 6 gain lines.
    const QStringList display = b.Display();
    // Three lines come before the first result. CH 1 and CH 2 then fill indices 3 to 16 and AUX 1
    // starts at 19, so index 20 is its first gain line.
    ASSERT_EQ(display.size(), 3 + 4 * 7 + 3);
    EXPECT_EQ(display[0], QStringLiteral("DC Gain and Voltage Measurement - Test ACQ / 2 of 4"));
    EXPECT_EQ(display[1],
        QStringLiteral("  CH   VERT SCALE  POS  OFFSET   DC VOLT       LIMITS          MEAS'D  PASS/FAIL"));
    EXPECT_EQ(display[3],
        QStringLiteral(" CH 1   100 mV/d -2.5 d  0.0 V  500.0 mV   484.7 -   515.3 mV   501.0 mV  PASS"));
    EXPECT_EQ(display[18], QString());
    EXPECT_EQ(display[20],
        QStringLiteral(" AUX 1  100 mV/d  -5 d   500 mV  1.30 V   1.2710 -   1.3290 V   1.3000 V  PASS"));

    // The pair holds the test number and the result, 0 for a pass and -1 for a failure. TestResult
    // uses another scale, where a pass is 1.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 2, 0 } }));
    EXPECT_EQ(b.Ctx.State.TestResult[2], 1);
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("DC Gain and Voltage Measurement / End of Test")),
        QStringList { "Test Passed.              \n\nDisconnect all input signals." });
}

TEST(DcGainRun, CancelAtTheFirstConnectionEndsAtOnce)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    b.T.Op.AnswerWhen(QStringLiteral("Connect the Calibrator to CH 1."), ButtonCancel);
    DcGain(b.Ctx);
    // A cancel before anything was measured ends with the negative test number, and nothing has
    // been printed or set on the channel.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -2, 1 } }));
    EXPECT_TRUE(b.Protocol->DisplayText().isEmpty());
    EXPECT_FALSE(b.Scope->Commands().contains(QStringLiteral("CH1:SCA .005")));
}

TEST(DcGainRun, CancelAtALevelStopsAfterResettingTheCalibrator)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    b.Scope->Reading = NominalLevel;
    int firstLevels = 0;
    // The text has to match exactly, so the request for the negative level is not counted and the
    // second hit is the first gain level of CH 2.
    b.T.Op.Fallback = [&](const ScriptedOperator::Call& call) {
        // The second time 1.04 V is asked for is on CH2.
        if (call.Text == QLatin1String("1.04 V, DC") && ++firstLevels == 2)
            return static_cast<int>(ButtonCancel);
        return ScriptedOperator::AffirmativeButton(call.Style);
    };
    DcGain(b.Ctx);

    // Even after a cancel the operator is asked to bring the calibrator back to 0 V, so no level
    // is left on the input. The row after the cancelled one is never set up.
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Set the Calibrator")).last(), QStringLiteral("0 V, DC"));
    EXPECT_FALSE(b.Scope->Commands().contains(QStringLiteral("SEL:CH2 OFF")));
    EXPECT_FALSE(b.Scope->Commands().contains(QStringLiteral("CH2:SCA .2")));
    // The lines printed stay; CH1 passed, so the flag is 0.
    const QStringList display = b.Display();
    EXPECT_EQ(display.mid(3, 6).filter(QStringLiteral(" CH 1 ")).size(), 6);
    EXPECT_EQ(display.last(), QStringLiteral("TEST SEQUENCE TERMINATED BY OPERATOR."));
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 2, 0 } }));
    EXPECT_EQ(b.Ctx.State.TestResult[2], 0);
}

TEST(DcGainRun, SettlingWithACalibratorOnTheBus)
{
    // A calibrator on the bus needs no prompts; the test waits 1 s more
    // after it settled, 2 s for levels above 90 V.
    BenchLog log;
    FakeScopeFixture b(QStringLiteral("540"));
    auto calibrator = std::make_shared<RecordingInstrument>(QStringLiteral("CAL"), log);
    b.Bus.Attach(7, calibrator);
    // The handle comes from opening the same address the instrument was attached to. A calibrator
    // handle in the state makes the test program the levels itself instead of prompting.
    b.Ctx.State.CalibratorDevice = static_cast<int16_t>(b.Bus.ibdev(0, 7, 0, Gpib::T3s, 1, 0));
    b.Scope->Reading = NominalLevel;
    DcGain(b.Ctx);
    EXPECT_TRUE(b.MessagesTitled(QStringLiteral("Set the Calibrator")).isEmpty());

    struct Case {
        const char* Setting;
        double Wait;
    };
    const Case cases[] = { { "1.04V+,N", 2.0 }, { "-11.6V,N", 2.0 }, { "108V+,N", 3.0 }, { "-108V,N", 3.0 },
        { ".5V+,N", 1.0 } };
    for (const Case& c : cases) {
        const double set = log.TimeOf(QStringLiteral("CAL: ") + QLatin1String(c.Setting));
        ASSERT_GE(set, 0) << c.Setting << "\n" << log.Lines().join(QLatin1Char('\n')).toStdString();
        // Stays negative when no acquisition follows the setting, and the lower bound below then
        // fails.
        double acquire = -1;
        // Takes the first averaging command strictly after the level was set; the same command is
        // sent many times during a run, and earlier ones belong to other levels.
        for (const auto& command : b.Scope->Log) {
            if (command.Time > set && command.Text == QLatin1String("ACQ:MODE AVE")) {
                acquire = command.Time;
                break;
            }
        }
        EXPECT_GE(acquire - set, c.Wait) << c.Setting;
        // The upper bound catches a wait that is too long, such as the 3 s of the high levels
        // applied to a low one.
        EXPECT_LT(acquire - set, c.Wait + 0.5) << c.Setting;
    }
    EXPECT_EQ(b.Ctx.State.TestResult[2], 1);
}

TEST(DcGainRun, AnAnswerTooLargeIsNotValid)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    b.Scope->Reading = [](const FakeScope&) { return QStringLiteral("9.91E37"); };
    DcGain(b.Ctx);
    const QStringList lines = b.Display().filter(QStringLiteral("/d"));
    // Four channels with three rows in two polarities give 24 lines, which also shows that an
    // invalid reading fails its own line without ending the run.
    ASSERT_EQ(lines.size(), 24);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QLatin1String(" NOT VALID FAIL"))) << line.toStdString();
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 2, -1 } }));
}

} // namespace

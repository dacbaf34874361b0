/*
 * Checks the arithmetic, limits and exact printed text of the timing tests, then runs some of them
 * on a fake scope to see how they refuse or stop. The line tests pass a model name and a reading
 * to the formatting functions and compare the whole line and the verdict, so a shifted column
 * fails too. The run tests first store the operator's Cancel answers, then call the test and look
 * at the messages, the recorded ends and the commands the scope received.
 */
#include "FakeScope.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "verification/DelayChannels.h"
#include "verification/DeltaTime.h"
#include "verification/SampleRate.h"
#include "verification/TriggerTime.h"

#include <gtest/gtest.h>

namespace {

// The limit follows from the model name and the labels from the scope class, so both are taken
// from one ModelState. Verdict 0 stands for a pass, marginal or not, and -1 for a failure; only
// the text tells a marginal pass from a plain one.
TEST(DelayChannelsLines, LimitsLabelsAndVerdicts)
{
    struct Case {
        const char* Model;
        int Line;
        float Value;
        int16_t Result;
        const char* Text;
    };
    const Case cases[] = {
        { "754D", 2, 20e-12f, 0,
            " CH 1 - CH 2            \u00B150 ps                   20 ps                    PASS" },
        // Beyond 70 % of 50 ps: a marginal pass.
        { "754D", 3, 40e-12f, 0,
            " CH 1 - CH 3            \u00B150 ps                   40 ps                   >PASS" },
        { "754D", 4, -60e-12f, -1,
            " CH 1 - CH 4            \u00B150 ps                  -60 ps                    FAIL" },
        { "744", 5, 5e-12f, 0,
            " CH 2 - CH 3            \u00B1100 ps                   5 ps (Calculated)       PASS" },
        { "544A", 7, 19e-12f, 0,
            " CH 3 - CH 4            \u00B1250 ps                  19 ps (Calculated)       PASS" },
        // Inputs 3 and 4 are AUX inputs: only the labels say so.
        { "520A", 3, 10e-12f, 0,
            " CH 1 - AUX 1           \u00B1250 ps                  10 ps                    PASS" },
        { "520A", 6, 10e-12f, 0,
            " CH 2 - AUX 2           \u00B1250 ps                  10 ps (Calculated)       PASS" },
        { "520A", 7, 10e-12f, 0,
            " AUX 1 - AUX 2          \u00B1250 ps                  10 ps (Calculated)       PASS" },
    };
    for (const Case& c : cases) {
        const ModelState state(QString::fromLatin1(c.Model));
        // 7 is neither verdict, so the check below fails if DelayLine leaves the result untouched.
        int16_t result = 7;
        const QString line
            = DelayLine(state.ScopeClass, c.Line, DelayLimit(state.ScopeModel), c.Value, result);
        // The expected text holds a plus-minus sign and has to be decoded as UTF-8; Latin-1 is
        // enough for the model names.
        EXPECT_EQ(line, QString::fromUtf8(c.Text)) << c.Model << " line " << c.Line;
        EXPECT_EQ(line.left(24).size(), 24);
        EXPECT_EQ(result, c.Result) << c.Model << " line " << c.Line;
    }
}

// CorrectedDelay takes the sum of the ten readings, not their mean: 300 ps becomes 30 ps before
// the skew entry is taken off.
TEST(DelayChannelsLines, SkewCorrectionAndCalculatedDifferences)
{
    // Ten readings of 30 ps less a 10 ps skew entry.
    EXPECT_FLOAT_EQ(CorrectedDelay(10 * 30e-12f, 10e-12f), 20e-12f);
    const std::array<float, 5> delays { 0.0f, 10e-12f, -4e-12f, 15e-12f, 0.0f };
    EXPECT_FLOAT_EQ(DelayLineValue(delays, 2), 10e-12f);
    EXPECT_FLOAT_EQ(DelayLineValue(delays, 4), 15e-12f);
    EXPECT_FLOAT_EQ(DelayLineValue(delays, 5), -14e-12f);
    EXPECT_FLOAT_EQ(DelayLineValue(delays, 6), 5e-12f);
    EXPECT_FLOAT_EQ(DelayLineValue(delays, 7), 19e-12f);
    EXPECT_FLOAT_EQ(DelayLimit(QStringLiteral("640A")), 250e-12f);
    EXPECT_FLOAT_EQ(DelayLimit(QStringLiteral("684C")), 1e-10f);
    // The suffix matters: a 520B is held to 50 ps, while the 520A lines above print 250 ps.
    EXPECT_FLOAT_EQ(DelayLimit(QStringLiteral("520B")), 50e-12f);
    EXPECT_TRUE(MeasuresOneDelay(QStringLiteral("524A")));
    EXPECT_FALSE(MeasuresOneDelay(QStringLiteral("544A")));
}

// A refusal takes three things together: v1.xx firmware, a run by hand and a model such as the 620
// or 540. The 620A with the same firmware is let through.
TEST(DelayChannelsRun, WhichRunsAreAutomaticAndWhichAreRefused)
{
    struct Case {
        const char* Model;
        const char* Firmware;
        int AutoMode;
        bool Automatic;
        bool Refused;
    };
    // Modes -1 and 1 run automatically, while 0, 2 and 3 go by hand. The two 620 rows differ only
    // in the mode, and that alone turns the refusal off.
    const Case cases[] = {
        { "620", "1.4", 0, false, true },
        { "620", "1.4", -1, true, false }, // refused only by hand
        { "620A", "1.4", 0, false, false },
        { "540", "1.9", 3, false, true },
        { "754D", "4.2e", 2, false, false }, // skew data missing: by hand
        { "754D", "4.2e", 1, true, false },
    };
    for (const Case& c : cases) {
        FakeScopeFixture b(QString::fromLatin1(c.Model));
        // A calibration generator that only listens.
        b.Bus.Attach(6, std::make_shared<FakeScope>());
        // The address given to ibdev has to be the 6 that was attached above, or the handle would
        // not reach the listening generator.
        b.Ctx.State.CGDevice = static_cast<int16_t>(b.Bus.ibdev(0, 6, 0, Gpib::T3s, 1, 0));
        b.Ctx.State.ScopeFirmware = QString::fromLatin1(c.Firmware);
        b.Ctx.State.AutoMode = static_cast<int16_t>(c.AutoMode);
        EXPECT_EQ(RunsDelayAutomatically(c.AutoMode), c.Automatic) << c.Model << " " << c.AutoMode;
        // The answers must be in place before DelayChannels runs, because it asks while it is
        // running. Both questions get Cancel, so whichever one the run reaches ends it.
        b.T.Op.AnswerWhen(QStringLiteral("Dual Input Coupler"), ButtonCancel);
        b.T.Op.AnswerWhen(QStringLiteral("Can't detect any signal"), ButtonCancel);
        DelayChannels(b.Ctx);
        const bool refused = !b.MessagesTitled(QStringLiteral("Firmware")).isEmpty();
        EXPECT_EQ(refused, c.Refused) << c.Model << " " << c.AutoMode;
        if (c.Refused) {
            EXPECT_EQ(b.MessagesTitled(QStringLiteral("Firmware")),
                QStringList { QStringLiteral("This test does not support firmware v1.xx for TDS ")
                    + QString::fromLatin1(c.Model) + QStringLiteral(".") });
            EXPECT_EQ(b.Display(),
                QStringList { QStringLiteral("Delay Between Channels test does not support TDS ")
                    + QString::fromLatin1(c.Model) + QStringLiteral(" with F/W less than v2.xx.") });
            // A refused run neither records an end nor sends the scope a single command, so the
            // refusal has to come before any setup.
            EXPECT_TRUE(b.Protocol->Ends.empty());
            EXPECT_TRUE(b.Scope->Commands().isEmpty());
        } else {
            // Cancel at the first question ends the test with nothing measured.
            EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -4, 1 } }));
            // The setup command shows which path was really taken: the automatic run sets up CH1,
            // the manual one starts from the display graticule.
            const QString first = c.Automatic ? QStringLiteral("CH1:SCA 0.2;OFFS -0.35;IMP FIF")
                                              : QStringLiteral("DIS:GRA CROSSH");
            EXPECT_TRUE(b.Scope->Commands().contains(first)) << c.Model << " " << c.AutoMode;
        }
    }
}

// Each model is checked on all five settings because none of them can be derived from another. The
// 520D and the 744 share both scales and the limit, for example, but expect different delays.
TEST(SampleRateSettings, ByModel)
{
    struct Case {
        const char* Model;
        float Limit;
        bool LongRecord;
        float MainScale;
        float DelayedScale;
        double Delay;
    };
    // A delay of 0.010000016 s is 10 ms plus 16 ns. Floats near 0.01 are about 0.9 ns apart, which
    // is coarse beside 16 ns, so this column is a double and is compared as one.
    const Case cases[] = {
        { "754D", 2.5e-5f, false, 2e-6f, 1e-7f, 0.010000016 },
        { "644A", 1e-4f, true, 1e-3f, 2.5e-7f, 0.01 },
        { "684C", 1e-4f, false, 2e-6f, 5e-7f, 0.010000016 },
        { "544A", 2.5e-5f, true, 1e-3f, 1e-7f, 0.01 },
        { "520D", 2.5e-5f, false, 1e-3f, 1e-7f, 0.010000016 },
        { "744", 2.5e-5f, false, 1e-3f, 1e-7f, 0.01 },
    };
    for (const Case& c : cases) {
        const SampleRateSettings s = SampleRateSettingsFor(QString::fromLatin1(c.Model));
        EXPECT_FLOAT_EQ(s.Limit, c.Limit) << c.Model;
        EXPECT_EQ(s.LongRecord, c.LongRecord) << c.Model;
        EXPECT_FLOAT_EQ(s.MainScale, c.MainScale) << c.Model;
        EXPECT_FLOAT_EQ(s.DelayedScale, c.DelayedScale) << c.Model;
        EXPECT_DOUBLE_EQ(s.ExpectedDelay, c.Delay) << c.Model;
    }
    // Both the model and the firmware decide: the 520A passes with the firmware that rules out the
    // 520, and the 540 passes with 2.1.
    EXPECT_TRUE(RefusesSampleRate(QStringLiteral("520"), QStringLiteral("1.4")));
    EXPECT_FALSE(RefusesSampleRate(QStringLiteral("520A"), QStringLiteral("1.4")));
    EXPECT_FALSE(RefusesSampleRate(QStringLiteral("540"), QStringLiteral("2.1")));
}

TEST(SampleRateLines, PpmArithmeticAndVerdicts)
{
    SampleRateSettings s = SampleRateSettingsFor(QStringLiteral("544A"));
    struct Case {
        float FineX;
        int16_t Result;
        const char* Text;
    };
    // FineX counts divisions of the delayed scale. 0.5 division of 100 ns is 50 ns, and 50 ns in
    // 10 ms is 5 ppm. 2.0 gives 20 ppm, inside 25 ppm but close enough for a marginal pass, and
    // 3.0 gives 30 ppm and fails. 4.52 would be 45.2 ppm, which is printed as not measurable and
    // still counts as a failure.
    const Case cases[] = {
        { 0.5f, 0, " 1 ms/div      100 ns/div     10.000000 ms   \u00B125.0 ppm     5.00 ppm       PASS" },
        { 2.0f, 0, " 1 ms/div      100 ns/div     10.000000 ms   \u00B125.0 ppm     20.0 ppm      >PASS" },
        { 3.0f, -1, " 1 ms/div      100 ns/div     10.000000 ms   \u00B125.0 ppm     30.0 ppm       FAIL" },
        { 4.52f, -1, " 1 ms/div      100 ns/div     10.000000 ms   \u00B125.0 ppm  NOT MEASURABLE    FAIL" },
    };
    for (const Case& c : cases) {
        int16_t result = 7;
        const QString line
            = SampleRateLine(s, TimebaseError(c.FineX, s.DelayedScale, s.ExpectedDelay), result);
        EXPECT_EQ(line, QString::fromUtf8(c.Text)) << c.FineX;
        EXPECT_EQ(result, c.Result) << c.FineX;
    }
    EXPECT_FLOAT_EQ(TimebaseError(0.5f, 1e-7f, 0.01), 5e-6f);
    // The delay is given in seconds and printed in milliseconds with six decimals, so the last
    // digit is worth 1 ns. That digit is what separates these three delays.
    EXPECT_EQ(DelayText(0.010000016), QStringLiteral(" 10.000016"));
    EXPECT_EQ(DelayText(EarlyUnit744Delay), QStringLiteral(" 10.000015"));
    EXPECT_EQ(DelayText(0.01), QStringLiteral(" 10.000000"));
}

TEST(DeltaTimeLines, VerdictsOfThe544AAnd640A)
{
    struct Case {
        const char* Model;
        float Measured;
        int16_t Result;
        const char* Text;
    };
    // The window is 20 ns plus and minus the tolerance: 240.5 ps gives 19.7595 to 20.2405 ns, and
    // 242 ps gives 19.7580 to 20.2420 ns. 20.241 ns therefore passes on the 640A but would be
    // outside the limits of the 544A. 19.76 ns lies only 0.5 ps inside the lower limit and is
    // marked as marginal.
    const Case cases[] = {
        { "544A", 19.76e-9f, 0,
            " 2 ns/div          20 ns       19.7595 - 20.2405 ns       19.760 ns      >PASS" },
        { "544A", 20.1e-9f, 0,
            " 2 ns/div          20 ns       19.7595 - 20.2405 ns       20.100 ns       PASS" },
        { "544A", 20.25e-9f, -1,
            " 2 ns/div          20 ns       19.7595 - 20.2405 ns       20.250 ns       FAIL" },
        { "640A", 20.241e-9f, 0,
            " 2 ns/div          20 ns       19.7580 - 20.2420 ns       20.241 ns      >PASS" },
        { "640A", 20.243e-9f, -1,
            " 2 ns/div          20 ns       19.7580 - 20.2420 ns       20.243 ns       FAIL" },
    };
    for (const Case& c : cases) {
        int16_t result = 7;
        const float tolerance = DeltaTimeTolerance(DeltaTimePpm(QString::fromLatin1(c.Model)));
        EXPECT_EQ(DeltaTimeLine(tolerance, c.Measured, result), QString::fromUtf8(c.Text)) << c.Model;
        EXPECT_EQ(result, c.Result) << c.Model << " " << c.Measured;
    }
    // The tolerance is 240 ps plus the time base share of 20 ns: 25 ppm adds 0.5 ps and 100 ppm
    // adds 2 ps.
    EXPECT_FLOAT_EQ(DeltaTimeTolerance(2.5e-5f), 240.5e-12f);
    EXPECT_FLOAT_EQ(DeltaTimeTolerance(1e-4f), 242e-12f);
    // A rate of zero belongs to a model without Delta Time, so it must not be read as a perfect
    // time base.
    EXPECT_EQ(DeltaTimePpm(QStringLiteral("754D")), 0.0f);
}

TEST(TriggerTimeLines, WindowsStepsAndLines)
{
    const TriggerTimePass fast = TriggerTimePassFor(QStringLiteral("754D"), 0);
    // Half a period at 100 MHz is 5 ns, and with the 1.5 ns tolerance this gives the 3.50 - 6.50
    // nS window printed below.
    EXPECT_FLOAT_EQ(HalfPeriod(fast), 5e-9f);
    EXPECT_FLOAT_EQ(TriggerTimeTolerance(fast), 1.5e-9f);
    // The second argument picks the pass. The fine step is a fifth of the coarse one at 100 MHz
    // and a twentieth at 250 kHz, and it keeps the sign, so a downward search stays downward.
    EXPECT_FLOAT_EQ(FineStep(1e-9f, 0), 0.2e-9f);
    EXPECT_FLOAT_EQ(FineStep(-0.4e-6f, 1), -0.02e-6f);
    // Half a period at 250 kHz is 2 us, of which 25 ppm is 0.05 ns and 100 ppm is 0.2 ns. These
    // are the parts above 100 ns, and they make the two models differ.
    EXPECT_FLOAT_EQ(TriggerTimeTolerance(TriggerTimePassFor(QStringLiteral("544A"), 1)), 100.05e-9f);
    EXPECT_FLOAT_EQ(TriggerTimeTolerance(TriggerTimePassFor(QStringLiteral("754D"), 1)), 100.2e-9f);

    int16_t result = 7;
    EXPECT_EQ(TriggerTimeLine(fast, 0, 5.2e-9f, result),
        QString::fromUtf8(" 100 MHz      2.00 nS                     3.50 - 6.50 nS   5.20 nS        PASS"));
    EXPECT_EQ(result, 0);
    // Index 1 is the upper limit and moves the set time to the second column. 6.2 ns is 1.2 ns
    // from the centre, 80 % of the tolerance, so the pass is marginal.
    EXPECT_EQ(TriggerTimeLine(fast, 1, 6.2e-9f, result),
        QString::fromUtf8(" 100 MHz                     10.0 nS      3.50 - 6.50 nS   6.20 nS       >PASS"));
    EXPECT_EQ(TriggerTimeLine(TriggerTimePassFor(QStringLiteral("544A"), 1), 0, 2.2e-6f, result),
        QString::fromUtf8(
            " 250 kHz       500 nS                     1.90 - 2.10 \u00B5S   2.20 \u00B5S        FAIL"));
    EXPECT_EQ(result, -1);

    // The first argument picks the direction and the limit named in the text. The closing quote is
    // part of the message and has to stay in the expected string.
    EXPECT_EQ(SearchMessage(0, 2e-9f), QStringLiteral(" Increasing \n Lower Limit\n\n    2.00 ns\""));
    // The scope shows the micro sign as its own character 22.
    EXPECT_EQ(SearchMessage(1, 1.5e-6f),
        QStringLiteral(" Decreasing\n Upper Limit\n\n    1.50 ") + QChar(22) + QStringLiteral("s\""));
}

// A stop while the time markers are connected or their rate corrected ends
// the time base test with nothing measured and nothing printed; only a stop
// before anything was connected asks for no reminder to disconnect.
TEST(TimeMarks, StopBeforeTheMeasurementEndsWithNothingMeasured)
{
    struct Case {
        const char* Name;
        void (*Run)(Context&);
        int Number;
        const char* Question; // the one the operator answers Cancel
        bool Reminder;
        const char* Measurement; // the first command of the measurement, never sent
    };
    // Each test is stopped at two points: when it asks for the markers, and later when it asks to
    // correct their rate. By then the generator is connected, so only the second stop expects the
    // reminder.
    const Case cases[] = {
        { "sample rate, markers", SampleRate, 5, "Connect a Time Mark Generator", false,
            "MEASU:IMM:TYP HIGH" },
        { "sample rate, rate", SampleRate, 5, "Try again", true, "MEASU:IMM:TYP HIGH" },
        { "delta time, markers", DeltaTime, 6, "Connect a Time Mark Generator", false,
            "MEASU:MEAS1:TYP PERI" },
        { "delta time, rate", DeltaTime, 6, "Try again", true, "MEASU:MEAS1:TYP PERI" },
    };
    for (const Case& c : cases) {
        FakeScopeFixture b(QStringLiteral("544A"));
        // The markers measure far off their rate: the operator is asked to correct it.
        b.Scope->Answer = [](const QString& query) {
            // Every other query gets "0". All the returns have to be of the same type, since the
            // lambda's return type is deduced from them.
            if (query == QLatin1String("SEL?"))
                return QStringLiteral("CH1");
            if (query == QLatin1String("MEASU:IMM:VAL?"))
                return QStringLiteral("1.0E3");
            return QStringLiteral("0");
        };
        b.T.Op.AnswerWhen(QString::fromLatin1(c.Question), ButtonCancel);
        c.Run(b.Ctx);
        // The sign of the recorded number carries the reminder: 5 ends the sample rate test with
        // it and -5 without it.
        const int number = c.Reminder ? c.Number : -c.Number;
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { number, 1 } })) << c.Name;
        EXPECT_FALSE(b.Ctx.State.HeaderPrinted) << c.Name;
        EXPECT_FALSE(b.Scope->Commands().contains(QString::fromLatin1(c.Measurement))) << c.Name;
    }
}

} // namespace

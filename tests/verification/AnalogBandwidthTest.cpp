/*
 * Pins down the pure calculations behind the analog bandwidth test, with no bench involved: a
 * model gives a table of limits, a vertical scale picks an index into that table and a signal
 * amplitude, and reference, reading and required frequency become one printed line with a result
 * of 0 or -1. The later cases cover what happens when a number is missing: a zero reference, a
 * reading with a bad state, or a board answer that is no board number. Lines are compared as whole
 * strings, so a changed column width fails here as surely as a changed limit.
 */
#include "ModelState.h"

#include "core/Limits.h"
#include "support/QStringPrinter.h"
#include "verification/AnalogBandwidth.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Index 1 is 1 mV/div, 2 is 2 mV/div, 3 is 5 mV/div and 4 covers everything from 10 mV/div up, as
// the scale test below shows. The time base does not follow from the bandwidth alone: the 754D
// needs 500 MHz at both index 2 and index 4, but at 1 ns/div for the first and 2 ns/div for the
// second.
TEST(AnalogBandwidthTable, RequiredBandwidthAndTimeBaseByModel)
{
    struct Case {
        const char* Model;
        int Index;
        float MHz;
        const char* TimeBase;
    };
    const Case cases[] = {
        { "620", 1, 200, "5E-9" }, { "644A", 3, 500, "2E-9" }, { "620B", 1, 250, "5E-9" },
        { "654C", 3, 450, "2E-9" }, // slower at 5 mV/div than the other 6xx
        { "510A", 2, 350, "2E-9" }, { "544A", 1, 250, "5E-9" },
        { "754D", 1, 450, "1E-9" }, // 1 and 2 mV/div at 1 ns/div
        { "754D", 2, 500, "1E-9" }, { "754D", 4, 500, "2E-9" }, { "520D", 3, 500, "2E-9" },
        { "784D", 1, 500, "1E-9" }, { "784D", 2, 600, "0.5E-9" }, { "580D", 3, 750, "0.5E-9" },
        { "680B", 4, 1000, "0.5E-9" }, // the 1 GHz models
    };
    for (const Case& c : cases) {
        const BandwidthLimits limits = BandwidthTable(QString::fromLatin1(c.Model));
        EXPECT_FLOAT_EQ(limits.MHz[static_cast<size_t>(c.Index)], c.MHz) << c.Model << " index " << c.Index;
        // The time base is compared as text, so 5E-10 in place of 0.5E-9 would fail although the
        // value is equal.
        EXPECT_EQ(limits.TimeBase[static_cast<size_t>(c.Index)], QString::fromLatin1(c.TimeBase))
            << c.Model << " index " << c.Index;
    }
    // Every catalogue model is in one of the lists, and only the 1 GHz ones
    // ask for more than 500 MHz at 2 mV/div.
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        const QString model = QString::fromLatin1(info.Model);
        EXPECT_EQ(BandwidthTable(model).MHz[2] > 500.0f, IsOneGigahertzModel(model)) << info.Model;
        EXPECT_GE(BandwidthTable(model).MHz[1], 200.0f) << info.Model;
    }
    // The suffix decides: the 540A has the correction and the 540B does not, so matching on the
    // number alone would be wrong.
    EXPECT_TRUE(HasAcquisitionBoardCorrection(QStringLiteral("544A")));
    EXPECT_TRUE(HasAcquisitionBoardCorrection(QStringLiteral("540A")));
    EXPECT_FALSE(HasAcquisitionBoardCorrection(QStringLiteral("540B")));
}

TEST(AnalogBandwidthScales, FullAndReducedInputs)
{
    const QList<float> full { 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f };
    EXPECT_EQ(BandwidthScales(false), full);
    EXPECT_EQ(BandwidthScales(true), (QList<float> { 0.1f, 1.0f }));

    // On reduced inputs the index is 4 at both scales; on full inputs only the three most
    // sensitive scales have an index of their own.
    struct Case {
        float Scale;
        bool Reduced;
        int Index;
    };
    const Case cases[] = { { 0.001f, false, 1 }, { 0.002f, false, 2 }, { 0.005f, false, 3 },
        { 0.01f, false, 4 }, { 1.0f, false, 4 }, { 0.1f, true, 4 }, { 1.0f, true, 4 } };
    for (const Case& c : cases)
        EXPECT_EQ(BandwidthTableIndex(c.Scale, c.Reduced), c.Index) << c.Scale << " " << c.Reduced;
}

TEST(AnalogBandwidthAmplitudes, ByScaleAndGenerator)
{
    struct Case {
        float Scale;
        bool OtherGenerator; // an automatic SME or Fluke rather than an SG 5030 or a hand-set one
        float Volts;
    };
    // Six divisions is the normal signal, such as 6 x 1 mV = 6 mV. Above that the generator sets
    // the size: at 1 V/div an SG 5030 gives five divisions (5 V) and the other generators two (2
    // V), while at 500 mV/div the others give five (2.5 V).
    const Case cases[] = {
        { 0.001f, false, 0.006f },
        { 0.2f, true, 1.2f },
        { 0.5f, false, 3.0f }, // six divisions up to 500 mV/div with an SG 5030
        { 1.0f, false, 5.0f },
        { 0.5f, true, 2.5f }, // the SME cannot give 3 V pp
        { 1.0f, true, 2.0f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BandwidthAmplitude(c.Scale, c.OtherGenerator), c.Volts)
            << c.Scale << " " << c.OtherGenerator;
}

TEST(AnalogBandwidthLines, ColumnByColumn)
{
    struct Case {
        const char* Channel;
        float Scale;
        float Reference;
        float Measured;
        float MHz;
        const char* Line;
    };
    // The columns are channel, scale, reference, limit, reading with ratio, frequency and mark. In
    // the first line the limit is 6 mV x 0.708 = 4.248 mV, and the ratio is 20 log10(4.5 / 6) =
    // -2.50 dB, so it passes. In the second, 3 V of 5 V is -4.44 dB and lies below 3.54 V.
    const Case cases[] = {
        { "CH 1 ", 0.001f, 0.006f, 0.0045f, 450,
            " CH 1      1 mV/div    6.000 mV    4.248 mV  4.500 mV/-2.50 dB  450 MHz   PASS" },
        { "CH 4 ", 1.0f, 5.0f, 3.0f, 500,
            " CH 4      1 V /div    5.000 V     3.540 V   3.000 V/ -4.44 dB  500 MHz   FAIL" },
        { "AUX 1", 0.1f, 0.6f, 0.61f, 1000,
            " AUX 1   100 mV/div    600.0 mV    424.8 mV  610.0 mV/ 0.14 dB    1 GHz   PASS" },
        // No reading: the ratio cannot be computed, the field keeps its width.
        { "CH 2 ", 0.01f, 0.06f, 0.0f, 500,
            " CH 2     10 mV/div    60.00 mV    42.48 mV  0.000 V/  ---  dB  500 MHz   FAIL" },
    };
    for (const Case& c : cases) {
        // The start value 7 is neither result, so a call that left the output untouched would show
        // up for passes and failures alike.
        int16_t result = 7;
        const QString line
            = BandwidthLine(QString::fromLatin1(c.Channel), c.Scale, c.Reference, c.Measured, c.MHz, result);
        EXPECT_EQ(line, QString::fromLatin1(c.Line));
        EXPECT_EQ(result, QString::fromLatin1(c.Line).endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }
}

TEST(AnalogBandwidthLines, ThePassRuleIsSeventyPointEightPercent)
{
    for (const float reference : { 0.006f, 0.0601f, 0.6f, 3.0f, 5.0f }) {
        // The second argument is the permitted loss in percent: 100 - 29.2 leaves 70.8 % of the
        // reference.
        const float limit = LowerLimit(reference, 29.2f);
        EXPECT_NEAR(limit, reference * 0.708, 1e-6 * reference);
        int16_t result = 7;
        EXPECT_TRUE(BandwidthLine(QStringLiteral("CH 1 "), 0.01f, reference, limit, 500, result)
                        .endsWith(QLatin1String("   PASS")))
            << reference;
        EXPECT_EQ(result, 0);
        // The next float towards zero is the smallest possible step below the limit. Together with
        // the check above it fixes the comparison as inclusive: a reading equal to the limit
        // passes and one step less fails.
        const float below = std::nextafter(limit, 0.0f);
        EXPECT_TRUE(BandwidthLine(QStringLiteral("CH 1 "), 0.01f, reference, below, 500, result)
                        .endsWith(QLatin1String("   FAIL")))
            << reference;
        EXPECT_EQ(result, -1);
        // Far above the reference is never a marginal pass.
        EXPECT_TRUE(BandwidthLine(QStringLiteral("CH 1 "), 0.01f, reference, reference * 2, 500, result)
                        .endsWith(QLatin1String("   PASS")));
    }
}

TEST(AnalogBandwidthLines, NoReferenceNeverPasses)
{
    // A reference of 0 would make every reading clear a limit of 0.
    for (const float measured : { 0.0f, 0.004f, 0.06f }) {
        int16_t result = 7;
        const QString line = BandwidthLine(QStringLiteral("CH 3 "), 0.01f, 0.0f, measured, 500, result);
        EXPECT_TRUE(line.endsWith(QLatin1String(" ---  dB  500 MHz   FAIL"))) << line.toStdString();
        EXPECT_EQ(result, -1);
        // The placeholder is as wide as a ratio, so the columns stay aligned.
        int16_t other = 0;
        // The comparison line uses a good reference and reading with the same channel, scale and
        // frequency, so only the ratio field can make the lengths differ.
        EXPECT_EQ(
            line.size(), BandwidthLine(QStringLiteral("CH 3 "), 0.01f, 0.06f, 0.05f, 500, other).size());
    }
}

// A reference or amplitude the scope could not make, or one lost, fails
// the line and names its state in its own column; the columns stay put.
TEST(AnalogBandwidthLines, AReadingThatCannotBeJudgedSaysWhyAndFails)
{
    using State = ScopeReading::State;
    struct Case {
        ScopeReading Reference;
        ScopeReading Measured;
        const char* Line;
    };
    // NOT VALID and NO ANSWER are nine characters, exactly the width of "4.500 mV/", so they
    // replace the reading and its slash. When the reference itself is bad, the limit prints as
    // 0.000 V, and even a good reading of 4.5 mV has to fail.
    const Case cases[] = {
        { 0.006f, { 9.9e37f, State::NotValid },
            " CH 1      1 mV/div    6.000 mV    4.248 mV  NOT VALID ---  dB  450 MHz   FAIL" },
        { 0.006f, { 0.0f, State::Lost },
            " CH 1      1 mV/div    6.000 mV    4.248 mV  NO ANSWER ---  dB  450 MHz   FAIL" },
        { { 9.9e37f, State::NotValid }, 0.0045f,
            " CH 1      1 mV/div   NOT VALID    0.000 V   4.500 mV/ ---  dB  450 MHz   FAIL" },
    };
    int16_t unused = 0;
    const QString healthy = BandwidthLine(QStringLiteral("CH 1 "), 0.001f, 0.006f, 0.0045f, 450, unused);
    for (const Case& c : cases) {
        int16_t result = 7;
        // The record must carry the bad state as well, whichever of the two readings it came from;
        // the printed text alone would not be enough.
        ResultRecord record;
        const QString line
            = BandwidthLine(QStringLiteral("CH 1 "), 0.001f, c.Reference, c.Measured, 450, result, &record);
        EXPECT_EQ(line, QString::fromLatin1(c.Line));
        EXPECT_EQ(line.size(), healthy.size()) << c.Line;
        EXPECT_EQ(result, -1) << c.Line;
        EXPECT_NE(record.ReadingState, State::Valid) << c.Line;
    }
}

TEST(AnalogBandwidthBoard, OnlyABoardNumberIdentifiesTheBoard)
{
    struct Case {
        const char* Answer;
        std::optional<int> Offset;
    };
    // Surrounding white space, leading zeros and a plus sign are accepted, but the rest must be
    // whole digits. An offset of 0 means a known later board, while nullopt means the board is
    // unknown and has to be reported, so the two must not be merged.
    const Case cases[] = {
        { "0", EarlyBoardOffsetMHz },
        { "0\n", EarlyBoardOffsetMHz },
        { " 00 ", EarlyBoardOffsetMHz },
        { "1", 0 },
        { "+2", 0 },
        { "17", 0 },
        // Read as numbers these were 0, the early board, and loosened CH 2.
        { "", std::nullopt },
        { "ERROR", std::nullopt },
        { "BOARD A", std::nullopt },
        { "-1", std::nullopt },
        { "1.5", std::nullopt },
        { "9.9E37", std::nullopt },
        { "0x1", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoardOffsetOf(QString::fromLatin1(c.Answer)), c.Offset) << c.Answer;
}

TEST(AnalogBandwidthBoard, AnUnknownBoardIsReportedWithWhatIsAssumed)
{
    // The flag selects the reason in the first line: true for a query that got no answer, false
    // for an answer without a number. The limit passed in is quoted in the second line.
    EXPECT_EQ(UnknownBoardNote(true, 250.0f),
        QStringList({ QStringLiteral("Acquisition board not identified: ACQBRDID? was not answered."),
            QStringLiteral("Assumed a later board: CH 2 keeps the full 250 MHz limit at 1 mV/div.") }));
    EXPECT_EQ(UnknownBoardNote(false, 250.0f).first(),
        QStringLiteral("Acquisition board not identified: ACQBRDID? gave no board number."));
    // A note is no result line: it ends in no mark.
    for (const QString& line : UnknownBoardNote(false, 250.0f))
        EXPECT_FALSE(line.endsWith(QLatin1String("PASS")) || line.endsWith(QLatin1String("FAIL")));
}

} // namespace

/*
 * Checks how single-precision numbers become text, and how text is read back as a number, against
 * tables of exact strings in which blanks count. StrForm gives the plain form of at most seven
 * digits, and Val reads such text. FormatValue lays a number out by a numeric code, starting from
 * the seven-digit decimal form, and returns the StrForm text where no fixed layout applies.
 * EngFormat first scales by powers of a thousand, then uses the same codes for the number in front
 * of the unit.
 */
#include "core/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct StrCase {
    float Value;
    const char* Expected;
};

// A blank stands where a minus would go, and -0 gets the blank too. The seven digits count from
// the first nonzero one, so 0.00012345 keeps them all while 1/3 stops after seven threes. Trailing
// zeros go after rounding: 1.9999999f becomes 2.000000, then 2.
TEST(StrForm, SignBlankNoLeadingZeroSevenDigits)
{
    const StrCase cases[] = {
        { 0.0f, " 0" }, { -0.0f, " 0" }, { 42.0f, " 42" }, { -42.0f, "-42" }, { 0.5f, " .5" },
        { -0.25f, "-.25" }, { 12.345f, " 12.345" }, { 1.3f, " 1.3" }, // 1.29999995 in binary
        { 0.01f, " .01" }, // 0.00999999977 in binary
        { 1.0f / 3.0f, " .3333333" }, { 123456.7f, " 123456.7" }, { 1234567.0f, " 1234567" },
        { 9999999.0f, " 9999999" }, { 0.0001f, " .0001" }, { 0.00012345f, " .00012345" },
        { 1.9999999f, " 2" }, // 1.99999988: rounding carries into a new digit
        { 0.99999994f, " .9999999" }, // the float just below 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrForm(c.Value), QString::fromLatin1(c.Expected)) << "value " << c.Value;
}

// The value rounded to seven digits picks the form: .0001 and 9999999 are written out, 1E-05 and
// 1E+07 are not. 12345678 has eight digits, so it is rounded to 1.234568 with exponent 7.
TEST(StrForm, ExponentFormForTinyAndEightDigitMagnitudes)
{
    const StrCase cases[] = {
        { 1e8f, " 1E+08" },
        { 12345678.0f, " 1.234568E+07" },
        { -12345678.0f, "-1.234568E+07" },
        { 10000000.0f, " 1E+07" },
        { 9999999.5f, " 1E+07" }, // not a float: it is stored as 1E+07
        { 1e-5f, " 1E-05" },
        { -2.5e-7f, "-2.5E-07" },
        { 9.99999997e-5f, " .0001" }, // rounds up to the fixed range
        { 3.4e38f, " 3.4E+38" },
        { 1e-30f, " 1E-30" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrForm(c.Value), QString::fromLatin1(c.Expected)) << "value " << c.Value;
}

TEST(StrForm, NonFiniteValuesHaveAText)
{
    EXPECT_EQ(StrForm(std::numeric_limits<float>::quiet_NaN()), QStringLiteral(" NaN"));
    EXPECT_EQ(StrForm(std::numeric_limits<float>::infinity()), QStringLiteral(" Inf"));
    EXPECT_EQ(StrForm(-std::numeric_limits<float>::infinity()), QStringLiteral("-Inf"));
}

TEST(StrForm, ValReadsItBack)
{
    for (float v : { 0.5f, -12.345f, 1.234568e7f, 1e-5f, 7.0f, 3.1415927f, -0.0625f }) {
        // Seven digits can be off by half a unit in the last one, a relative error of up to 5e-7,
        // so equality would be too strict: 3.1415927f comes back as 3.141593.
        const float back = static_cast<float>(Val(StrForm(v)));
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-6f) << "value " << v;
    }
}

struct ValCase {
    const char* Text;
    double Expected;
};

// Blanks, tabs and line feeds are skipped even between digits, and reading stops at the first
// character that cannot continue the number. An exponent may start with E or D, and one without
// digits is dropped, so 1E is 1. Hex and octal values that fit 16 bits are signed: &HFFFF is 65535
// - 65536 = -1, while &H10000 needs 17 bits and stays 65536. A bare & means octal: &17 is 8 + 7 =
// 15.
TEST(Val, LeadingNumberOrZero)
{
    const ValCase cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "0", 0 },
        { "42", 42 },
        { "  42  ", 42 },
        { "\t-3.5", -3.5 },
        { "+7", 7 },
        { ".5", 0.5 },
        { "-.25V", -0.25 },
        { "1 2 3", 123 },
        { "1.5E3", 1500 },
        { "1.5e-3", 0.0015 },
        { "2D2", 200 },
        { "2.5E+1x", 25 },
        { "1E", 1 },
        { "1E+", 1 },
        { "3.2.1", 3.2 },
        { "12abc34", 12 },
        { "-", 0 },
        { ".", 0 },
        { "9.91E+37", 9.91e37 },
        { "1\n5", 15 },
        { "&H1F", 31 },
        { "&hff", 255 },
        { "&HFFFF", -1 },
        { "&H8000", -32768 },
        { "&H10000", 65536 },
        { "&HFFFFFFFF", -1 },
        { "&O17", 15 },
        { "&17", 15 },
        { "&O177777", -1 },
        { "&H", 0 },
        { "&Hxyz", 0 },
        { "&O9", 0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.Text)), c.Expected) << "text [" << c.Text << "]";
}

TEST(Val, OutOfRangeExponents)
{
    EXPECT_EQ(Val(QStringLiteral("1E999")), HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("-1E999")), -HUGE_VAL);
    EXPECT_EQ(Val(QStringLiteral("1E-999")), 0.0);
}

struct FormatCase {
    float Value;
    // For a code like 3.2 the whole part is the least width before the point, sign included, and
    // the tenths digit is the number of decimals: 3 + 1 + 2 = 6 characters. In a code like 104 the
    // last two digits count the digits shown. A negative code truncates, and 0 gives the StrForm
    // text with a zero before a leading point.
    double Code;
    const char* Expected;
};

TEST(FormatValue, WorkedExamples)
{
    // Under 104 the carry comes before the decimals are counted: 9.9996 turns into 10, which
    // leaves room for two decimals, hence 10.00. A leading zero counts as a digit, so 0.5 under
    // 103 is 0.50.
    const FormatCase cases[] = {
        { 12.345f, 3.2, " 12.35" },
        { -12.345f, 3.2, "-12.35" },
        { 12.345f, -3.2, " 12.34" },
        { 7.0f, 3.2, "  7.00" },
        { 0.5f, 3.2, "  0.50" },
        { -0.5f, 3.2, " -0.50" },
        { 0.005f, 3.2, "  0.01" },
        { 1.25f, 3.1, "  1.3" },
        { 99.96f, 3.1, " 100.0" },
        { 123456.0f, 3.1, " 123456.0" },
        { 25.0f, 2.0, " 25" },
        { 12.345f, 104, " 12.35" },
        { 9.9996f, 104, " 10.00" },
        { 101.5f, 304, "  101.5" },
        { 1234.5f, 103, "  1235" },
        { 0.5f, 103, " 0.50" },
        { 0.5f, 0, " 0.5" },
        { 42.0f, 0, " 42" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(c.Value, c.Code), QString::fromLatin1(c.Expected))
            << "value " << c.Value << " code " << c.Code;
}

TEST(FormatValue, RoundsTheDecimalFormNotTheBinaryValue)
{
    // 1.35f is 1.3499999 in binary; its 7-digit form 1.35 rounds up.
    EXPECT_EQ(FormatValue(1.35f, 3.1), QStringLiteral("  1.4"));
    // 2.675f is stored as about 2.67499995; its seven-digit form 2.675 is a tie, which goes away
    // from zero for both signs.
    EXPECT_EQ(FormatValue(2.675f, 3.2), QStringLiteral("  2.68"));
    EXPECT_EQ(FormatValue(-2.675f, 3.2), QStringLiteral(" -2.68"));
    EXPECT_EQ(FormatValue(2.675f, -3.2), QStringLiteral("  2.67"));
}

TEST(FormatValue, MoreCases)
{
    const FormatCase cases[] = {
        { 0.0f, 3.2, "  0.00" }, { 0.0f, 0, " 0" }, { -0.25f, 0, "-0.25" }, { 0.001f, 0, " 0.001" },
        { -0.0004f, 3.2, " -0.00" }, // the sign of the value stays
        { 999.0f, 3.0, " 999" }, { 1000.0f, 3.0, " 1000" }, // the field grows, never cuts digits
        { 5.0f, 5.2, "    5.00" }, { 0.25f, 1.3, " 0.250" }, { -99.99f, -3.1, "-99.9" },
        { 0.049f, 3.1, "  0.0" }, { 0.05f, 3.1, "  0.1" }, { 1.0f, 102, " 1.0" }, { 0.0f, 104, " 0.000" },
        { 99.99f, 102, "  100" }, // carry to 3 digits: no decimals, a blank for the point
        { -9.9996f, 104, "-10.00" }, { 123.456f, -104, " 123.4" },
        { 1e-5f, 0, " 1E-05" }, // exponent form is left as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(c.Value, c.Code), QString::fromLatin1(c.Expected))
            << "value " << c.Value << " code " << c.Code;
}

TEST(FormatValue, SignificantDigitsWithUnitsDigitOneIsAnError)
{
    // The message shows the code without its sign, so -301 appears as 301, and it ends in a blank.
    EXPECT_EQ(FormatValue(3.0f, 101), QStringLiteral("Error: IntFrac= 101 "));
    EXPECT_EQ(FormatValue(3.0f, 201), QStringLiteral("Error: IntFrac= 201 "));
    EXPECT_EQ(FormatValue(3.0f, -301), QStringLiteral("Error: IntFrac= 301 "));
}

TEST(FormatValue, OutsideTheStrRangeStaysFixedAndBounded)
{
    // Rounded through the 7-digit form like every other value.
    EXPECT_EQ(FormatValue(12345678.0f, 3.1), QStringLiteral(" 12345680.0"));
    EXPECT_EQ(FormatValue(0.00001f, 3.5), QStringLiteral("  0.00001"));
    EXPECT_EQ(FormatValue(std::numeric_limits<float>::quiet_NaN(), 3.2), QStringLiteral(" NaN"));
    // A wild code gives a bounded field, not an enormous text.
    EXPECT_LE(FormatValue(1.0f, 1e12).size(), 80);
}

struct EngCase {
    float Value;
    // A semicolon before the unit drops the leading blanks of the result; one after it drops the
    // blank that stands in for an absent prefix.
    const char* Unit;
    double Code;
    const char* Expected;
};

TEST(EngFormat, WorkedExamples)
{
    // 0.0123 V becomes 12.3 milli, laid out by 3.2 in six characters, then a blank, the prefix and
    // the unit. Without a prefix a blank follows the unit, so the columns keep their width.
    const EngCase cases[] = {
        { 0.0123f, "V", 3.2, " 12.30 mV" },
        { -0.0123f, "V", 3.2, "-12.30 mV" },
        { 0.9996f, "V", 3.2, "  1.00 V " },
        { 1.5e-9f, "s", 3.2, "  1.50 ns" },
        { 2.5e6f, "Hz", 3.1, "  2.5 MHz" },
        { 1000.0f, "Hz", 4.1, "   1.0 kHz" },
        { 0.0f, "V", 3.2, "  0.00 V " },
        { 0.5f, "", 3.2, " 500.00 " },
        { 0.5f, ";V", 3.2, "500.00 mV" },
        { 0.001f, "V", 0, " 1 mV" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngFormat(c.Value, QString::fromLatin1(c.Unit), c.Code), QString::fromLatin1(c.Expected))
            << "value " << c.Value << " unit " << c.Unit << " code " << c.Code;
}

TEST(EngFormat, EveryPrefixAndItsRangeEdges)
{
    const QString micro(QChar(0xB5));
    struct Case {
        float Value;
        QString Expected;
    };
    // Some powers of ten are stored slightly low: 1e-9f is about 9.9999997e-10, yet it must print
    // as 1.00 ns and not as 1000.00 ps.
    const Case cases[] = {
        { 2.5e-12f, QStringLiteral("  2.50 ps") },
        { 1e-9f, QStringLiteral("  1.00 ns") },
        { 1e-6f, QStringLiteral("  1.00 ") + micro + QStringLiteral("s") },
        { 47e-6f, QStringLiteral(" 47.00 ") + micro + QStringLiteral("s") },
        { 0.001f, QStringLiteral("  1.00 ms") },
        { 1.0f, QStringLiteral("  1.00 s ") },
        { 999.0f, QStringLiteral(" 999.00 s ") },
        { 1e6f, QStringLiteral("  1.00 Ms") },
        { 1e9f, QStringLiteral("  1.00 Gs") },
        { 1e12f, QStringLiteral("  1.00 Ts") },
        { 5e15f, QStringLiteral(" 5000.00 Ts") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngFormat(c.Value, QStringLiteral("s"), 3.2), c.Expected) << "value " << c.Value;
}

TEST(EngFormat, PromotionOnlyWhenRounding)
{
    // Truncation keeps 999.7 mV in millivolts.
    EXPECT_EQ(EngFormat(0.9997f, QStringLiteral("V"), -3.2), QStringLiteral(" 999.70 mV"));
    // Rounding moves a value up from somewhere between 999.4 and 999.6 of the smaller unit, even
    // though two decimals could still show 999.70.
    EXPECT_EQ(EngFormat(0.9997f, QStringLiteral("V"), 3.2), QStringLiteral("  1.00 V "));
    EXPECT_EQ(EngFormat(999.4e-3f, QStringLiteral("V"), 3.2), QStringLiteral(" 999.40 mV"));
    EXPECT_EQ(EngFormat(-999.6e3f, QStringLiteral("Hz"), 3.1), QStringLiteral(" -1.0 MHz"));
    // Nothing above tera.
    EXPECT_EQ(EngFormat(999.8e12f, QStringLiteral("Hz"), 3.0), QStringLiteral(" 1000 THz"));
}

TEST(EngFormat, TrimMarkersAndEmptyUnit)
{
    EXPECT_EQ(EngFormat(0.5f, QStringLiteral("V;"), 4.2), QStringLiteral(" 500.00 mV"));
    EXPECT_EQ(EngFormat(5.0f, QStringLiteral("V;"), 4.2), QStringLiteral("   5.00 V"));
    EXPECT_EQ(EngFormat(5.0f, QStringLiteral(";V;"), 4.2), QStringLiteral("5.00 V"));
    EXPECT_EQ(EngFormat(5.0f, QStringLiteral(""), 3.2), QStringLiteral("  5.00 "));
    // Lower end of a range printed in the scale of the upper end.
    EXPECT_EQ(EngFormat(0.0095f, QStringLiteral(""), 3.2) + QStringLiteral("-")
            + EngFormat(0.0105f, QStringLiteral(";V"), 3.2),
        QStringLiteral("  9.50 -10.50 mV"));
}

} // namespace

// The scope's 9.9E37 and other values too large for a fixed-point layout
// (scaled to their decimals they would overflow single precision) give
// their Str form: short, printable and the same on every call.
TEST(FormatValue, ValuesWithoutAFixedLayoutGiveTheirStrForm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const FormatCase cases[] = {
        { 9.9e37f, 3.2, " 9.9E+37" },
        { 9.9e37f, 10.1, " 9.9E+37" },
        { 9.9e37f, -2.2, " 9.9E+37" },
        { -9.9e37f, 2.2, "-9.9E+37" },
        { 9.9e37f, 104, " 9.9E+37" },
        { 9.9e37f, 1103, " 9.9E+37" },
        { 3.4e38f, 1.0, " 3.4E+38" },
        { 1e9f, 3.2, " 1E+09" },
        { -1.5e10f, 1.2, "-1.5E+10" },
        { inf, 3.2, " Inf" },
        { -inf, 10.1, "-Inf" },
    };
    for (const auto& c : cases) {
        const QString text = FormatValue(c.Value, c.Code);
        EXPECT_EQ(text, QString::fromLatin1(c.Expected)) << "value " << c.Value << " code " << c.Code;
        // A second call must give the same text, so the result may depend on nothing but the
        // arguments.
        EXPECT_EQ(FormatValue(c.Value, c.Code), text) << "value " << c.Value << " code " << c.Code;
        for (QChar ch : text)
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
                << "value " << c.Value << " code " << c.Code;
    }
}

TEST(EngFormat, ValuesBeyondTeraAreShownUnscaled)
{
    // The scaled number decides: 5e20 s is 500000000 tera and still fits the fixed layout, while
    // 2e21 V would be 2000000000 and is shown unscaled.
    const EngCase cases[] = {
        { 9.9e37f, "Hz", 3.2, " 9.9E+37 Hz " }, { -9.9e37f, "V", 9.2, "-9.9E+37 V " },
        { 2e21f, "V", 3.2, " 2E+21 V " }, { std::numeric_limits<float>::infinity(), "V/", 304, " Inf V/ " },
        { 9.9e37f, ";V", 3.2, "9.9E+37 V " }, { 5e20f, "s", 3.2, " 500000000.00 Ts" }, // still scaled
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngFormat(c.Value, QString::fromLatin1(c.Unit), c.Code), QString::fromLatin1(c.Expected))
            << "value " << c.Value << " unit " << c.Unit << " code " << c.Code;
}

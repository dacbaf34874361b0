/*
 * Follows a scope's answer from raw text to the printed line and the stored record.
 * ReadingOfAnswer turns the text into a value with a state, and that state travels with the value
 * through CheckLimits, EngFormatReading and ResultRecord::Judged. A number that was not really
 * measured therefore cannot pass a limit, be printed as a value or enter a record as one.
 */
#include "core/ScopeReading.h"
#include "core/Limits.h"
#include "core/ResultRecord.h"
#include "core/ValueFormat.h"

#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using State = ScopeReading::State;

TEST(ScopeReading, AnAnswerIsValidOnlyWhenItIsAReadingTheScopeCouldMake)
{
    struct Case {
        const char* Answer;
        State Expected;
        float Value; // checked for valid readings
    };
    // The whole answer must be a number once surrounding white space is dropped, so a header in
    // front of the value spoils it. Size counts regardless of sign: 9.8E36 is still a reading,
    // while 9.9E37 and -9.9E37 are not.
    const Case cases[] = {
        { "1.0E-3\n", State::Valid, 1e-3f },
        { " -2.5", State::Valid, -2.5f },
        { "+.5", State::Valid, 0.5f },
        { "0", State::Valid, 0.0f },
        { "4.722E-3", State::Valid, 4.722e-3f },
        { "9.8E36", State::Valid, 9.8e36f },
        { "9.9E37", State::NotValid, 0 }, // the scope cannot measure
        { "9.9E+37\n", State::NotValid, 0 },
        { "-9.9E37", State::NotValid, 0 },
        { "9.91E37", State::NotValid, 0 },
        { "1E39", State::NotValid, 0 }, // beyond single precision
        { "1E999", State::NotValid, 0 },
        { "", State::NotValid, 0 },
        { "NaN", State::NotValid, 0 },
        { ":MEASU:MEAS1:VAL 1.0", State::NotValid, 0 },
        { "ERROR", State::NotValid, 0 },
        { "-", State::NotValid, 0 },
    };
    for (const Case& c : cases) {
        const ScopeReading r = ReadingOfAnswer(QString::fromLatin1(c.Answer));
        EXPECT_EQ(r.Status, c.Expected) << c.Answer;
        // For a refused answer only the state is checked; its Value is left open here.
        if (c.Expected == State::Valid) {
            EXPECT_FLOAT_EQ(r.Value, c.Value) << c.Answer;
        }
    }
}

// The state overrides the number: 9.9e37 would clear a minimum of 2.5, and a lost reading's 0
// would satisfy a maximum of 0.7, yet both must fail. A parameter error comes before the state, so
// the last row keeps its mark and a result of 0 although its reading is not valid.
TEST(ScopeReading, NoLineJudgesAReadingThatIsNotValidOrLost)
{
    struct Case {
        const char* Name;
        float Nominal;
        float Tolerance;
        int Mode;
        ScopeReading Measured;
        const char* Mark;
        int16_t Result;
    };
    const Case cases[] = {
        // "at least 2.5 V": the scope's 9.9E37 clears it as a number.
        { "minimum, not valid", 2.5f, 0, 1, { 9.9e37f, State::NotValid }, " FAIL", -1 },
        { "minimum, valid", 2.5f, 0, 1, { 3.9f, State::Valid }, " PASS", 0 },
        // "at most 0.7 V": a lost reading reads 0.
        { "maximum, lost", 0.7f, 0, -1, { 0.0f, State::Lost }, " FAIL", -1 },
        { "maximum, valid", 0.7f, 0, -1, { 0.2f, State::Valid }, " PASS", 0 },
        { "percent below, not valid", 6e-3f, 29.2f, -1, { 9.9e37f, State::NotValid }, " FAIL", -1 },
        { "two-sided, lost at the nominal", 1.0f, 5.0f, 0, { 1.0f, State::Lost }, " FAIL", -1 },
        { "two-sided, valid marginal", 1.0f, 5.0f, 0, { 1.04f, State::Valid }, ">PASS", 0 },
        { "a parameter error stays one", 1.0f, 0, 0, { 1.0f, State::NotValid }, "Parameter Error", 0 },
    };
    for (const Case& c : cases) {
        // 7 is a value CheckLimits does not give in this table, so a result left unwritten is
        // noticed.
        int16_t result = 7;
        EXPECT_EQ(
            CheckLimits(c.Nominal, c.Tolerance, c.Mode, c.Measured, result), QString::fromLatin1(c.Mark))
            << c.Name;
        EXPECT_EQ(result, c.Result) << c.Name;
        // The plain number judges as before.
        int16_t plain = 7;
        // Passing the bare float selects the overload without a state. The two are compared only
        // for valid readings, since for the others they may differ: 9.9e37 as a plain number
        // passes the minimum of 2.5.
        const QString numberMark = CheckLimits(c.Nominal, c.Tolerance, c.Mode, c.Measured.Value, plain);
        if (c.Measured.IsValid()) {
            EXPECT_EQ(numberMark, QString::fromLatin1(c.Mark)) << c.Name;
        }
    }
}

TEST(ScopeReading, TheMeasuredColumnSaysWhyAndKeepsItsWidth)
{
    struct Case {
        ScopeReading Reading;
        const char* Unit;
        double Code;
        const char* Expected;
    };
    // The words replace both number and unit and are padded on the left to the column's width: 15
    // characters for code 9.2, 11 for 304 and 17 for 1103.
    const Case cases[] = {
        { { 2.7f, State::Valid }, "V", 9.2, "        2.70 V " },
        { { 9.9e37f, State::NotValid }, "V", 9.2, "      NOT VALID" },
        { { 0.0f, State::Lost }, "V", 9.2, "      NO ANSWER" },
        { { 9.9e37f, State::NotValid }, "V/", 304, "  NOT VALID" },
        { { 9.9e37f, State::NotValid }, "V", 1103, "        NOT VALID" },
    };
    for (const Case& c : cases) {
        const QString unit = QString::fromLatin1(c.Unit);
        const QString text = EngFormatReading(c.Reading, unit, c.Code);
        EXPECT_EQ(text, QString::fromLatin1(c.Expected)) << c.Expected;
        // Formatting zero with the same unit and code yields the column's normal width. The
        // minimum of 10 leaves a blank before the nine-letter words in a narrower column.
        const qsizetype width = EngFormat(0.0f, unit, c.Code).size();
        EXPECT_EQ(text.size(), std::max<qsizetype>(width, 10)) << c.Expected;
    }
}

TEST(ScopeReading, TheRecordOfAReadingThatCannotBeJudgedHasNoNumber)
{
    // A ScopeReading built from a number alone counts as valid. With tolerance 0 and mode 1 the
    // nominal 2.5 becomes the lower limit, and the record keeps that limit even when its reading
    // is NaN.
    const ResultRecord valid = ResultRecord::Judged(
        QStringLiteral("System"), QStringLiteral("x"), 2.5f, 0, 1, ScopeReading(3.0f), QStringLiteral("V"));
    EXPECT_EQ(valid.ReadingState, State::Valid);
    EXPECT_DOUBLE_EQ(valid.Reading, 3.0);
    const ResultRecord notValid = ResultRecord::Judged(QStringLiteral("System"), QStringLiteral("x"), 2.5f, 0,
        1, ScopeReading(9.9e37f, State::NotValid), QStringLiteral("V"));
    EXPECT_EQ(notValid.ReadingState, State::NotValid);
    EXPECT_TRUE(std::isnan(notValid.Reading));
    EXPECT_DOUBLE_EQ(notValid.LowerLimit, 2.5);
}

// The states rank Valid, NotValid, Lost from best to worst, and the worse one wins whichever
// argument it is in.
TEST(ScopeReading, ADerivedValueIsAsSoundAsTheWorseOfItsReadings)
{
    EXPECT_EQ(WorseState(State::Valid, State::Valid), State::Valid);
    EXPECT_EQ(WorseState(State::Valid, State::NotValid), State::NotValid);
    EXPECT_EQ(WorseState(State::NotValid, State::Valid), State::NotValid);
    EXPECT_EQ(WorseState(State::Lost, State::NotValid), State::Lost);
    EXPECT_EQ(WorseState(State::Valid, State::Lost), State::Lost);
}

} // namespace

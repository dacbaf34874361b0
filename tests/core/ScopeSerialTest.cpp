/*
 * Checks the two steps that make a typed serial number usable: NormalSerial brings it to one
 * spelling, and SerialProblem returns a text saying why it is refused, or an empty one if it is
 * accepted. The second is tested on raw input, so a control character at either end is still seen.
 */
#include "core/ScopeSerial.h"

#include <gtest/gtest.h>

// One scope, one serial number, however it was typed.

namespace {

TEST(NormalSerial, TrimmedInCapitalLetters)
{
    struct Case {
        const char* Why;
        const char* Typed;
        const char* Kept;
    };
    const Case cases[] = {
        { "as the log window gives it", "B010000", "B010000" },
        { "as typed on the command line", "b010000", "B010000" },
        { "mixed case", "tds754d-Ab12", "TDS754D-AB12" },
        { "blanks around it", "  B010000 ", "B010000" },
        { "blanks inside stay", "B01 0000", "B01 0000" },
        { "none", "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalSerial(QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Kept)) << c.Why;
}

TEST(SerialProblem, ControlCharactersAreRefused)
{
    struct Case {
        const char* Why;
        QString Typed;
        bool Refused;
    };
    // The character's kind decides, not whether it is ASCII: U+00C4 is a letter and accepted,
    // whereas U+007F and U+0085 are control characters and refused. An ordinary blank inside is
    // allowed.
    const Case cases[] = {
        { "a plain serial number", QStringLiteral("B010000"), false },
        { "letters beyond ASCII", QStringLiteral("B01\u00c40000"), false },
        { "a blank", QStringLiteral("B01 0000"), false },
        { "a line feed", QStringLiteral("B01\n0000"), true },
        { "a carriage return at the end", QStringLiteral("B010000\r"), true },
        { "a tab", QStringLiteral("\tB010000"), true },
        { "delete", QStringLiteral("B01\u007f"), true },
        { "a C1 control", QStringLiteral("B01\u0085"), true },
    };
    for (const Case& c : cases) {
        const QString problem = SerialProblem(c.Typed);
        EXPECT_EQ(!problem.isEmpty(), c.Refused) << c.Why << ": " << problem.toStdString();
    }
}

} // namespace

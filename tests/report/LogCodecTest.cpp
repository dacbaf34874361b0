#include "report/LogCodec.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

QString Codes(std::initializer_list<int> codes)
{
    QString out;
    for (const int c : codes)
        out += QChar(static_cast<char16_t>(c));
    return out;
}

TEST(LogCodec, StoredFormsAndBack)
{
    struct Case {
        QString Display;
        QString Stored;
    };
    const QString run3 = Codes({ 1 }) + QStringLiteral("!");
    const Case cases[] = {
        { QStringLiteral("   FREQUENCY   LIMIT   MEASURED   PASS/FAIL"),
            run3 + QStringLiteral("FREQUENCY") + run3 + Codes({ 14 }) + run3 + Codes({ 4 }) + run3
                + Codes({ 15 }) + QStringLiteral("/") + Codes({ 16 }) },
        // Two blanks stay blanks; three or more become a run.
        { QStringLiteral("CH  1"), QStringLiteral("CH  1") },
        { QStringLiteral("CH    1"), QStringLiteral("CH") + Codes({ 1, 34 }) + QStringLiteral("1") },
        { QStringLiteral("6.0 MHz - 1.0 mV"),
            QStringLiteral("6.0") + Codes({ 8, 3 }) + QStringLiteral("1.0") + Codes({ 5 }) },
        { QStringLiteral("215 \u00B5V 10 mV/div"),
            QStringLiteral("215") + Codes({ 6 }) + QStringLiteral(" 10") + Codes({ 5 }) + QStringLiteral("/")
                + Codes({ 7 }) },
        { QStringLiteral("CHANNEL       VERTICAL SCALE"), QStringLiteral("CHANNEL") + Codes({ 1, 37, 2 }) },
        { QString(), QString() },
        // Runs are coded before words: " -" followed by blanks keeps its
        // dash and the blanks become a run, not " - " and two blanks.
        { QStringLiteral("484.7 -   515.3"), QStringLiteral("484.7 -") + run3 + QStringLiteral("515.3") },
        { QStringLiteral("1 -    2 V"), QStringLiteral("1 -") + Codes({ 1, 34 }) + QStringLiteral("2 V") },
        // A dash between single blanks is still the word.
        { QStringLiteral("484.7 - 515.3"), QStringLiteral("484.7") + Codes({ 3 }) + QStringLiteral("515.3") },
        // Words are replaced one after the other, each through the whole
        // line: LIMIT comes before FAIL, so it takes the shared L.
        { QStringLiteral("FAILIMIT"), QStringLiteral("FAI") + Codes({ 14 }) },
        { QStringLiteral("PASSFAIL"), Codes({ 15, 16 }) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayToLog(c.Display), c.Stored) << c.Display.toStdString();
        EXPECT_EQ(LogToDisplay(c.Stored), c.Display) << c.Display.toStdString();
    }
}

TEST(LogCodec, EveryLineComesBackUnchanged)
{
    // Runs longer than one code holds, and runs whose length character is
    // the first letter of a word ("F" is a run of 40, "P" of 50).
    const QString lines[] = {
        QString(300, QLatin1Char(' ')) + QStringLiteral("end"),
        QString(226, QLatin1Char(' ')) + QStringLiteral("- x"),
        QString(40, QLatin1Char(' ')) + QStringLiteral("AIL"),
        QStringLiteral("x") + QString(50, QLatin1Char(' ')) + QStringLiteral("ASS"),
        QStringLiteral("x") + QString(56, QLatin1Char(' ')) + QStringLiteral("ERTICAL SCALE"),
        QStringLiteral(" CH 2   200 mV/d  -5 d  10.0 V   11.6 V  11.5195 -  11.6805 V  11.5890 V >PASS"),
    };
    for (const QString& line : lines) {
        const QString stored = DisplayToLog(line);
        EXPECT_FALSE(stored.contains(QStringLiteral("   "))) << line.size();
        QString back;
        EXPECT_TRUE(LogToDisplayChecked(stored, &back));
        EXPECT_EQ(back, line) << line.toStdString();
    }
}

TEST(LogCodec, ControlCharactersThatAreCodes)
{
    // A stray code character in a display line can't come back as itself;
    // it is stored as "?" rather than as a word.
    EXPECT_EQ(DisplayToLog(QStringLiteral("a") + Codes({ 2 }) + QStringLiteral("b")), QStringLiteral("a?b"));
    // Tab is no code and passes through.
    EXPECT_EQ(LogToDisplay(DisplayToLog(QStringLiteral("a\tb"))), QStringLiteral("a\tb"));

    // Lines no log holds.
    const QString bad[] = {
        QStringLiteral("end") + Codes({ 1 }), // run code without length
        QStringLiteral("a") + Codes({ 1, 32 }) + "b", // a run of 2 is never coded
        QStringLiteral("a") + Codes({ 0 }) + "b", // NUL: a file cut by a crash
    };
    for (const QString& line : bad)
        EXPECT_FALSE(LogToDisplayChecked(line, nullptr)) << line.toStdString();
}

} // namespace

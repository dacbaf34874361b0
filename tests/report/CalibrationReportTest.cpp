/*
 * Tests the calibration report from its data to its printed pages. Report() builds a fixed
 * instrument with two standards and a chosen list of outcomes, and the tests compare the verdict,
 * the text lines and the file name made from such data. For paging, RecordingTarget stands in for
 * the printer, and what it collected is compared with the lines that CalibrationReportLines
 * returns for the same data.
 */
#include "report/CalibrationReport.h"
#include "report/PrintText.h"

#include <gtest/gtest.h>

namespace {

// Keeps what is printed, page by page.
class RecordingTarget : public PrintTarget {
public:
    // The tests look at text, order and colour only, so the font is dropped.
    void SetFont(const QString&, double) override { }
    void NewPage() override { Pages.emplace_back(); }
    void Print(const QString& text, uint32_t rgb) override
    {
        Pages.back() << text;
        // Colour 0 is black, the normal text; whatever is printed in another colour is kept a
        // second time.
        if (rgb != 0)
            Coloured << text;
    }
    // Starts with one empty page because the first page is printed without a NewPage() call.
    // Without it, Pages.back() would have nothing to refer to.
    std::vector<QStringList> Pages { QStringList() };
    QStringList Coloured;
};

using Outcome = ReportTest::Outcome;

// Tests are named by position, "Test 1" onwards. Of the two standards only the first has true in
// its last field, and it is the one expected to be marked overdue.
CalibrationReportData Report(std::vector<Outcome> outcomes, int resultLines = 3)
{
    CalibrationReportData data;
    data.Model = QStringLiteral("TDS 754D");
    data.Serial = QStringLiteral("B0RPT1");
    data.Operator = QStringLiteral("Test Person");
    data.Standards = {
        { QStringLiteral("SG 5030"), QStringLiteral("G1"), QDate(2026, 1, 31), QStringLiteral("C-1"), true },
        { QStringLiteral("CG 5001"), QStringLiteral("C5"), QDate(2027, 6, 30), QStringLiteral("C-2"), false }
    };
    int n = 0;
    for (const Outcome outcome : outcomes)
        data.Tests.push_back({ QStringLiteral("Test %1").arg(++n), outcome });
    for (int line = 1; line <= resultLines; ++line)
        data.ResultLines << QStringLiteral(" CH 1   result line %1   PASS").arg(line);
    return data;
}

TEST(CalibrationReport, TheOverallVerdictFailsOnAnyFailAndPassesOnlyWhenEveryApplicableTestPassed)
{
    struct Case {
        const char* Name;
        std::vector<Outcome> Outcomes;
        const char* Verdict;
    };
    // The rows fix the precedence: Fail beats NotRun, and NotRun beats Pass. NotApplicable is
    // ignored, but a report with nothing else in it is INCOMPLETE, not PASS.
    const Case cases[] = {
        { "all passed or not applicable", { Outcome::Pass, Outcome::NotApplicable, Outcome::Pass }, "PASS" },
        { "one failed among passes", { Outcome::Pass, Outcome::Fail, Outcome::Pass }, "FAIL" },
        { "a failure outweighs a test not run", { Outcome::NotRun, Outcome::Fail }, "FAIL" },
        { "a test that applies was not run", { Outcome::Pass, Outcome::NotRun }, "INCOMPLETE" },
        { "nothing applies", { Outcome::NotApplicable }, "INCOMPLETE" },
        { "no tests at all", {}, "INCOMPLETE" },
    };
    for (const Case& c : cases) {
        const CalibrationReportData data = Report(c.Outcomes);
        EXPECT_EQ(OverallVerdict(data), QLatin1String(c.Verdict)) << c.Name;
        // contains() on a string list compares whole entries, so the verdict must stand on a line
        // of its own with nothing after it.
        EXPECT_TRUE(CalibrationReportLines(data).contains(
            QStringLiteral("Overall verdict: ") + QLatin1String(c.Verdict)))
            << c.Name;
    }
}

TEST(CalibrationReport, SaysEachTestsOutcomeTheStandardsTheRuleAndHasSignatureLines)
{
    const CalibrationReportData data
        = Report({ Outcome::Pass, Outcome::Fail, Outcome::NotApplicable, Outcome::NotRun });
    // A long text line is wrapped at a space: joined by one, it reads as written.
    const QString text = CalibrationReportLines(data).join(QLatin1Char(' '));
    // The blanks between name and outcome are part of the match, so a change of the column width
    // fails here.
    for (const QString& expected : {
             QStringLiteral("Oscilloscope: TDS 754D"),
             QStringLiteral("Serial number: B0RPT1"),
             QStringLiteral("Operator: Test Person"),
             QStringLiteral("Test 1                             PASS"),
             QStringLiteral("Test 2                             FAIL"),
             QStringLiteral("Test 3                             not applicable to this model"),
             QStringLiteral("Test 4                             not run"),
             DecisionRuleText(),
             QStringLiteral("Performed by: "),
             QStringLiteral("Checked by: "),
         })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The loop above shows only that the rule is in the report; these two lines check what the
    // rule itself says.
    EXPECT_TRUE(DecisionRuleText().contains(QStringLiteral("70 %")));
    EXPECT_TRUE(DecisionRuleText().contains(QStringLiteral(">PASS")));
    // The overdue standard is marked, the one in date is not.
    const QStringList lines = CalibrationReportLines(data);
    const auto sg = lines.filter(QStringLiteral("SG 5030"));
    const auto cg = lines.filter(QStringLiteral("CG 5001"));
    // Must be an ASSERT: it leaves the test before sg[0] or cg[0] could index an empty list.
    ASSERT_EQ(sg.size(), 1);
    ASSERT_EQ(cg.size(), 1);
    EXPECT_TRUE(sg[0].contains(QStringLiteral("G1")) && sg[0].contains(QStringLiteral("2026-01-31"))
        && sg[0].endsWith(QStringLiteral("OVERDUE")));
    EXPECT_FALSE(cg[0].contains(QStringLiteral("OVERDUE")));
}

TEST(CalibrationReport, EveryLineIsPrintedOnceOnPagesThatCountThemselves)
{
    // 0 and 3 result lines must fit on one page, 60 and 250 must not.
    for (const int resultLines : { 0, 3, 60, 250 }) {
        const CalibrationReportData data = Report({ Outcome::Pass, Outcome::Fail }, resultLines);
        RecordingTarget target;
        PrintCalibrationReport(target, data);
        const int pages = static_cast<int>(target.Pages.size());
        // Compares two truth values, so a needless second page for a short report fails just as a
        // missing one does for a long report.
        EXPECT_EQ(pages > 1, resultLines >= 60) << resultLines;
        QStringList printed;
        for (int page = 0; page < pages; ++page) {
            const QStringList& texts = target.Pages[static_cast<std::size_t>(page)];
            ASSERT_FALSE(texts.isEmpty());
            // The footer comes first on each page, then the page's lines.
            EXPECT_EQ(texts.front(), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages)) << resultLines;
            // Dropping the footer and joining the pages gives one list, in which a line lost,
            // doubled or moved at a page break shows up.
            printed << texts.mid(1);
        }
        QStringList expected = CalibrationReportLines(data);
        // Blank lines take up space but are not expected to reach Print(), so they are removed
        // from the expected side only.
        expected.removeAll(QString());
        EXPECT_EQ(printed, expected) << resultLines;
        // The failing test's line and the overdue standard stand out in red.
        EXPECT_EQ(target.Coloured.size(), 2) << target.Coloured.join(QLatin1Char('|')).toStdString();
    }
}

TEST(CalibrationReport, TheFileNameIsModelSerialAndDateWithoutFolderCharacters)
{
    struct Case {
        const char* Model;
        const char* Serial;
        const char* Expected;
    };
    // Slash, colon and backslash each become one dash, so "B01/2:3" gives "B01-2-3". Blanks around
    // a part are dropped, while the dots in the third serial stay.
    const Case cases[] = {
        { "TDS 754D", "B0RPT1", "TDS 754D B0RPT1 2026-12-18.pdf" },
        { " TDS 520A ", "B01/2:3", "TDS 520A B01-2-3 2026-12-18.pdf" },
        { "TDS 784D", "..\\x", "TDS 784D ..-x 2026-12-18.pdf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalibrationReportFileName(
                      QString::fromUtf8(c.Model), QString::fromUtf8(c.Serial), QDate(2026, 12, 18)),
            QString::fromUtf8(c.Expected));
    // The title needs only model and serial; the other fields stay at their defaults.
    CalibrationReportData data;
    data.Model = QStringLiteral("TDS 754D");
    data.Serial = QStringLiteral("B0RPT1");
    EXPECT_EQ(CalibrationReportTitle(data), QStringLiteral("Calibration Report TDS 754D B0RPT1"));
}

} // namespace

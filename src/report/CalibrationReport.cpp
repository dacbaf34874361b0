/*
 * Turns the data of one run into styled lines, breaks them into pages and draws them. Layout fixes
 * the order and wording, Pages wraps and paginates its lines, and both the printed report and its
 * plain text are taken from Pages, so the two agree on line breaks. Height is shared by pagination
 * and drawing: Pages adds it up to choose the breaks and PrintCalibrationReport adds it up again
 * to place the lines, so a change of spacing has to go through it.
 */
#include "report/CalibrationReport.h"

#include "report/DisplayPrintout.h"
#include "report/PrintText.h"

namespace {

// The style settles a line's font, its height and whether it may be wrapped. A new style needs a
// case in both Height and SetStyle.
enum class Style { Title, Heading, Text, Table };

struct ReportLine {
    Style Kind;
    QString Text;
    int Colour = 0; // an index of PrintColour
};

// Millimetres: the printed area, and each style's line height.
constexpr double Left = 18.0;
constexpr double Top = 18.0;
// A line is placed only if its whole height ends at or above this, which leaves 10 mm clear before
// the footer.
constexpr double Bottom = 272.0;
constexpr double FooterY = 282.0;
constexpr int Red = 12;

// Millimetres a line takes up, drawn or not. From 18 to 272 there are 254 mm, enough for 50 Text
// lines (250 mm) or 60 Table lines (252 mm) on a page.
double Height(Style kind)
{
    switch (kind) {
    case Style::Title:
        return 10.0;
    case Style::Heading:
        return 10.0;
    case Style::Text:
        return 5.0;
    case Style::Table:
        return 4.2;
    }
    return 5.0;
}

void SetStyle(PrintTarget& target, Style kind)
{
    switch (kind) {
    case Style::Title:
        target.SetFont(QStringLiteral("Arial"), 16);
        break;
    case Style::Heading:
        target.SetFont(QStringLiteral("Arial"), 12);
        break;
    case Style::Text:
        target.SetFont(QStringLiteral("Arial"), 10);
        break;
    case Style::Table:
        // The columns are padded with blanks, so they line up only in a fixed-pitch font.
        target.SetFont(QStringLiteral("Courier New"), 8);
        break;
    }
}

// Pads or cuts the text to exactly `width` characters and adds one blank, so Column(x, 20) is 21
// characters long and a long name cannot push the next column aside.
QString Column(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true) + QLatin1Char(' ');
}

QString OrDash(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

std::vector<ReportLine> Layout(const CalibrationReportData& data)
{
    std::vector<ReportLine> lines;
    const auto add = [&lines](Style kind, const QString& text, int colour = 0) {
        lines.push_back({ kind, text, colour });
    };
    add(Style::Title, QStringLiteral("Calibration Report"));
    add(Style::Text, QStringLiteral("Oscilloscope: ") + OrDash(data.Model));
    add(Style::Text, QStringLiteral("Serial number: ") + OrDash(data.Serial));
    add(Style::Text, QStringLiteral("Firmware: ") + OrDash(data.Firmware));
    add(Style::Text,
        QStringLiteral("Date and time: ")
            + (data.When.isValid() ? data.When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                   : QStringLiteral("-")));
    add(Style::Text, QStringLiteral("Station: ") + OrDash(data.Station));
    add(Style::Text, QStringLiteral("Operator: ") + OrDash(data.Operator));
    add(Style::Text, QStringLiteral("Comment: ") + OrDash(data.Comment));

    add(Style::Heading, QStringLiteral("Standards used"));
    if (data.Standards.empty()) {
        add(Style::Text, QStringLiteral("No standard of this station is in the station standards register."));
    } else {
        // The widths have to match those of the rows below: 21 + 17 + 11 characters put the
        // certificate at offset 49.
        add(Style::Table,
            Column(QStringLiteral("Model"), 20) + Column(QStringLiteral("Serial"), 16)
                + Column(QStringLiteral("Due"), 10) + QStringLiteral("Certificate"));
        for (const ReportStandard& standard : data.Standards) {
            QString row = Column(standard.Model, 20) + Column(standard.Serial, 16)
                + Column(standard.Due.toString(Qt::ISODate), 10) + standard.Certificate;
            // The mark is in words as well as red, so it also shows in CalibrationReportLines,
            // which carries no colours.
            if (standard.Overdue)
                row += QStringLiteral("  OVERDUE");
            add(Style::Table, row, standard.Overdue ? Red : 0);
        }
    }
    if (!data.Unregistered.isEmpty())
        add(Style::Text,
            QStringLiteral("Not in the standards register: ") + data.Unregistered.join(QStringLiteral(", ")));

    add(Style::Heading, QStringLiteral("Self calibration"));
    add(Style::Text, QStringLiteral("Self calibration: ") + OrDash(data.SelfCal));

    add(Style::Heading, QStringLiteral("Summary"));
    for (const ReportTest& test : data.Tests)
        add(Style::Table, Column(test.Name, 34) + ReportOutcomeText(test.Result),
            test.Result == ReportTest::Outcome::Fail ? Red : 0);

    add(Style::Heading, QStringLiteral("Results"));
    if (data.ResultLines.isEmpty())
        add(Style::Text, QStringLiteral("No result lines."));
    for (const QString& line : data.ResultLines)
        add(Style::Table, line);

    add(Style::Heading, QStringLiteral("Decision rule"));
    add(Style::Text, DecisionRuleText());
    add(Style::Heading, QStringLiteral("Overall verdict: ") + OverallVerdict(data));
    // An empty line draws nothing but still takes its 5 mm, leaving room to sign.
    add(Style::Text, QString());
    add(Style::Text, QStringLiteral("Performed by: ______________________________   Date: ______________"));
    add(Style::Text, QString());
    add(Style::Text, QStringLiteral("Checked by:   ______________________________   Date: ______________"));
    return lines;
}

// The text of a long line split at spaces into pieces of at most `width` characters.
QStringList Wrapped(const QString& text, int width)
{
    QStringList pieces;
    QString rest = text;
    while (rest.size() > width) {
        // The search runs backwards from index `width`, so a blank just after a full piece counts:
        // with width 5, "abcde fg" gives "abcde" and "fg".
        qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
        // No blank was found (-1), or only one at the very start, which would give an empty piece;
        // the text is cut at the full width instead.
        if (cut <= 0)
            cut = width;
        pieces << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    pieces << rest;
    return pieces;
}

// The lines as they fall on pages, a wrapped text line split in its pieces.
std::vector<std::vector<ReportLine>> Pages(const CalibrationReportData& data)
{
    std::vector<std::vector<ReportLine>> pages(1);
    double y = Top;
    for (const ReportLine& line : Layout(data)) {
        const QStringList pieces
            = line.Kind == Style::Text ? Wrapped(line.Text, 95) : QStringList { line.Text };
        for (const QString& piece : pieces) {
            // A heading never ends a page alone.
            const double needed
                = Height(line.Kind) + (line.Kind == Style::Heading ? 3 * Height(Style::Text) : 0);
            // A heading needs 10 + 15 = 25 mm, so it starts at 247 mm at the latest. The test for
            // an empty page keeps a blank page from being left behind when a line would not fit
            // even on a fresh one.
            if (y + needed > Bottom && !pages.back().empty()) {
                pages.emplace_back();
                y = Top;
            }
            pages.back().push_back({ line.Kind, piece, line.Colour });
            y += Height(line.Kind);
        }
    }
    return pages;
}

} // namespace

QString ReportOutcomeText(ReportTest::Outcome outcome)
{
    switch (outcome) {
    case ReportTest::Outcome::Pass:
        return QStringLiteral("PASS");
    case ReportTest::Outcome::Fail:
        return QStringLiteral("FAIL");
    case ReportTest::Outcome::NotApplicable:
        return QStringLiteral("not applicable to this model");
    case ReportTest::Outcome::NotRun:
        return QStringLiteral("not run");
    }
    return QStringLiteral("not run");
}

// One failure decides at once, whatever else is missing. Tests that do not apply count neither
// way: Pass with NotApplicable gives PASS, Pass with NotRun gives INCOMPLETE. An empty list, or
// one with nothing but NotApplicable, is INCOMPLETE too, since a PASS needs at least one passed
// test.
QString OverallVerdict(const CalibrationReportData& data)
{
    bool anyPassed = false;
    bool allRun = true;
    for (const ReportTest& test : data.Tests) {
        if (test.Result == ReportTest::Outcome::Fail)
            return QStringLiteral("FAIL");
        anyPassed = anyPassed || test.Result == ReportTest::Outcome::Pass;
        allRun = allRun && test.Result != ReportTest::Outcome::NotRun;
    }
    return anyPassed && allRun ? QStringLiteral("PASS") : QStringLiteral("INCOMPLETE");
}

QString DecisionRuleText()
{
    return QStringLiteral(
        "Each reading is judged against the limits of the verification procedure: PASS means within the "
        "limits, \">PASS\" means within the limits but outside the inner 70 % of the band between them, and "
        "FAIL means outside the limits or a reading that could not be taken.");
}

QString CalibrationReportTitle(const CalibrationReportData& data)
{
    return QStringLiteral("Calibration Report %1 %2").arg(data.Model, data.Serial).trimmed();
}

QString CalibrationReportFileName(const QString& model, const QString& serial, const QDate& date)
{
    QString name
        = QStringLiteral("%1 %2 %3.pdf").arg(model.trimmed(), serial.trimmed(), date.toString(Qt::ISODate));
    for (QChar& c : name) {
        // Done before simplified(), which would otherwise turn a tab or line feed inside the name
        // into a blank instead of "-".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('-');
    }
    // Closes the gap a missing part leaves: without a serial, two blanks before the date become
    // one.
    return name.simplified();
}

// Takes the pages rather than the raw layout, so wrapped text comes out in its pieces and empty
// lines stay in. The page footers are not part of it.
QStringList CalibrationReportLines(const CalibrationReportData& data)
{
    QStringList text;
    for (const auto& page : Pages(data)) {
        for (const ReportLine& line : page)
            text << line.Text;
    }
    return text;
}

void PrintCalibrationReport(PrintTarget& target, const CalibrationReportData& data)
{
    // All pages are laid out first because each footer states the total.
    const auto pages = Pages(data);
    const int count = static_cast<int>(pages.size());
    for (int page = 0; page < count; ++page) {
        if (page > 0)
            target.NewPage();
        SetStyle(target, Style::Text);
        PrintText(target, PageFooter(page + 1, count), 90, FooterY, 0);
        double y = Top;
        for (const ReportLine& line : pages[static_cast<std::size_t>(page)]) {
            SetStyle(target, line.Kind);
            // A heading stands apart from what is above it.
            const double gap = line.Kind == Style::Heading ? 3.0 : 0.0;
            if (!line.Text.isEmpty())
                PrintText(target, line.Text, Left, y + gap, line.Colour);
            // The gap is not added: a heading's 10 mm already include its 3 mm, as Pages counted
            // them.
            y += Height(line.Kind);
        }
    }
}

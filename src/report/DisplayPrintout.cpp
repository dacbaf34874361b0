/*
 * Splits the display's text into lines, then counts the pages before drawing anything, because
 * each footer states the total.
 */
#include "report/DisplayPrintout.h"

#include "report/PrintText.h"

QStringList DisplayLines(const QString& display)
{
    // Splitting an empty string would give one empty line, and so a printed page.
    if (display.isEmpty())
        return {};
    QStringList lines = display.split(QLatin1Char('\n'));
    // A final line feed ends the last line rather than starting another.
    if (display.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString PageFooter(int page, int pages)
{
    return QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" of ") + QString::number(pages);
}

void PrintDisplay(PrintTarget& target, const QString& display)
{
    const QStringList lines = DisplayLines(display);
    if (lines.isEmpty())
        return;
    target.SetFont(QStringLiteral("Courier New"), 10);
    // Rounds up: 48 lines give 95 / 48 = 1 page, 49 give 96 / 48 = 2.
    const int pages = static_cast<int>((lines.size() + PrintLinesPerPage - 1) / PrintLinesPerPage);
    int page = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % PrintLinesPerPage == 0) {
            ++page;
            if (i > 0)
                target.NewPage();
            // The last of 48 lines falls at 20 + 47 * 5 = 255 mm, 10 mm above the footer.
            PrintText(target, PageFooter(page, pages), 85, 265, 0);
            PrintText(target, lines[i], 15, 20, 0);
        } else {
            PrintText(target, lines[i], 15, -5, 0);
        }
    }
}

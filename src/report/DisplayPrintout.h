#pragma once

#include <QString>
#include <QStringList>

class PrintTarget;

// The printout of the main display: Courier New 10, 48 lines a page from
// 20 mm down in 5 mm steps, each page with the footer "Page n of m".

constexpr int PrintLinesPerPage = 48;

// The display's lines (they end in CR LF; the last may have no line end).
// An empty display has none.
QStringList DisplayLines(const QString& display);

// The footer of page `page` of `pages`: "Page 1 of 3".
QString PageFooter(int page, int pages);

// Prints the display on the target; nothing at all for an empty display.
void PrintDisplay(PrintTarget& target, const QString& display);

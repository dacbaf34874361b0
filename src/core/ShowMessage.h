#pragma once

#include <QString>

struct Context;

// The program's message call: text, style code, title -> button code.
int ShowMessage(Context& ctx, const QString& text, int style, const QString& title);

// The please-wait status window: "" removes it, "+text" appends a line.
void ShowInfo(Context& ctx, const QString& text);

// Counts the time from now, on the program's clock, under the status note
// against the expected seconds (0: no expectation).
void ShowInfoTimer(Context& ctx, double expectedSeconds);

// The status note's timer line: "Elapsed 1:23 of about 5:00", or without an
// expectation "Elapsed 1:23". Whole seconds, rounded down.
QString ElapsedText(double elapsedSeconds, double expectedSeconds);

#pragma once

#include <QString>

struct Context;

// The program's message call: text, style code, title -> button code.
int ShowMessage(Context& ctx, const QString& text, int style, const QString& title);

// The please-wait status window: "" removes it, "+text" appends a line.
void ShowInfo(Context& ctx, const QString& text);

#pragma once

#include <QString>

struct Context;

// The user's default printer, kept by the print system (a per-user default
// of the CUPS client configuration).

// The default printer's name ("queue" or "queue/instance"), "" when none.
QString DefaultPrinter();

// Makes the named printer the default. 0 on success, else the print
// system's error code (never 0).
int SetDefaultPrinter(const QString& name);

// The same, telling the operator when it fails ("SetPrinterFailed. Error
// code: " + code, OK style, no title); the caller goes on either way.
void SetDefaultPrinter(Context& ctx, const QString& name);

// Leaves the user without a default of their own, so the print system's
// default applies again. 0 on success, else the print system's error code.
int ClearDefaultPrinter();

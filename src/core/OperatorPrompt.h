#pragma once

#include <QString>

struct Context;

// A test's instruction to the operator: the information style (64) plus the
// button set (0 OK, 1 OK/Cancel, 4 Yes/No), titled with the running test's
// name. Cancel or No sets AbortTest, which the test honours.
void OperatorPrompt(Context& ctx, const QString& text, int buttons);

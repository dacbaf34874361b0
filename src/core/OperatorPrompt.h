#pragma once

#include "core/Operator.h"

#include <QString>

struct Context;

// A test's instruction to the operator: the information style plus the
// button set (StyleOk, StyleOkCancel or StyleYesNo), titled with the running test's
// name. Cancel or No sets AbortTest, which the test honours.
void OperatorPrompt(Context& ctx, const QString& text, MessageStyle buttons);

#pragma once

#include "app/TestProtocol.h"
#include "core/ScriptedOperator.h"

#include <QString>
#include <functional>

// A way out of a running test as a row of cases gives it: the prompt whose
// text holds `cancelText` is answered Cancel, and Exit Test is pressed when
// the scope is sent `exitAt`; either may be null. `onCommand` is the scope's
// hook that sees each command before it is answered.
void AbortAt(ScriptedOperator& op, std::function<void(const QString&)>& onCommand, TestProtocol& protocol,
    const char* cancelText, const char* exitAt);

#pragma once

#include "core/ScopeReading.h"

#include <QString>

struct Context;

// A reading of the scope under test: the query's answer as a number with its
// state. A lost answer is a lost reading (its bus failure is the reading's,
// not the next line's); 9.9E37 or an answer without a number is not valid.
ScopeReading ReadScope(Context& ctx, const QString& query);

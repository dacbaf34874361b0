#pragma once

#include <QLatin1String>
#include <QString>
#include <initializer_list>

// A list of exact ScopeModel texts, kept beside the test that needs it: the
// procedures choose model-dependent settings by such lists, a model in no
// list taking the value given for all others.
using ModelList = std::initializer_list<const char*>;

inline bool IsOneOf(const QString& model, ModelList list)
{
    for (const char* entry : list) {
        if (model == QLatin1String(entry))
            return true;
    }
    return false;
}

#pragma once

#include "scope/ScopeCatalogue.h"

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

// A list of exact ScopeModel texts, kept beside the test that needs it: the
// procedures choose model-dependent settings by such lists, a model in no
// list taking the value given for all others. Every text is checked against
// the scope catalogue while it compiles, so a misspelt model cannot silently
// fall to that default.
class ModelList {
public:
    consteval ModelList(std::initializer_list<const char*> models)
    {
        for (const char* model : models) {
            if (!InCatalogue(model))
                throw "a model list names a model that is not in the scope catalogue";
            Models[Count++] = model;
        }
    }

    const char* const* begin() const { return Models.data(); }
    const char* const* end() const { return Models.data() + Count; }
    std::size_t size() const { return Count; }

private:
    static consteval bool InCatalogue(const char* model)
    {
        for (const ScopeModelInfo& entry : ScopeCatalogueTable) {
            if (std::string_view(entry.Model) == std::string_view(model))
                return true;
        }
        return false;
    }

    std::array<const char*, ScopeCatalogueTable.size()> Models {};
    std::size_t Count = 0;
};

inline bool IsOneOf(const QString& model, const ModelList& list)
{
    for (const char* entry : list) {
        if (model == QLatin1String(entry))
            return true;
    }
    return false;
}

#pragma once

#include "core/ProgramState.h"
#include "scope/ScopeCatalogue.h"

#include <QString>

// Gives a program state the identity of a catalogue model: its name, its
// class and whether that class is 22.
inline void IdentifyModel(ProgramState& state, const QString& model)
{
    const ScopeModelInfo* info = FindScopeModel(model);
    state.ScopeModel = model;
    state.ScopeClass = info ? info->Class : 0;
    state.ScopeClass22 = IsClass22(state.ScopeClass);
}

// A program state identified as a catalogue model.
struct ModelState : ProgramState {
    explicit ModelState(const QString& model) { IdentifyModel(*this, model); }
};

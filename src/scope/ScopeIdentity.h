#pragma once

#include <QString>

struct Context;

// Finding and identifying the scope under test at start-up. The main window
// calls, in this order: FindScope, the instrument searches (they claim their
// own listeners), then IdentifyScope and the rest of the identity steps, for
// which CompleteScopeIdentity runs them all.

// Claims the listener that answers "ID?" with TDS 5, TDS 6 or TDS 7 (any
// case) and sets ScopeDevice. Without such a listener the not-found message
// names the answers received and the program ends.
void FindScope(Context& ctx);

// Reads the identification and sets ScopeName, ScopeModel, ScopeClass,
// ScopeClass22 and LogFolderName. A model outside the catalogue is refused
// with "<name> is currently NOT supported." and the program ends.
void IdentifyScope(Context& ctx);

// Sets ScopeFirmware from the "FV:v" part of the identification.
void ReadScopeFirmware(Context& ctx);

// "<ScopeName>, F/W: v<ScopeFirmware>".
QString ScopeLabelText(const Context& ctx);

// Disables the test menu items the model does not have.
void DisableModelMenus(Context& ctx);

// IdentifyScope, ReadScopeFirmware, the label (kept in Label1Caption and
// returned) and DisableModelMenus, in this order.
QString CompleteScopeIdentity(Context& ctx);

// The parts of an identification answer, exposed for the tools that parse it.
QString ScopeNameFromAnswer(const QString& answer);
QString FirmwareFromAnswer(const QString& answer);

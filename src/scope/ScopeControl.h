#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct Context;

// Putting the scope under test into known states.

// "*RST" (waiting for it), then "*CLS" and "CLEARM".
void ResetScope(Context& ctx);

// Start-up preparation: factory settings, status enables, headers off,
// with the status window showing what goes on.
void InitScope(Context& ctx);

// Waits until the scope answers "*OPC?", within the NI timeout code given;
// the scope's own timeout code is in force again afterwards.
void WaitOpc(Context& ctx, int timeoutCode);

// Sets a timeout code on the scope for a long operation and puts the
// scope's own code back when it ends, also when the program ends on the way.
class ScopeTimeout {
public:
    ScopeTimeout(Context& ctx, int code);
    ~ScopeTimeout();
    ScopeTimeout(const ScopeTimeout&) = delete;
    ScopeTimeout& operator=(const ScopeTimeout&) = delete;

private:
    Context& Ctx;
    int16_t Device;
    int Saved;
};

// Sends a query to the scope and reads one answer of at most `maxBytes`
// straight from the driver. Returns false when the query could not be
// written or read (the error was reported).
bool QueryScopeOnce(Context& ctx, const QString& command, long maxBytes, QByteArray& answer);

#pragma once

#include <QString>

struct Context;

// Putting the scope under test into known states, and its self calibration.

// "*RST" (waiting for it), then "*CLS" and "CLEARM".
void ResetScope(Context& ctx);

// Start-up preparation: factory settings, status enables, headers off,
// with the status window showing what goes on.
void InitScope(Context& ctx);

// Waits until the scope answers "*OPC?", within the NI timeout code given;
// the scope's own timeout code is in force again afterwards.
void WaitOpc(Context& ctx, int timeoutCode);

// Signal-path compensation with its dialogue. `duration` is the time in
// minutes as text: positive asks and mentions it, "0" asks without it, ""
// does not ask, a leading "-" does not ask but shows the time in the status
// window.
void SelfCal(Context& ctx, const QString& duration);

// The "Self &Cal (SPC)" menu item: no signal may stay routed to the scope,
// then SelfCal with 5 minutes.
void SelfCalMenu(Context& ctx);

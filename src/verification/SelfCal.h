#pragma once

#include <QString>

struct Context;

// The scope's signal-path compensation (SPC), the first step of a
// verification.

// Self calibration with its dialogue. `duration` is the time in minutes as
// text: positive asks and mentions it, "0" asks without it, "" does not ask,
// a leading "-" does not ask but shows the time in the status window.
void SelfCal(Context& ctx, const QString& duration);

// The "Self &Cal (SPC)" menu item: no signal may stay routed to the scope,
// then SelfCal with 5 minutes.
void SelfCalMenu(Context& ctx);

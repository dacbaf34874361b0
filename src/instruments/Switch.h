#pragma once

#include <QString>

struct Context;

// The signal routing switch: two SI 5020 relay matrices wired as the
// station's switch configuration describes (NAME:RELAYS;NAME:RELAYS;...).

// Connects the named signal points of a comma-separated path ("CH1,CALIB"):
// each unit is initialised and then closes the relays of the names, so the
// units hold exactly this path. A leading "-" on a name closes only its
// first relay. An empty path opens all relays. Waits 1 s for the relays.
// A name the configuration does not define is reported and nothing is sent.
void RouteSignal(Context& ctx, const QString& path);

// Both units initialised (all relays open) and back in local control.
void ResetSwitch(Context& ctx);

// True when `relays` is one or more relay codes the pair has: a bank letter
// A to D (C and D being the second unit's A and B) and a relay number 0-9.
bool AreRelayCodes(const QString& relays);

// The entries of a joined configuration (NAME:RELAYS;...) whose relays are
// relay codes. Every other entry is reported with the switch's command error
// and left out, so a path naming it is refused before anything is sent.
QString CheckSwitchConfig(Context& ctx, const QString& config);

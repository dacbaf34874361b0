#pragma once

#include <QString>

struct Context;

// The instrument roles, found once at start-up right after the scope has
// claimed its listener. Each search is quiet: an instrument that does not
// answer leaves its role empty. Call them in this order, because each
// listener is handed out only once: FindAttenuator, FindSignalGenerator,
// FindCalibrationGenerator, FindCalibrator, FindSwitch.

// AT 5010 attenuator; a second AT 5010 takes the PG 509 role.
void FindAttenuator(Context& ctx);
// R&S SME, Fluke 606x or SG 5030, first match wins.
void FindSignalGenerator(Context& ctx);
// CG 5001/5011.
void FindCalibrationGenerator(Context& ctx);
// Fluke 5100A/B (answers exactly "0.").
void FindCalibrator(Context& ctx);
// Two SI 5020 units with the station's "SI5020.cfg", or one SI 5010. Without
// a readable configuration file the station has no switch.
void FindSwitch(Context& ctx);

// The whole search of the start-up: the scope first, then the roles above in
// their order. The identification of the scope is left to the caller.
void FindScopeAndInstruments(Context& ctx);

// The switch configuration text from the file: every line ended by ";",
// lines joined. Returns false, with *error saying why, when the file cannot
// be read or is no switch configuration by its size.
bool ReadSwitchConfig(const QString& path, QString& config, QString* error = nullptr);

// On the main window's first activation: offers auto mode when the whole
// instrument set is present, loads the compensation data on Yes, sets
// AutoMode, the caption suffix and the "DisableAuto" menu item. Cancel ends
// the program.
void DecideAutoMode(Context& ctx);

#pragma once

#include "history/HistoryLocation.h"
#include "history/HistoryStore.h"

#include <memory>

struct Context;
class HistoryRecorder;
class Station;
class TestProtocol;

// Puts a session together on its station, the same for the window and for
// veriscope-run: the context reaches the bus, the clock and the station files
// through it; the protocol knows whether the station is simulated and what
// the bus is reached through; with a history location, every finished test
// goes to the calibration history through `history`, which outlives the
// protocol. Returns the station as the history records it.
HistoryStation AssembleSession(Context& ctx, TestProtocol& protocol, const Station& station,
    const HistoryLocation* where, std::unique_ptr<HistoryRecorder>& history);

#pragma once

#include <QString>
#include <cstdint>

struct Context;

// The console's bus traffic on its own handle. Plain synchronous calls: the
// window runs them off its thread, the command-line console directly.

// The console's handle: got once per program run from FindDevice with an
// empty query (every listener polled, the first one addressed). 0 while the
// bus has no listener.
int16_t OpenConsoleDevice(Context& ctx);

// Makes the console's handle address the device at `address`.
void AddressConsole(Context& ctx, int address);

// Writes `message` unless it is empty; then, for a query, reads the answer
// unless the last send failed. Returns whether an answer was read.
bool ConsoleTransfer(Context& ctx, const QString& message, bool query, QString* answer);

struct IdQueries {
    bool Id = true; // "ID?"
    bool Idn = true; // "*IDN?"
    bool AddCr = false;
    bool AddLf = false;
};
// One device's identification for "Id All": "ID?" then, if that times out,
// "*IDN?" (only those checked), each waited for T300ms. The cleaned answer,
// or "No response". Leaves the handle addressed to `address` and given the
// default timeout back.
QString IdentifyDevice(Context& ctx, int address, const IdQueries& queries);

// Serial-polls the addressed device; -1 when the poll failed (the GPIB
// error has been reported).
int ConsoleSerialPoll(Context& ctx);

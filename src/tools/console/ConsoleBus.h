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

// Syntax-check methods of a device.
enum SyntaxMethod : int { SyntaxSerialPoll = -1, SyntaxNone = 0, SyntaxStatusRegisters = 1 };

// Writes `message` unless it is empty; then, for a query, reads the answer
// unless the last send failed. With a syntax-check method the device is
// prepared before and asked after the write; a syntax error sets
// *syntaxError and LastSendFailed, so nothing is read. Returns whether an
// answer was read.
bool ConsoleTransfer(Context& ctx, const QString& message, bool query, QString* answer,
    int method = SyntaxNone, bool* syntaxError = nullptr);

// Before a send: "*CLS" for the status-register method, then up to 25
// serial polls until the status byte is 0, so the check after the write
// sees only what this message causes.
void PrepareSyntaxCheck(Context& ctx, int method);
// After a write: waits up to 300 ms for a service request, then polls. True
// (and LastSendFailed set) when the status byte is an error value of the
// method: 97 or 113 for the serial poll, 96 or 112 for status registers.
bool CheckSyntax(Context& ctx, int16_t device, int method);
// The status-register method's device setup: selected device clear, then
// the command-error bit routed into a service request.
void SetUpStatusRegisters(Context& ctx, int address);

struct FileTransfer {
    bool Done = false; // false: the write failed or was a syntax error, nothing read
    bool SyntaxError = false;
    bool TimedOut = false;
    long Bytes = 0;
    // Set: the file could not be written, and why; an earlier file of that
    // name is kept as it was.
    QString FileError;
};
// The answer to `query` straight into the file `path` (no line ends added),
// read with the time-out raised to T100s and set back afterwards. The file
// is replaced whole once the answer is in (a time-out keeps what arrived);
// only a regular file is replaced, and nothing is sent when `path` names
// something else or its folder takes no new file.
FileTransfer ReadAnswerToFile(Context& ctx, const QString& query, const QString& path, int method);
// The whole content of `path` to the addressed device, with T100s.
FileTransfer WriteFileToDevice(Context& ctx, const QString& path);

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

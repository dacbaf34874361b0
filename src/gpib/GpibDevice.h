#pragma once

#include <QString>
#include <cstdint>

struct Context;

// The GPIB device layer: board initialisation, device lookup by
// identification answer, send/receive/query with uniform error reporting,
// and the wait that all settling goes through. All functions use
// ctx.Driver, ctx.Time, ctx.Op and the GpibState of ctx.State. Every failed
// write or read (error or time-out) sets BusFailedSinceResult, which the
// test protocol turns into a failed result line; GpibQueryAnswer alone hands
// its loss to its caller instead.

void GpibInitBus(Context& ctx, int mode);
int16_t FindDevice(Context& ctx, const QString& query, const QString& expected);
void GpibSend(Context& ctx, int16_t device, const QString& command);
QString GpibReceive(Context& ctx, int16_t device);
QString GpibQuery(Context& ctx, int16_t device, const QString& command);
// A query whose lost answer its caller handles: *lost says whether the write
// or the read failed, and that failure does not count against the next
// result line (BusFailedSinceResult keeps the value it had).
QString GpibQueryAnswer(Context& ctx, int16_t device, const QString& command, bool* lost);
void GpibCheckError(Context& ctx);
void Delay(Context& ctx, float seconds);
[[noreturn]] void ReportDeviceNotConfigured(Context& ctx);

// Bus text is 8-bit Latin-1.
QByteArray ToBus(const QString& text);
QString FromBus(const QByteArray& bytes);

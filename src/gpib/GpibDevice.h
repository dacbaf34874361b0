#pragma once

#include "core/ProgramEnd.h"

#include <QString>
#include <cstdint>
#include <utility>

struct Context;

// The bus is gone for good (GpibDriver::BusLost): the device layer reports
// it once and throws this from the call that met it, so the work at hand
// ends at once instead of asking every later call in vain. The test
// protocol ends the running test and the sequence on it; anywhere else it
// ends the program, as a Cancel in a GPIB ERROR does.
class GpibBusLost : public ProgramEnded {
public:
    explicit GpibBusLost(QString reason)
        : Reason(std::move(reason))
    {
    }
    const char* what() const noexcept override { return "the GPIB bus is lost"; }
    QString Reason;
};

// The text the device layer reports a lost bus with, and the runner prints.
QString BusLostText(const QString& reason);

// The GPIB device layer: board initialisation, device lookup by
// identification answer, send/receive/query with uniform error reporting,
// and the wait that all settling goes through. All functions use
// ctx.Driver, ctx.Time, ctx.Op and the GpibState of ctx.State; each throws
// GpibBusLost once the driver says the bus is lost. Every failed
// write or read (error or time-out) sets BusFailedSinceResult, which the
// test protocol turns into a failed result line; GpibQueryAnswer alone hands
// its loss to its caller instead.

void GpibInitBus(Context& ctx, int mode);
int16_t FindDevice(Context& ctx, const QString& query, const QString& expected);
void GpibSend(Context& ctx, int16_t device, const QString& command);
QString GpibReceive(Context& ctx, int16_t device);
// Gives an instrument back its front panel; nothing for an absent one (0) or
// without a bus.
void GpibGoToLocal(Context& ctx, int16_t device);
QString GpibQuery(Context& ctx, int16_t device, const QString& command);
// A query whose lost answer its caller handles: *lost says whether the write
// or the read failed, and that failure does not count against the next
// result line (BusFailedSinceResult keeps the value it had).
QString GpibQueryAnswer(Context& ctx, int16_t device, const QString& command, bool* lost);
void GpibCheckError(Context& ctx);
// Throws GpibBusLost when the driver says the bus is lost, after telling the
// operator (once; Cancel ends the program); returns otherwise.
void CheckBusLost(Context& ctx);
void Delay(Context& ctx, float seconds);
[[noreturn]] void ReportDeviceNotConfigured(Context& ctx);

// Bus text is 8-bit Latin-1.
QByteArray ToBus(const QString& text);
QString FromBus(const QByteArray& bytes);

/*
 * Keeps a device's answers in a first-in, first-out queue and stamps them with virtual time, so
 * that the answer of a busy device becomes readable later.
 */
#include "sim/SimDevice.h"

#include "core/Clock.h"

#include <utility>

SimDevice::SimDevice(QString name)
    : DeviceName(std::move(name))
{
}

SimDevice::~SimDevice() = default;

uint8_t SimDevice::SerialPoll()
{
    const uint8_t value = Status;
    Status &= static_cast<uint8_t>(~0x40);
    return value;
}

void SimDevice::DeviceClear()
{
    Output.clear();
}

void SimDevice::GoToLocal()
{
    IsRemote = false;
}

double SimDevice::OutputReadyAt() const
{
    return Output.empty() ? Now() : Output.front().ReadyAt;
}

QByteArray SimDevice::TakeOutput(long maxBytes, bool* end)
{
    if (Output.empty()) {
        if (end)
            *end = false;
        return {};
    }
    Pending& first = Output.front();
    if (maxBytes < 0)
        maxBytes = 0;
    // A short read leaves the rest at the front: a 10-byte answer read with maxBytes 4 comes as 4,
    // 4 and 2 bytes, and `end` is set with the last piece.
    QByteArray part = first.Data.left(maxBytes);
    first.Data.remove(0, part.size());
    const bool done = first.Data.isEmpty();
    if (done)
        Output.pop_front();
    if (end)
        *end = done;
    return part;
}

void SimDevice::QueueAnswer(const QByteArray& answer, double delay)
{
    Output.push_back({ answer, Now() + (delay > 0 ? delay : 0.0) });
}

double SimDevice::Now() const
{
    return BusClock ? BusClock->Now() : 0.0;
}

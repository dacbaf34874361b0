#include "core/Clock.h"

#include <chrono>
#include <thread>

double SteadyClock::Now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::Sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

VirtualClock::VirtualClock(double speed)
    : RealSpeed(speed)
{
}

double VirtualClock::Now() const
{
    std::lock_guard lock(Mutex);
    return Current;
}

void VirtualClock::Sleep(double seconds)
{
    if (seconds <= 0)
        return;
    const double speed = RealSpeed.load();
    if (speed > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / speed));
    Advance(seconds);
}

void VirtualClock::Advance(double seconds)
{
    if (seconds <= 0)
        return;
    std::lock_guard lock(Mutex);
    Current += seconds;
}

void VirtualClock::SetSpeed(double speed)
{
    RealSpeed.store(speed);
}

double VirtualClock::Speed() const
{
    return RealSpeed.load();
}

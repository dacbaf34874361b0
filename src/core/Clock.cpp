/*
 * Provides real time and virtual time behind one interface. VirtualClock adds waits to Current,
 * and with a speed above 0 it also spends real time on them.
 */
#include "core/Clock.h"

#include <algorithm>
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

VirtualClock::VirtualClock(double speed, Clock* realTime)
    : RealTime(realTime ? realTime : &OwnRealTime)
    , RealSpeed(speed)
{
}

double VirtualClock::Now() const
{
    std::lock_guard lock(Mutex);
    if (Waiter == 0)
        return Current;
    // With Sleep(10) at speed 5, the wait takes 2 real seconds; after 1 of them Now() gives
    // Current + 5. The clamp keeps a late wake-up from showing more than the 10 that Sleep adds at
    // the end.
    const double passed = (RealTime->Now() - Waiting.RealStart) * Waiting.Speed;
    return Current + std::clamp(passed, 0.0, Waiting.Length);
}

void VirtualClock::Sleep(double seconds)
{
    if (seconds <= 0)
        return;
    const double speed = RealSpeed.load();
    if (speed > 0) {
        unsigned ticket = 0;
        {
            std::lock_guard lock(Mutex);
            // Skips 0 when the counter wraps, since a Waiter of 0 means no wait.
            ticket = ++Waits == 0 ? ++Waits : Waits;
            Waiter = ticket;
            Waiting = { seconds, speed, RealTime->Now() };
        }
        // Sleeps without the lock so that other threads can call Now(). A SetSpeed meanwhile
        // affects only later waits.
        RealTime->Sleep(seconds / speed);
        std::lock_guard lock(Mutex);
        if (Waiter == ticket)
            Waiter = 0;
        // The whole wait at once, as without a speed: the end time is exact.
        Current += seconds;
        return;
    }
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

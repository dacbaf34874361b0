#pragma once

#include <atomic>
#include <mutex>

// Every wait of the program goes through one clock. Time is measured on a
// monotonic scale, so midnight and changes of the wall clock don't matter.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic scale; only differences are meaningful.
    virtual double Now() const = 0;

    // Blocks the calling thread for the given seconds without busy-waiting.
    virtual void Sleep(double seconds) = 0;
};

// Real time: a steady clock and a true sleep of the thread.
class SteadyClock : public Clock {
public:
    double Now() const override;
    void Sleep(double seconds) override;
};

// Virtual time for the simulated station: a wait moves the clock forward at
// once. With a speed factor above 0 each virtual second also takes
// 1/speed real seconds, so a person can follow a demonstration run; during
// such a wait Now() moves on with the real time passed, so another thread
// (a window showing the elapsed time) sees the wait progress. `realTime`
// measures and makes those real waits (a SteadyClock when null).
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double speed = 0.0, Clock* realTime = nullptr);

    double Now() const override;
    void Sleep(double seconds) override;

    // Moves time forward without any real wait (bus time-outs, device work).
    void Advance(double seconds);

    void SetSpeed(double speed);
    double Speed() const;

private:
    SteadyClock OwnRealTime;
    Clock* RealTime;
    mutable std::mutex Mutex;
    double Current = 0.0;
    std::atomic<double> RealSpeed;
    // The scaled wait in progress: its virtual length, its speed and when it
    // began in real time. One thread waits on a station's clock at a time;
    // Waiter tells a later wait's end from an earlier one's.
    struct Wait {
        double Length = 0.0;
        double Speed = 0.0;
        double RealStart = 0.0;
    };
    Wait Waiting;
    unsigned Waiter = 0;
    unsigned Waits = 0;
};

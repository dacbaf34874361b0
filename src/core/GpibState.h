#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Listener tables and flags of the GPIB device layer.
struct GpibState {
    // Entry 0: count; entries 1..n: primary addresses in bus order.
    std::array<int16_t, 15> ListenerList {};
    // Like ListenerList; an entry becomes 0 once handed out.
    std::array<int16_t, 15> UnclaimedListeners {};
    // Handle FindDevice gave to listener i.
    std::array<int16_t, 15> ListenerDevice {};
    // Listener i's answer to the query FindDevice matched it by, whole.
    std::array<QString, 15> ListenerIdentity {};
    struct Probe {
        int16_t State = 0; // 0: none open; -1: an open one is free for reuse
        int16_t Handle = 0;
    } ProbeDevice;
    int DefaultTimeout = 12; // Gpib::T3s
    bool LastSendFailed = false;
    // A write or read failed (error or time-out) since the test protocol last
    // printed a result line: the reading behind the next one is not real.
    bool BusFailedSinceResult = false;
    // The lost bus was reported to the operator: later calls end the work
    // at hand without asking again.
    bool BusLostReported = false;
};

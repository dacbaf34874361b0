#pragma once

#include "gpib/GpibDriver.h"
#include "sim/SimBus.h"
#include "support/TestDevices.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// ibwait as a network backend does it, over its adapter or gateway on a
// simulated bus: the same cases for each backend.

// A device that asks for service from its `from`-th serial poll on (0: never).
class LateRequester : public ScriptDevice {
public:
    explicit LateRequester(int from)
        : From(from)
    {
    }
    uint8_t SerialPoll() override
    {
        if (From > 0 && Polls + 1 >= From)
            RaiseService();
        return ScriptDevice::SerialPoll();
    }

private:
    int From;
};

struct WaitCase {
    const char* Name;
    int RequestFromPoll; // see LateRequester
    int Mask;
    int Tmo;
    int Set; // status bits the wait must set
    int Clear; // and those it must not
    int Error; // iberr, where ERR is set
    int MinPolls;
    int MaxPolls;
    bool UnknownHandle = false;
};

inline void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.Name;
}

inline const WaitCase WaitCases[] = {
    { "RequestBeforeTheWait", 1, Gpib::TIMO | Gpib::RQS, Gpib::T10s, Gpib::RQS, Gpib::ERR | Gpib::TIMO, -1, 1,
        1 },
    { "RequestWhileWaiting", 3, Gpib::TIMO | Gpib::RQS, Gpib::T100s, Gpib::RQS, Gpib::ERR | Gpib::TIMO, -1, 3,
        INT_MAX },
    { "NoRequestWithinTheTimeOut", 0, Gpib::TIMO | Gpib::RQS, Gpib::T300ms, Gpib::TIMO, Gpib::ERR | Gpib::RQS,
        -1, 1, INT_MAX },
    { "NoTimeOutAskedLooksOnce", 0, Gpib::RQS, Gpib::T100s, Gpib::CMPL, Gpib::ERR | Gpib::RQS | Gpib::TIMO,
        -1, 1, 1 },
    { "HandleWithoutTimeOutLooksOnce", 0, Gpib::TIMO | Gpib::RQS, Gpib::TNONE, Gpib::CMPL,
        Gpib::ERR | Gpib::RQS | Gpib::TIMO, -1, 1, 1 },
    { "CompletionIsThereAtOnce", 1, Gpib::CMPL | Gpib::RQS, Gpib::T10s, Gpib::CMPL, Gpib::ERR | Gpib::RQS, -1,
        0, 0 },
    { "NoBitsIsThereAtOnce", 1, 0, Gpib::T10s, Gpib::CMPL, Gpib::ERR | Gpib::RQS, -1, 0, 0 },
    { "BitTheWaitDoesNotKnow", 1, Gpib::SRQI | Gpib::RQS, Gpib::T10s, Gpib::ERR, Gpib::RQS, Gpib::EARG, 0,
        0 },
    { "HandleNeverOpened", 1, Gpib::TIMO | Gpib::RQS, Gpib::T10s, Gpib::ERR, Gpib::RQS, Gpib::EDVR, 0, 0,
        true },
};

// Puts the case's device at address 12 of `bus` and waits on it through `driver`.
inline void CheckWait(GpibDriver& driver, SimBus& bus, const WaitCase& c)
{
    auto device = std::make_shared<LateRequester>(c.RequestFromPoll);
    bus.Attach(12, device);
    const int ud = c.UnknownHandle ? 999 : driver.ibdev(0, 12, 0, c.Tmo, 1, 0);
    ASSERT_GT(ud, 0);
    const int status = driver.ibwait(ud, c.Mask);
    EXPECT_EQ(status & c.Set, c.Set) << std::hex << status;
    EXPECT_EQ(status & c.Clear, 0) << std::hex << status;
    EXPECT_EQ(driver.Status().ibsta, status);
    if (c.Error >= 0) {
        EXPECT_EQ(driver.Status().iberr, c.Error);
    }
    EXPECT_GE(device->Polls, c.MinPolls);
    EXPECT_LE(device->Polls, c.MaxPolls);
}

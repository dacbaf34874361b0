/*
 * Sends the calls made through the context's driver into a fault injector and on to a simulated
 * bus, which runs on the context's own clock. Tests attach devices to the bus and can look past
 * the injector at the bus itself.
 */
#pragma once

#include "core/ProgramEnd.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "sim/SimBus.h"
#include "support/FaultDriver.h"
#include "support/TestContext.h"
#include "support/TestDevices.h"

#include <gtest/gtest.h>
#include <memory>

// A context on a simulated bus, with a fault-injecting driver in between.
struct GpibFixture : ::testing::Test {
    TestContext T;
    SimBus Bus { T.Time };
    FaultDriver Driver { Bus };
    Context& Ctx = T.Ctx;

    GpibFixture() { Ctx.Driver = &Driver; }

    std::shared_ptr<IdDevice> AddId(int address, const QByteArray& id)
    {
        auto device = std::make_shared<IdDevice>(id);
        Bus.Attach(address, device);
        return device;
    }

    std::shared_ptr<ScriptDevice> AddScript(int address)
    {
        auto device = std::make_shared<ScriptDevice>();
        Bus.Attach(address, device);
        return device;
    }

    // Asks the bus directly, so the question does not show up among the driver's recorded calls.
    int TimeoutOf(int handle)
    {
        int value = -1;
        Bus.ibask(handle, Gpib::IbaTMO, &value);
        return value;
    }

    int PadOf(int handle)
    {
        int value = -1;
        Bus.ibask(handle, 1, &value);
        return value;
    }
};

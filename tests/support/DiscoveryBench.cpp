/*
 * Wires a simulated bus and a recording host into a test context and fills the bus with scripted
 * devices. Construction leaves the bus uninitialised, so a test can attach its devices before it
 * calls InitBus.
 */
#include "support/DiscoveryBench.h"

#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"

DiscoveryBench::DiscoveryBench()
    : Ctx(Test.Ctx)
{
    Ctx.Driver = &Bus;
    Ctx.Host = &Host;
    Ctx.State.DefaultTimeout = Gpib::T3s;
}

std::shared_ptr<IdDevice> DiscoveryBench::AddDevice(int address, const QByteArray& id)
{
    auto device = std::make_shared<IdDevice>(id);
    Bus.Attach(address, device);
    return device;
}

QByteArray DiscoveryBench::ScopeId(const QByteArray& model, const QByteArray& firmware)
{
    // ScopeId("754D", "v4.2e") gives "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e".
    return "ID TEK/TDS " + model + ",CF:91.1CT,FV:" + firmware;
}

std::shared_ptr<IdDevice> DiscoveryBench::AddScope(
    int address, const QByteArray& model, const QByteArray& firmware, const QByteArray& calAnswer)
{
    auto scope = std::make_shared<IdDevice>(ScopeId(model, firmware), "\n");
    scope->Reply("*OPC?", "1\n");
    scope->Reply("*CAL?", calAnswer);
    Bus.Attach(address, scope);
    return scope;
}

void DiscoveryBench::InitBus()
{
    GpibInitBus(Ctx, 1);
}

int DiscoveryBench::ScopeTimeoutCode()
{
    // The caller gets -1 when ibask writes no value, as its status is not looked at.
    int code = -1;
    Bus.ibask(Ctx.State.ScopeDevice, Gpib::IbaTMO, &code);
    return code;
}

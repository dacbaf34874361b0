/*
 * Points a test context at a simulated bus and a recording host, and attaches scripted devices
 * that the code under test can find. The bus stays uninitialised until InitBus is called, which
 * leaves room to attach devices first.
 */
#include "support/DiscoveryFixture.h"

#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"

DiscoveryFixture::DiscoveryFixture()
    : Ctx(Test.Ctx)
{
    Ctx.Driver = &Bus;
    Ctx.Host = &Host;
    Ctx.State.DefaultTimeout = Gpib::T3s;
}

std::shared_ptr<IdDevice> DiscoveryFixture::AddDevice(int address, const QByteArray& id)
{
    auto device = std::make_shared<IdDevice>(id);
    Bus.Attach(address, device);
    return device;
}

QByteArray DiscoveryFixture::ScopeId(const QByteArray& model, const QByteArray& firmware)
{
    return "ID TEK/TDS " + model + ",CF:91.1CT,FV:" + firmware;
}

std::shared_ptr<IdDevice> DiscoveryFixture::AddScope(
    int address, const QByteArray& model, const QByteArray& firmware, const QByteArray& calAnswer)
{
    auto scope = std::make_shared<IdDevice>(ScopeId(model, firmware), "\n");
    scope->Reply("*OPC?", "1\n");
    // calAnswer is handed on as given, so the caller supplies its line end, as the default "0\n"
    // does.
    scope->Reply("*CAL?", calAnswer);
    Bus.Attach(address, scope);
    return scope;
}

void DiscoveryFixture::InitBus()
{
    GpibInitBus(Ctx, 1);
}

int DiscoveryFixture::ScopeTimeoutCode()
{
    // This start value comes back if ibask leaves it unwritten.
    int code = -1;
    Bus.ibask(Ctx.State.ScopeDevice, Gpib::IbaTMO, &code);
    return code;
}

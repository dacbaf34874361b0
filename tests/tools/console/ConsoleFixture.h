#pragma once

#include "core/ScriptedOperator.h"
#include "gpib/GpibDevice.h"
#include "sim/SimBus.h"
#include "support/TestContext.h"
#include "support/TestDevices.h"
#include "tools/console/ConsoleRunner.h"
#include "tools/console/ConsoleSettings.h"
#include "tools/console/ManualConsole.h"

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Options kept in memory, as the per-user store would keep them.
struct MemorySettings : ConsoleSettingsStore {
    std::map<QString, QString> Values;
    QString Read(const QString& key, const QString& defaultValue) override
    {
        const auto found = Values.find(key);
        return found == Values.end() ? defaultValue : found->second;
    }
    void Write(const QString& key, const QString& value) override { Values[key] = value; }
};

// A simulated bus with scriptable devices at chosen addresses, its
// listener tables filled, and a fresh data folder.
struct ConsoleBusFixture {
    TestContext T;
    SimBus Bus { T.Time };
    Context& Ctx = T.Ctx;
    MemorySettings Settings;
    QTemporaryDir DataRoot;

    using OtherDevices = std::vector<std::pair<int, std::shared_ptr<SimDevice>>>;

    // `others`: devices of other kinds, on the bus before it is searched.
    explicit ConsoleBusFixture(std::initializer_list<int> addresses, const OtherDevices& others = {})
    {
        Ctx.Driver = &Bus;
        for (int address : addresses) {
            auto device = std::make_shared<ScriptDevice>();
            Bus.Attach(address, device);
            Devices[address] = device;
        }
        for (const auto& [address, device] : others)
            Bus.Attach(address, device);
        GpibInitBus(Ctx, 1);
    }

    ScriptDevice& Device(int address) { return *Devices.at(address); }
    int PadOfConsole()
    {
        int value = -1;
        Bus.ibask(Ctx.State.ConsoleStatics.ConsoleDevice, 1, &value);
        return value;
    }

    std::map<int, std::shared_ptr<ScriptDevice>> Devices;
};

// A console opened and activated on a bus with the given listeners.
struct OpenConsole : ConsoleBusFixture {
    ImmediateRunner Runner;
    ManualConsole Console { Ctx, Runner, &Settings };

    explicit OpenConsole(std::initializer_list<int> addresses, const OtherDevices& others = {})
        : ConsoleBusFixture(addresses, others)
    {
        Console.Load(DataRoot.path());
        Console.Activate();
    }

    void SendText(const QString& text)
    {
        Console.TypeText(text);
        Console.Send();
    }
    QByteArray LastWritten(int address) { return Device(address).Received.back(); }
};

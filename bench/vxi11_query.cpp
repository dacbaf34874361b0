// One GpibQuery through the LAN gateway backend against the test gateway on
// loopback, beside the same query on the simulated bus alone: the
// difference is the gateway backend's per-query overhead (a device_write
// and a device_read, each one RPC call of a few words). The 0.1 s wait of
// GpibQuery runs on a virtual clock at speed 0, so it costs no real time.
// Goal: under 1 ms per query on loopback.

#include "Vxi11Emulator.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "gpib/GpibDevice.h"
#include "gpib/drivers/Vxi11Driver.h"
#include "sim/SimBus.h"
#include "sim/SimDevice.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

class AnswerDevice : public SimDevice {
public:
    AnswerDevice()
        : SimDevice(QStringLiteral("answer"))
    {
    }
    void Write(const QByteArray& message) override
    {
        if (message == "ID?")
            QueueAnswer("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n");
        else if (message.endsWith('?'))
            QueueAnswer("1.2345E-3\n");
    }
};

void Queries(benchmark::State& state, GpibDriver& driver, VirtualClock& clock, const char* goal)
{
    ScriptedOperator op;
    Context ctx;
    ctx.Driver = &driver;
    ctx.Time = &clock;
    ctx.Op = &op;
    GpibInitBus(ctx, 1);
    const int16_t device = FindDevice(ctx, "ID?", "TDS");
    if (device <= 0) {
        state.SkipWithError("no device found");
        return;
    }
    for (auto _ : state) {
        QString answer = GpibQuery(ctx, device, QStringLiteral("MEASU:MEAS1:VAL?"));
        benchmark::DoNotOptimize(answer);
    }
    if (!op.Messages().empty())
        state.SkipWithError("the query reported an error");
    state.SetLabel(goal);
}

void SimulatedBusQuery(benchmark::State& state)
{
    VirtualClock clock(0.0);
    SimBus bus(clock);
    bus.Attach(5, std::make_shared<AnswerDevice>());
    Queries(state, bus, clock, "the simulated bus alone");
}

void Vxi11LoopbackQuery(benchmark::State& state)
{
    VirtualClock busClock(0.0);
    SimBus bus(busClock);
    bus.Attach(5, std::make_shared<AnswerDevice>());
    Vxi11Emulator gateway(bus);
    QString error;
    if (!gateway.Listen(0, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    auto opened = Vxi11Driver::Open(QStringLiteral("127.0.0.1:%1").arg(gateway.Port()));
    if (!opened.Driver) {
        state.SkipWithError(qPrintable(opened.Error));
        return;
    }
    VirtualClock clock(0.0);
    Queries(state, *opened.Driver, clock, "goal: under 1 ms per query on loopback");
}

} // namespace

BENCHMARK(SimulatedBusQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(Vxi11LoopbackQuery)->Unit(benchmark::kMicrosecond);

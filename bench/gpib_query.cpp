// The device layer's own cost of one GpibQuery round trip on the simulated
// bus: write, turnaround wait, chunked read and trimming. The 0.1 s wait
// runs on a virtual clock at speed 0, so it costs no real time.
// Goal: under 20 us per query.

#include "core/Clock.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "gpib/GpibDevice.h"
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

void GpibQueryRoundTrip(benchmark::State& state)
{
    VirtualClock clock(0.0);
    SimBus bus(clock);
    ScriptedOperator op;
    Context ctx;
    ctx.Driver = &bus;
    ctx.Time = &clock;
    ctx.Op = &op;
    bus.Attach(5, std::make_shared<AnswerDevice>());
    GpibInitBus(ctx, 1);
    const int16_t device = FindDevice(ctx, "ID?", "TDS");
    if (device <= 0) {
        state.SkipWithError("no device found on the simulated bus");
        return;
    }

    for (auto _ : state) {
        QString answer = GpibQuery(ctx, device, QStringLiteral("MEASU:MEAS1:VAL?"));
        benchmark::DoNotOptimize(answer);
    }
    if (!op.Messages().empty())
        state.SkipWithError("the query reported an error");
    state.SetLabel("goal: under 20 us per query");
}

} // namespace

BENCHMARK(GpibQueryRoundTrip)->Unit(benchmark::kMicrosecond);

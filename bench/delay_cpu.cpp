// CPU time a real 2-second Delay uses on the steady clock: the wait must
// sleep, not spin. Goal: cpu_percent under 1 (% of one core).

#include "core/Clock.h"
#include "core/Context.h"
#include "gpib/GpibDevice.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace {

double ThreadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void DelayCpu(benchmark::State& state)
{
    SteadyClock clock;
    Context ctx;
    ctx.Time = &clock;
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuSeconds();
        const double wallStart = WallSeconds();
        Delay(ctx, 2.0f);
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.SetLabel("goal: cpu_percent under 1");
}

} // namespace

BENCHMARK(DelayCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

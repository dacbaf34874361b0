// Exit Test must take effect at once while a test runs on the worker thread:
// the goal is far below 50 ms per press even while the worker keeps the
// protocol busy printing result lines.
#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

static void BM_ExitTestWhileWorkerPrints(benchmark::State& state)
{
    ScriptedOperator op;
    VirtualClock clock;
    Context ctx;
    ctx.Op = &op;
    ctx.Time = &clock;
    HeadlessView view;
    TestProtocol protocol(ctx, view);
    TestProtocol::NameTests(ctx.State);
    ctx.State.CurrentTest = 1;
    protocol.BeginTest(QString());

    std::atomic<bool> stop { false };
    std::thread worker([&] {
        int n = 0;
        while (!stop) {
            protocol.PrintScreen(QStringLiteral("  CH 1   result line %1   PASS").arg(++n));
            if (n % 2000 == 0)
                protocol.SetDisplayText(QString());
        }
    });
    for (auto _ : state) {
        protocol.ExitTest();
        benchmark::DoNotOptimize(ctx.State.AbortTest.load());
        ctx.State.AbortTest = false;
    }
    stop = true;
    worker.join();
}
BENCHMARK(BM_ExitTestWhileWorkerPrints)->Unit(benchmark::kMicrosecond)->UseRealTime();

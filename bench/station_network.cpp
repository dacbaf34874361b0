// What one reading of a scope input costs the simulated station on a large
// net: the search for the source that reaches it and for the loads that share
// its net. A measurement reads its inputs several times, so a big station
// (1600 links) must still answer in well under a millisecond per input.
// Goal: under 0.5 ms per input at 1600 links.

#include "sim/StationNetwork.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

void InputSignalOnALargeNet(benchmark::State& state)
{
    const int links = static_cast<int>(state.range(0));
    const int nodes = links / 4;
    StationNetwork network;
    network.AddSource(QStringLiteral("SOURCE"), [] {
        Signal s;
        s.SignalKind = Signal::Kind::Sine;
        s.Amplitude = 1.0;
        s.Frequency = 100e6;
        return s;
    });
    auto add = [&network](const QString& from, const QString& to, double delay) {
        StationLink link;
        link.From = from;
        link.To = to;
        link.Delay = delay;
        network.AddLink(link);
    };
    std::mt19937 random(1600); // the same net every run
    std::uniform_int_distribution<int> node(0, nodes - 1);
    std::uniform_real_distribution<double> delay(0.1e-9, 5e-9);
    add(QStringLiteral("SOURCE"), QStringLiteral("N0"), 1e-9);
    add(QStringLiteral("SCOPE:CH1"), QStringLiteral("N%1").arg(nodes - 1), 1e-9);
    for (int i = 2; i < links; ++i)
        add(QStringLiteral("N%1").arg(node(random)), QStringLiteral("N%1").arg(node(random)), delay(random));
    if (!network.InputSignal(QStringLiteral("CH1")).Present()) {
        state.SkipWithError("the source does not reach the input");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize(network.InputSignal(QStringLiteral("CH1")));
    state.SetLabel("goal: under 0.5 ms per input at 1600 links");
}

} // namespace

BENCHMARK(InputSignalOnALargeNet)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

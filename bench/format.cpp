// Cost of building result lines: each measurement formats a few numbers and
// judges one reading, so a line must cost microseconds.
#include "core/Limits.h"
#include "core/ValueFormat.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

const std::array<float, 8> Values { 0.0123f, -0.0123f, 0.9996f, 1.5e-9f, 2.5e6f, 1000.0f, 12.345f, 99.96f };

void BM_StrForm(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrForm(Values[i++ % Values.size()]));
    }
}
BENCHMARK(BM_StrForm);

void BM_FormatValue(benchmark::State& state)
{
    // Benchmark arguments are whole numbers, so the format code is passed times ten: 32 gives 3.2,
    // -32 gives -3.2 and 1040 gives 104.0.
    const double code = state.range(0) / 10.0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatValue(Values[i++ % Values.size()], code));
    }
}
BENCHMARK(BM_FormatValue)->Arg(32)->Arg(-32)->Arg(1040)->Arg(0);

void BM_EngFormat(benchmark::State& state)
{
    // Made outside the loop so that only the formatting is timed.
    const QString unit = QStringLiteral("V");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EngFormat(Values[i++ % Values.size()], unit, 3.2));
    }
}
BENCHMARK(BM_EngFormat);

void BM_CheckLimits(benchmark::State& state)
{
    size_t i = 0;
    int16_t result = 0;
    for (auto _ : state) {
        const float measured = Values[i++ % Values.size()];
        benchmark::DoNotOptimize(CheckLimits(1.0f, 3.0f, 0, measured, result));
        // The value left in result is marked as used as well as the returned mark, so the compiler
        // cannot drop the work behind it.
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CheckLimits);

// A whole DC Gain style line: lower and upper limit, reading, mark.
void BM_ResultLine(benchmark::State& state)
{
    // The counter modulo 5 puts the reading 0 to 4 percent above nominal, from 0.35 to 0.364, so
    // successive lines do not all format the same number.
    size_t i = 0;
    int16_t result = 0;
    for (auto _ : state) {
        const float nominal = 0.35f;
        const float measured = nominal * (1.0f + 0.01f * static_cast<float>(i++ % 5));
        const QString line = EngFormat(LowerLimit(nominal, 2.0f), QString(), 3.2) + QLatin1Char('-')
            + EngFormat(UpperLimit(nominal, 2.0f), QStringLiteral(";V"), 3.2)
            + EngFormat(measured, QStringLiteral("V"), 3.2) + CheckLimits(nominal, 2.0f, 0, measured, result);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_ResultLine);

} // namespace

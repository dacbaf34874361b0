// The measurement system of the simulated scope: the units of each
// measurement and its value on an acquired record.

#include "sim/scope/ScopeAnalog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

using namespace ScopeAnalog;

namespace {

struct Stats {
    double Min = 0, Max = 0, High = 0, Low = 0, Mean = 0, Rms = 0;
    bool Edges = false; // enough amplitude to find edges
    std::vector<Crossing> Mid; // crossings of the mid reference
    double Mid50 = 0;
};

// Time between the points `j - 1` and `j` where the waveform passes `level`.
// The points alone put a step that falls between them half-way, whatever its
// real place, so a sharp edge would land on the sample grid; the waveform's
// own shape between the points, carrying their noise along, places it.
double CrossingTime(const std::vector<double>& v, double start, double step, size_t j, double level,
    const std::function<double(double)>& trace)
{
    const double a = start + (j - 1) * step;
    const double linear = a + (level - v[j - 1]) / (v[j] - v[j - 1]) * step;
    if (!trace)
        return linear;
    const double noiseA = v[j - 1] - trace(a);
    const double noiseB = v[j] - trace(a + step);
    auto above = [&](double t) {
        const double share = (t - a) / step;
        return trace(t) + noiseA + (noiseB - noiseA) * share - level;
    };
    const double fa = above(a), fb = above(a + step);
    // The points bracket the level; a waveform that does not (rounding) keeps the straight line.
    if (!(fa <= 0 && fb >= 0) && !(fa >= 0 && fb <= 0))
        return linear;
    double lo = 0.0, hi = 1.0;
    const bool risingHere = fa < fb;
    for (int i = 0; i < 48; ++i) {
        const double mid = (lo + hi) / 2.0;
        if ((above(a + mid * step) < 0) == risingHere)
            lo = mid;
        else
            hi = mid;
    }
    return a + (lo + hi) / 2.0 * step;
}

Stats Analyse(const std::vector<double>& v, double start, double step, bool histogram, double noise,
    double scale, const std::function<double(double)>& trace)
{
    Stats st;
    if (v.empty())
        return st;
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    st.Min = *mn;
    st.Max = *mx;
    double sum = 0, sq = 0;
    for (double x : v) {
        sum += x;
        sq += x * x;
    }
    st.Mean = sum / v.size();
    st.Rms = std::sqrt(sq / v.size());
    st.High = st.Max;
    st.Low = st.Min;
    if (histogram && st.Max > st.Min) {
        // The most frequent level in each half of the range.
        constexpr int bins = 200;
        std::vector<int> count(bins, 0);
        const double width = (st.Max - st.Min) / bins;
        for (double x : v)
            ++count[std::min(bins - 1, static_cast<int>((x - st.Min) / width))];
        const auto high = std::max_element(count.begin() + bins / 2, count.end());
        const auto low = std::max_element(count.begin(), count.begin() + bins / 2);
        st.High = st.Min + (std::distance(count.begin(), high) + 0.5) * width;
        st.Low = st.Min + (std::distance(count.begin(), low) + 0.5) * width;
        // Refine each to the mean of the points in its bin and the neighbours.
        auto refine = [&](double centre) {
            double s = 0;
            int n = 0;
            for (double x : v)
                if (std::abs(x - centre) <= 1.5 * width) {
                    s += x;
                    ++n;
                }
            return n ? s / n : centre;
        };
        st.High = refine(st.High);
        st.Low = refine(st.Low);
    }
    const double amplitude = st.High - st.Low;
    st.Mid50 = st.Low + amplitude / 2;
    st.Edges = amplitude >= std::max(0.3 * scale, 8.0 * noise) && amplitude > 0;
    if (!st.Edges)
        return st;
    const double band = std::max(0.05 * amplitude, 3.0 * noise);
    int state = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        int now = v[i] > st.Mid50 + band ? 1 : v[i] < st.Mid50 - band ? -1 : 0;
        if (now == 0 || now == state)
            continue;
        if (state != 0) {
            const bool rising = now == 1;
            size_t j = i;
            while (j > 0 && !(rising ? v[j - 1] < st.Mid50 : v[j - 1] > st.Mid50))
                --j;
            const double t = j > 0 ? CrossingTime(v, start, step, j, st.Mid50, trace) : start + j * step;
            st.Mid.push_back({ t, rising });
        }
        state = now;
    }
    return st;
}

// Time where the record passes `level` near index `from`, scanning in `direction`.
double LevelTime(const std::vector<double>& v, double start, double step, size_t from, double level,
    int direction, bool* found)
{
    long i = static_cast<long>(std::min(from, v.size() - 1));
    *found = false;
    while (i + direction >= 0 && i + direction < static_cast<long>(v.size())) {
        const double a = v[i], b = v[i + direction];
        if ((a - level) * (b - level) <= 0 && a != b) {
            *found = true;
            const double frac = (level - a) / (b - a);
            return start + (i + frac * direction) * step;
        }
        i += direction;
    }
    return 0.0;
}

const Crossing* FirstCrossing(const Stats& st, bool rising, bool forwards)
{
    if (forwards) {
        for (const Crossing& x : st.Mid)
            if (x.Rising == rising)
                return &x;
    } else {
        for (auto it = st.Mid.rbegin(); it != st.Mid.rend(); ++it)
            if (it->Rising == rising)
                return &*it;
    }
    return nullptr;
}

// At 2 ns/div and faster the record is interpolated between the digitizer's
// samples; an interpolator fault stretches the time intervals measured on it.
constexpr double InterpolatedScale = 2.1e-9;

} // namespace

QString MeasUnits(MeasType type)
{
    switch (type) {
    case MeasType::Frequency:
        return QStringLiteral("Hz");
    case MeasType::Burst:
    case MeasType::Delay:
    case MeasType::Fall:
    case MeasType::NegWidth:
    case MeasType::Period:
    case MeasType::PosWidth:
    case MeasType::Rise:
        return QStringLiteral("s");
    case MeasType::NegDuty:
    case MeasType::PosDuty:
    case MeasType::NegOvershoot:
    case MeasType::PosOvershoot:
        return QStringLiteral("%");
    case MeasType::Area:
    case MeasType::CycleArea:
        return QStringLiteral("Vs");
    case MeasType::Phase:
        return QStringLiteral("degrees");
    default:
        return QStringLiteral("V");
    }
}

double SimScope::Impl::Measure(const Settings::Measurement& m, bool displayOnly, bool* valid)
{
    *valid = false;
    if (m.Source1 < 1 || m.Source1 > 4)
        return Tek::NotValid;
    Record rec = Acquire(m.Source1);
    if (displayOnly && !rec.Active)
        return Tek::NotValid;
    // Gating: only the part of the record between the vertical bar cursors.
    std::vector<double> v = rec.Volts;
    double start = rec.Start;
    if (Set.Gating) {
        const double a = std::min(Set.VBar[0], Set.VBar[1]);
        const double b = std::max(Set.VBar[0], Set.VBar[1]);
        std::vector<double> gated;
        double first = 0;
        for (size_t k = 0; k < rec.Volts.size(); ++k) {
            const double t = rec.Start + k * rec.Step;
            if (t >= a && t <= b) {
                if (gated.empty())
                    first = t;
                gated.push_back(rec.Volts[k]);
            }
        }
        if (gated.size() < 2)
            return Tek::NotValid;
        v = std::move(gated);
        start = first;
    }
    const double step = rec.Step;
    const double timeScale = Set.Mode == HorMode::Delayed ? Set.DelayedScale : Set.MainScale;
    const double stretch = timeScale <= InterpolatedScale ? 1.0 + InterpolatedTimeError : 1.0;
    const Stats st = Analyse(v, start, step, Set.Histogram, rec.Noise, rec.Scale, rec.Trace);
    const double amplitude = st.High - st.Low;

    auto period = [&](double* out) {
        for (bool rising : { true, false }) {
            const Crossing* first = nullptr;
            for (const Crossing& x : st.Mid) {
                if (x.Rising != rising)
                    continue;
                if (!first) {
                    first = &x;
                } else {
                    *out = x.Time - first->Time;
                    return true;
                }
            }
        }
        return false;
    };
    auto width = [&](bool positive, double* out) {
        const Crossing* open = nullptr;
        for (const Crossing& x : st.Mid) {
            if (!open && x.Rising == positive)
                open = &x;
            else if (open && x.Rising != positive) {
                *out = x.Time - open->Time;
                return true;
            }
        }
        return false;
    };
    auto cycle = [&](size_t* from, size_t* to) {
        const Crossing* first = FirstCrossing(st, true, true);
        double p = 0;
        if (!first || !period(&p))
            return false;
        *from = static_cast<size_t>(std::max(0.0, (first->Time - start) / step));
        *to = std::min(v.size(), static_cast<size_t>((first->Time + p - start) / step));
        return *to > *from + 1;
    };

    double value = 0;
    switch (m.Type) {
    case MeasType::Maximum:
        value = st.Max;
        break;
    case MeasType::Minimum:
        value = st.Min;
        break;
    case MeasType::PkPk:
        value = st.Max - st.Min;
        break;
    case MeasType::Mean:
        value = st.Mean;
        break;
    case MeasType::Rms:
        value = st.Rms;
        break;
    case MeasType::High:
        value = st.High;
        break;
    case MeasType::Low:
        value = st.Low;
        break;
    case MeasType::Amplitude:
        value = amplitude;
        break;
    case MeasType::Area:
        value = st.Mean * step * v.size();
        break;
    case MeasType::PosOvershoot:
    case MeasType::NegOvershoot:
        if (amplitude <= 0)
            return Tek::NotValid;
        value = (m.Type == MeasType::PosOvershoot ? st.Max - st.High : st.Low - st.Min) / amplitude * 100.0;
        break;
    case MeasType::Frequency:
    case MeasType::Period: {
        double p = 0;
        if (!period(&p) || p <= 0)
            return Tek::NotValid;
        p *= stretch;
        value = m.Type == MeasType::Period ? p : 1.0 / p;
        break;
    }
    case MeasType::PosWidth:
    case MeasType::NegWidth:
        if (!width(m.Type == MeasType::PosWidth, &value))
            return Tek::NotValid;
        value *= stretch;
        break;
    case MeasType::PosDuty:
    case MeasType::NegDuty: {
        double p = 0, w = 0;
        if (!period(&p) || !width(m.Type == MeasType::PosDuty, &w))
            return Tek::NotValid;
        value = w / p * 100.0;
        break;
    }
    case MeasType::Burst:
        if (st.Mid.size() < 2)
            return Tek::NotValid;
        value = st.Mid.back().Time - st.Mid.front().Time;
        break;
    case MeasType::CycleMean:
    case MeasType::CycleRms:
    case MeasType::CycleArea: {
        size_t from = 0, to = 0;
        if (!cycle(&from, &to))
            return Tek::NotValid;
        double sum = 0, sq = 0;
        for (size_t k = from; k < to; ++k) {
            sum += v[k];
            sq += v[k] * v[k];
        }
        const double n = static_cast<double>(to - from);
        value = m.Type == MeasType::CycleMean ? sum / n
            : m.Type == MeasType::CycleRms    ? std::sqrt(sq / n)
                                              : sum * step;
        break;
    }
    case MeasType::Rise:
    case MeasType::Fall: {
        const bool rising = m.Type == MeasType::Rise;
        const Crossing* x = FirstCrossing(st, rising, true);
        if (!x)
            return Tek::NotValid;
        const size_t at = static_cast<size_t>(std::max(0.0, (x->Time - start) / step));
        const double p10 = st.Low + 0.1 * amplitude, p90 = st.Low + 0.9 * amplitude;
        bool a = false, b = false;
        const double t10 = LevelTime(v, start, step, at, p10, rising ? -1 : 1, &a);
        const double t90 = LevelTime(v, start, step, at, p90, rising ? 1 : -1, &b);
        if (!a || !b)
            return Tek::NotValid;
        value = std::abs(t90 - t10);
        break;
    }
    case MeasType::Delay:
    case MeasType::Phase: {
        if (m.Source2 < 1 || m.Source2 > 4)
            return Tek::NotValid;
        Record other = Acquire(m.Source2);
        if (displayOnly && !other.Active)
            return Tek::NotValid;
        const Stats st2 = Analyse(
            other.Volts, other.Start, other.Step, Set.Histogram, other.Noise, other.Scale, other.Trace);
        const bool phase = m.Type == MeasType::Phase;
        const Crossing* a = FirstCrossing(st, phase ? true : m.Edge1Rising, phase || m.Forwards);
        const Crossing* b = FirstCrossing(st2, phase ? true : m.Edge2Rising, phase || m.Forwards);
        if (!st.Edges || !st2.Edges || !a || !b)
            return Tek::NotValid;
        value = b->Time - a->Time;
        if (phase) {
            double p = 0;
            if (!period(&p) || p <= 0)
                return Tek::NotValid;
            value = value / p * 360.0;
        }
        break;
    }
    }
    *valid = true;
    return value;
}

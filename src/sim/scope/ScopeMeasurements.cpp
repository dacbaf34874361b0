// The measurement system of the simulated scope: the units of each
// measurement and its value on an acquired record.

#include "sim/scope/ScopeAnalog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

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

// The part of a record a measurement reads, analysed. Each kind below gives
// its value, or nothing where the record does not allow it.
struct Waveform {
    std::vector<double> V;
    double Start = 0;
    double Step = 0;
    // What an interpolator fault makes of a time interval.
    double Stretch = 1.0;
    Stats St;
    double Amplitude() const { return St.High - St.Low; }
};

using Value = std::optional<double>;

// The first interval between two like crossings, rising ones first.
bool CrossingPeriod(const Waveform& w, double* out)
{
    for (bool rising : { true, false }) {
        const Crossing* first = nullptr;
        for (const Crossing& x : w.St.Mid) {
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
}

bool CrossingWidth(const Waveform& w, bool positive, double* out)
{
    const Crossing* open = nullptr;
    for (const Crossing& x : w.St.Mid) {
        if (!open && x.Rising == positive)
            open = &x;
        else if (open && x.Rising != positive) {
            *out = x.Time - open->Time;
            return true;
        }
    }
    return false;
}

// The points of the first whole cycle, from its first rising crossing.
bool FirstCycle(const Waveform& w, size_t* from, size_t* to)
{
    const Crossing* first = FirstCrossing(w.St, true, true);
    double p = 0;
    if (!first || !CrossingPeriod(w, &p))
        return false;
    *from = static_cast<size_t>(std::max(0.0, (first->Time - w.Start) / w.Step));
    *to = std::min(w.V.size(), static_cast<size_t>((first->Time + p - w.Start) / w.Step));
    return *to > *from + 1;
}

Value LevelValue(const Waveform& w, MeasType type)
{
    switch (type) {
    case MeasType::Maximum:
        return w.St.Max;
    case MeasType::Minimum:
        return w.St.Min;
    case MeasType::PkPk:
        return w.St.Max - w.St.Min;
    case MeasType::Mean:
        return w.St.Mean;
    case MeasType::Rms:
        return w.St.Rms;
    case MeasType::High:
        return w.St.High;
    case MeasType::Low:
        return w.St.Low;
    case MeasType::Amplitude:
        return w.Amplitude();
    case MeasType::Area:
        return w.St.Mean * w.Step * w.V.size();
    default:
        return 0.0;
    }
}

Value Overshoot(const Waveform& w, bool positive)
{
    const double amplitude = w.Amplitude();
    if (amplitude <= 0)
        return std::nullopt;
    return (positive ? w.St.Max - w.St.High : w.St.Low - w.St.Min) / amplitude * 100.0;
}

Value PeriodValue(const Waveform& w, bool frequency)
{
    double p = 0;
    if (!CrossingPeriod(w, &p) || p <= 0)
        return std::nullopt;
    p *= w.Stretch;
    return frequency ? 1.0 / p : p;
}

Value WidthValue(const Waveform& w, bool positive)
{
    double width = 0;
    if (!CrossingWidth(w, positive, &width))
        return std::nullopt;
    return width * w.Stretch;
}

Value DutyValue(const Waveform& w, bool positive)
{
    double p = 0, width = 0;
    if (!CrossingPeriod(w, &p) || !CrossingWidth(w, positive, &width))
        return std::nullopt;
    return width / p * 100.0;
}

Value BurstValue(const Waveform& w)
{
    if (w.St.Mid.size() < 2)
        return std::nullopt;
    return w.St.Mid.back().Time - w.St.Mid.front().Time;
}

Value CycleValue(const Waveform& w, MeasType type)
{
    size_t from = 0, to = 0;
    if (!FirstCycle(w, &from, &to))
        return std::nullopt;
    double sum = 0, sq = 0;
    for (size_t k = from; k < to; ++k) {
        sum += w.V[k];
        sq += w.V[k] * w.V[k];
    }
    const double n = static_cast<double>(to - from);
    return type == MeasType::CycleMean ? sum / n
        : type == MeasType::CycleRms   ? std::sqrt(sq / n)
                                       : sum * w.Step;
}

// Rise or fall time between the 10 % and 90 % levels about the first such edge.
Value TransitionValue(const Waveform& w, bool rising)
{
    const Crossing* x = FirstCrossing(w.St, rising, true);
    if (!x)
        return std::nullopt;
    const size_t at = static_cast<size_t>(std::max(0.0, (x->Time - w.Start) / w.Step));
    const double amplitude = w.Amplitude();
    const double p10 = w.St.Low + 0.1 * amplitude, p90 = w.St.Low + 0.9 * amplitude;
    bool a = false, b = false;
    const double t10 = LevelTime(w.V, w.Start, w.Step, at, p10, rising ? -1 : 1, &a);
    const double t90 = LevelTime(w.V, w.Start, w.Step, at, p90, rising ? 1 : -1, &b);
    if (!a || !b)
        return std::nullopt;
    return std::abs(t90 - t10);
}

// Delay from an edge of `w` to one of the second source (`other`), or the
// phase between their first rising edges in degrees of `w`'s period.
Value BetweenSources(const Waveform& w, const Stats& other, const Settings::Measurement& m)
{
    const bool phase = m.Type == MeasType::Phase;
    const Crossing* a = FirstCrossing(w.St, phase ? true : m.Edge1Rising, phase || m.Forwards);
    const Crossing* b = FirstCrossing(other, phase ? true : m.Edge2Rising, phase || m.Forwards);
    if (!w.St.Edges || !other.Edges || !a || !b)
        return std::nullopt;
    const double delay = b->Time - a->Time;
    if (!phase)
        return delay;
    double p = 0;
    if (!CrossingPeriod(w, &p) || p <= 0)
        return std::nullopt;
    return delay / p * 360.0;
}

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
    Waveform w;
    w.V = rec.Volts;
    w.Start = rec.Start;
    // Gating: only the part of the record between the vertical bar cursors.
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
        w.V = std::move(gated);
        w.Start = first;
    }
    w.Step = rec.Step;
    const double timeScale = Set.Mode == HorMode::Delayed ? Set.DelayedScale : Set.MainScale;
    w.Stretch = timeScale <= InterpolatedScale ? 1.0 + InterpolatedTimeError : 1.0;
    w.St = Analyse(w.V, w.Start, w.Step, Set.Histogram, rec.Noise, rec.Scale, rec.Trace);

    Value value;
    switch (m.Type) {
    case MeasType::PosOvershoot:
    case MeasType::NegOvershoot:
        value = Overshoot(w, m.Type == MeasType::PosOvershoot);
        break;
    case MeasType::Frequency:
    case MeasType::Period:
        value = PeriodValue(w, m.Type == MeasType::Frequency);
        break;
    case MeasType::PosWidth:
    case MeasType::NegWidth:
        value = WidthValue(w, m.Type == MeasType::PosWidth);
        break;
    case MeasType::PosDuty:
    case MeasType::NegDuty:
        value = DutyValue(w, m.Type == MeasType::PosDuty);
        break;
    case MeasType::Burst:
        value = BurstValue(w);
        break;
    case MeasType::CycleMean:
    case MeasType::CycleRms:
    case MeasType::CycleArea:
        value = CycleValue(w, m.Type);
        break;
    case MeasType::Rise:
    case MeasType::Fall:
        value = TransitionValue(w, m.Type == MeasType::Rise);
        break;
    case MeasType::Delay:
    case MeasType::Phase: {
        if (m.Source2 < 1 || m.Source2 > 4)
            return Tek::NotValid;
        Record other = Acquire(m.Source2);
        if (displayOnly && !other.Active)
            return Tek::NotValid;
        value = BetweenSources(w,
            Analyse(
                other.Volts, other.Start, other.Step, Set.Histogram, other.Noise, other.Scale, other.Trace),
            m);
        break;
    }
    default:
        value = LevelValue(w, m.Type);
        break;
    }
    if (!value)
        return Tek::NotValid;
    *valid = true;
    return *value;
}

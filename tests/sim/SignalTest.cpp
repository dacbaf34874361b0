/*
 * Checks the arithmetic of a single Signal without any station: the share a load leaves of it, its
 * extremes and mean, and its value at a given time. The meaning of Level depends on the kind: a
 * sine swings around it, while square waves, edges and time markers start from it and add the
 * amplitude. Amplitude is the full swing from peak to peak. The waveform test ties both views
 * together by sampling a period and comparing it with the declared summary.
 */
#include "sim/Signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Leaves the source impedance and the origin at their defaults; a test that depends on the
// impedance sets it afterwards.
Signal Make(Signal::Kind kind, double level, double amplitude, double frequency, double rise = 0.0,
    double delay = 0.0)
{
    Signal s;
    s.SignalKind = kind;
    s.Level = level;
    s.Amplitude = amplitude;
    s.Frequency = frequency;
    s.RiseTime = rise;
    s.Delay = delay;
    return s;
}

} // namespace

TEST(SignalTest, LoadingDeliversTheImpedanceDividerShare)
{
    struct Case {
        double Source;
        double Load;
        double Share;
        double Remaining; // source impedance seen after the load
    };
    // For 50 ohm into 25 ohm the share is 25 / 75, or 1/3, and the impedance seen afterwards is
    // both in parallel, 50 * 25 / 75 = 16.7 ohm.
    const Case cases[] = {
        { 50.0, 50.0, 0.5, 25.0 }, { 50.0, 25.0, 1.0 / 3.0, 50.0 / 3.0 },
        { 50.0, 0.0, 1e6 / (1e6 + 50.0), 50.0 * 1e6 / (1e6 + 50.0) }, // open input is 1 Mohm
        { 50.0, 1e6, 1e6 / (1e6 + 50.0), 50.0 * 1e6 / (1e6 + 50.0) },
        { 0.0, 50.0, 1.0, 0.0 }, // a stiff source does not sag
    };
    for (const Case& c : cases) {
        Signal s = Make(Signal::Kind::Square, 0.4, 2.0, 1e3);
        s.SourceImpedance = c.Source;
        const Signal loaded = s.Into(c.Load);
        EXPECT_NEAR(loaded.Amplitude, 2.0 * c.Share, 1e-12) << c.Source << " into " << c.Load;
        EXPECT_NEAR(loaded.Level, 0.4 * c.Share, 1e-12) << c.Source << " into " << c.Load;
        EXPECT_NEAR(loaded.SourceImpedance, c.Remaining, 1e-9);
        EXPECT_EQ(loaded.Frequency, 1e3);
    }
    // Loading an absent signal must not turn it into a present one.
    EXPECT_FALSE(Signal {}.Into(50.0).Present());
}

TEST(SignalTest, ExtremesAndMeanOfEveryKind)
{
    struct Case {
        Signal S;
        double Max, Min, Mean;
    };
    // The edge cases are the point here: None ignores its level and amplitude, a sine of frequency
    // zero stays at its level, and a negative amplitude makes the level the maximum. Time markers
    // are high for a tenth of the period, hence the mean of 0.1.
    const Case cases[] = {
        { Make(Signal::Kind::None, 1.0, 1.0, 1e3), 0.0, 0.0, 0.0 },
        { Make(Signal::Kind::Dc, -1.5, 0.0, 0.0), -1.5, -1.5, -1.5 },
        { Make(Signal::Kind::Sine, 0.2, 1.0, 1e6), 0.7, -0.3, 0.2 },
        { Make(Signal::Kind::Sine, 0.2, 1.0, 0.0), 0.2, 0.2, 0.2 },
        { Make(Signal::Kind::Square, 0.0, 0.5, 1e3), 0.5, 0.0, 0.25 },
        { Make(Signal::Kind::Edge, -0.5, 1.0, 1e6, 1e-9), 0.5, -0.5, 0.0 },
        { Make(Signal::Kind::TimeMarkers, 0.0, 1.0, 1e2), 1.0, 0.0, 0.1 },
        { Make(Signal::Kind::Square, 0.0, -0.5, 1e3), 0.0, -0.5, -0.25 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.S.Max(), c.Max) << static_cast<int>(c.S.SignalKind);
        EXPECT_DOUBLE_EQ(c.S.Min(), c.Min) << static_cast<int>(c.S.SignalKind);
        EXPECT_NEAR(c.S.Mean(), c.Mean, 1e-12) << static_cast<int>(c.S.SignalKind);
    }
}

// The declared mean, maximum and minimum must be what the waveform really
// does over a period, whatever the kind, rise time and delay.
TEST(SignalTest, WaveformAgreesWithItsSummary)
{
    const Signal waves[] = {
        Make(Signal::Kind::Sine, 0.1, 2.0, 1e3, 0.0, 3e-5),
        Make(Signal::Kind::Square, 0.0, 0.5, 1e3, 5e-6, 1e-4),
        Make(Signal::Kind::Edge, -0.2, 1.0, 1e6, 1e-8, 2e-9),
        Make(Signal::Kind::TimeMarkers, 0.0, 2.0, 1e2, 1e-4, 0.0),
    };
    for (const Signal& s : waves) {
        const int samples = 200000;
        double sum = 0, high = -1e9, low = 1e9;
        for (int i = 0; i < samples; ++i) {
            // Starts 0.37 s in, which is 370 periods at 1 kHz, so the repetition of the wave is
            // tested along with its shape.
            const double v = s.ValueAt(0.37 + s.Period() * i / samples);
            sum += v;
            high = std::max(high, v);
            low = std::min(low, v);
        }
        const double tolerance = 1e-3 * std::abs(s.Amplitude);
        EXPECT_NEAR(sum / samples, s.Mean(), tolerance)
            << s.Origin.toStdString() << static_cast<int>(s.SignalKind);
        EXPECT_NEAR(high, s.Max(), tolerance);
        EXPECT_NEAR(low, s.Min(), tolerance);
    }
}

TEST(SignalTest, EdgesCrossHalfwayAtTheirInstantWhateverTheRiseTime)
{
    // A rise time of zero is the special case: there is no half-way value, and the wave counts as
    // high at the instant itself.
    for (double rise : { 0.0, 1e-9, 5e-9 }) {
        const Signal s = Make(Signal::Kind::Edge, 0.0, 1.0, 1e6, rise, 2e-9);
        // 50 % at the delayed period start, low before, high after.
        EXPECT_NEAR(s.ValueAt(2e-9 + 1e-6), rise > 0 ? 0.5 : 1.0, 1e-9) << rise;
        // 10 ns to either side is more than the longest rise time of 5 ns, so the wave has settled
        // in every case.
        EXPECT_NEAR(s.ValueAt(2e-9 - 1e-8), 0.0, 1e-12) << rise;
        EXPECT_NEAR(s.ValueAt(2e-9 + 1e-8), 1.0, 1e-12) << rise;
        // falling half-way through the period
        EXPECT_NEAR(s.ValueAt(2e-9 + 0.5e-6 + 1e-8), 0.0, 1e-12) << rise;
    }
    const Signal ideal = Make(Signal::Kind::Square, 0.0, 1.0, 1e3);
    // The first half of the period is high: a quarter of 1 ms gives 1, three quarters give 0.
    EXPECT_EQ(ideal.ValueAt(0.25e-3), 1.0);
    EXPECT_EQ(ideal.ValueAt(0.75e-3), 0.0);
    const Signal sine = Make(Signal::Kind::Sine, 0.0, 2.0, 1e3, 0.0, 0.1e-3);
    // A quarter period after its delay the sine is at its peak, half of the amplitude of 2.
    EXPECT_NEAR(sine.ValueAt(0.1e-3 + 0.25e-3), 1.0, 1e-12);
}

// Cardiac leads and angle, DAC output, and the chart's filter function.
#include "SignalFixture.h"

#include "model/signals/CChannelFilter.h"
#include "model/signals/KxSignalPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kxtest;

namespace {

TEST(CardiacLeads, LeadsAndAngleFromLeadsIAndII)
{
    struct Case {
        int code;
        double leadI, leadII;
        float expected;
    } cases[] = {
        {41, 1.0, 2.0, 1.0f}, {42, 1.0, 2.0, -1.5f}, {43, 1.0, 2.0, 0.0f}, {44, 1.0, 2.0, 1.5f},
        {45, 1.0, 2.0, -56.30998f}, {45, 0.0, 2.0, -90.00008f}, {45, 0.0, -2.0, 90.00008f},
        {45, 0.0, 0.0, -90.00008f}, // no axis to speak of; drawn at the edge, not as a gap
    };
    // Both storage paths must give the same figures, so each case runs once on stored samples and
    // once on the live ring.
    for (bool live : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + (live ? " live" : " stored"));
            CBlock b = MakeBlock(100);
            if (live) {
                Append(b.GetChannel(0), 0, 50, Constant(c.leadI));
                Append(b.GetChannel(1), 0, 50, Constant(c.leadII));
            } else {
                Store(b.GetChannel(0), 50, Constant(c.leadI));
                Store(b.GetChannel(1), 50, Constant(c.leadII));
            }
            Store(b.GetChannel(3), 50, Constant(9.0)); // the source setting does not matter
            DisplaySettings d = Showing(3, c.code, 3);
            d.m_bLive = live;
            std::vector<float> out(20);
            // The returned value is checked as well as the 20 outputs; the signals are constant,
            // so all of them must agree.
            EXPECT_NEAR(b.GetData(3, out.data(), 20, 10, d, 20), c.expected, 1e-4f);
            for (float v : out)
                ASSERT_NEAR(v, c.expected, 1e-4f);
        }
    }
}

TEST(CardiacLeads, OnlyFromTheThirdChannelOnAndStretchedLikeTheSignal)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(0), 10, Constant(1.0));
    Store(b.GetChannel(1), 10, [](int i) { return i; });
    // Channel 1 is itself one of the two input leads, so a lead function chosen there yields zeros
    // and returns 0.
    DisplaySettings d = Showing(1, 41, 0);
    std::vector<float> out(6);
    EXPECT_EQ(b.GetData(1, out.data(), 6, 0, d, 6), 0.0f);
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
    d = Showing(2, 41, 1);
    // Samples 2 and 3 give III = 2 - 1 = 1 and 3 - 1 = 2. Spread over six outputs, the step of 1
    // is climbed in thirds, and the last sample is held because no later one is in the window.
    b.GetData(2, out.data(), 2, 2, d, 6); // factor 3 on lead II = 2, 3
    const float expected[] = {1.0f, 4.0f / 3.0f, 5.0f / 3.0f, 2.0f, 2.0f, 2.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
}

TEST(DacOutput, MarkerWordsToVolts)
{
    CBlock b = MakeBlock(100);
    // Only the low 12 bits carry the level, as bits * 10 / 4096 - 5 volts. 0x1800 and 0x3800 both
    // hold 0x800 = 2048 there, which is 0 V; 0x0FFF gives 4.9976 V and 0x0000 gives -5 V.
    b.m_markerSamples = {0x1800, 0x0FFF, 0x0000, 0x3800};
    Store(b.GetChannel(0), 4, Constant(0.0));
    DisplaySettings d = Showing(1, 21, 0);
    std::vector<float> out(6);
    // Six outputs are asked of four words, so the last two stay at 0 V and not at the -5 V of an
    // empty word.
    EXPECT_EQ(b.GetData(1, out.data(), 6, 0, d, 6), 0.0f);
    EXPECT_EQ(out, (std::vector<float> {0.0f, 4095 * 10.0f / 4096 - 5.0f, -5.0f, 0.0f, 0.0f, 0.0f}));
    std::vector<float> wide(4);
    // The window holds words 1 and 2, so the output between them is their midpoint, and the last
    // one repeats word 2.
    b.GetData(1, wide.data(), 2, 1, d, 4); // stretched by 2
    EXPECT_FLOAT_EQ(wide[0], 4.9975586f);
    EXPECT_FLOAT_EQ(wide[1], (4.9975586f - 5.0f) / 2.0f);
    EXPECT_FLOAT_EQ(wide[3], -5.0f);

    b.AllocLive();
    // The window starts at word 1, so the leading 0x0000 must not show up. The last word, 0x0400 =
    // 1024, gives -2.5 V, which tells a returned first value (0 V) from a returned last one.
    for (uint16_t w : {0x0000, 0x1800, 0x0FFF, 0x0400})
        b.AppendLiveMarker(w);
    d.m_bLive = 1;
    std::vector<float> live(3);
    EXPECT_FLOAT_EQ(b.GetData(1, live.data(), 3, 1, d, 3), 0.0f); // the first value
    EXPECT_EQ(live, (std::vector<float> {0.0f, 4095 * 10.0f / 4096 - 5.0f, 1024 * 10.0f / 4096 - 5.0f}));
    // The read position moves to the end of the drawn window: start 1 plus 3 values.
    EXPECT_EQ(b.m_nLiveMarkerRead.load(), 4);
}

// Each pair of cut-offs, as the Set Filter dialog draws its pass band. The
// single-pole stages fall off gently; the two-pole designs are sharp.
TEST(ChannelFilter, DesignsMatchTheDialogsPassBand)
{
    // Frequencies are fractions of the sampling rate, so 0.5 is the highest one there is. With low
    // below high, the band between them passes; with low above high, the band between them is
    // stopped. An edge at 0 or 0.5 drops out, which turns a band into a plain low-pass or
    // high-pass: 0.3 and 0.0 stop 0 .. 0.3, a high-pass at 0.3.
    struct Case {
        const char* name;
        float low, high;
        CChannelFilter::Kind kind;
        std::vector<double> pass, stop;
        double stopGain;
        std::vector<double> edges; // 3 dB down exactly
    } cases[] = {
        {"low-pass", 0.0f, 0.1f, CChannelFilter::kLowPass, {0.0, 0.03}, {0.3, 0.5}, 0.2, {0.1}},
        {"high-pass", 0.2f, 0.5f, CChannelFilter::kHighPass, {0.38, 0.5}, {0.0, 0.05}, 0.05, {0.2}},
        {"narrow band-pass", 0.1f, 0.15f, CChannelFilter::kBandPass, {0.125}, {0.0, 0.01, 0.4}, 0.1, {}},
        {"wide band-pass", 0.02f, 0.2f, CChannelFilter::kBandPass, {0.06}, {0.0, 0.002, 0.45}, 0.5, {}},
        {"band-stop", 0.15f, 0.1f, CChannelFilter::kBandStop, {0.0, 0.01, 0.4}, {0.125}, 0.02, {}},
        {"stop band from 0", 0.3f, 0.0f, CChannelFilter::kHighPass, {0.5}, {0.0, 0.05}, 0.05, {0.3}},
        {"stop band up to 0.5", 0.5f, 0.2f, CChannelFilter::kLowPass, {0.0}, {0.45}, 0.5, {0.2}},
        {"equal cut-offs", 0.25f, 0.25f, CChannelFilter::kPassAll, {0.0, 0.25, 0.5}, {}, 0.0, {}},
        {"everything", 0.0f, 0.5f, CChannelFilter::kPassAll, {0.0, 0.25, 0.5}, {}, 0.0, {}},
        {"nothing", 0.5f, 0.0f, CChannelFilter::kPassNone, {}, {0.0, 0.25, 0.5}, 1e-12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelFilter f;
        f.Set(c.low, c.high);
        // The kind is checked apart from the gains, since a wrong design could still meet the
        // loose gain limits.
        EXPECT_EQ(f.GetKind(), c.kind);
        for (double p : c.pass)
            EXPECT_NEAR(f.Gain(p), 1.0, 0.05) << p;
        for (double s : c.stop)
            EXPECT_LT(f.Gain(s), c.stopGain) << s;
        for (double e : c.edges)
            EXPECT_NEAR(f.Gain(e), std::sqrt(0.5), 1e-6) << e;
    }
}

// 5 Hz and 100 Hz at 1000 samples per second through a 20 Hz low-pass
// (slider 4): the 5 Hz sine passes, the 100 Hz one is gone.
TEST(FilterFunction, StoredFilteredLiveCopied)
{
    const double pi = 3.14159265358979323846;
    CBlock b = MakeBlock(1000);
    auto signal
        = [&](int i) { return std::sin(2 * pi * 5 * i / 1000.0) + std::sin(2 * pi * 100 * i / 1000.0); };
    Store(b.GetChannel(1), 4000, signal);
    DisplaySettings d = Showing(2, 22, 1);
    // The cut-offs are indexed by the channel that shows the function, 2, and not by its source,
    // 1. At 1000 samples per second, 0.02 is 20 Hz.
    d.m_afFilterLow[2] = 0.0f;
    d.m_afFilterHigh[2] = 0.02f;
    std::vector<float> out(1000);
    b.GetData(2, out.data(), 1000, 2000, d, 1000);
    // Correlates the output with a sine and a cosine of the given frequency. The 1000 samples hold
    // whole cycles of both 5 Hz and 100 Hz, so neither leaks into the other's figure, and hypot
    // makes the result independent of the filter's phase shift.
    auto amplitude = [&](double hz) {
        double s = 0, c = 0;
        for (int i = 0; i < 1000; ++i) {
            s += out[i] * std::sin(2 * pi * hz * (2000 + i) / 1000.0);
            c += out[i] * std::cos(2 * pi * hz * (2000 + i) / 1000.0);
        }
        return 2.0 / 1000 * std::hypot(s, c);
    };
    EXPECT_NEAR(amplitude(5), 1.0, 0.06);
    EXPECT_LT(amplitude(100), 0.05); // four poles, a factor of 5 above the cut-off

    Append(b.GetChannel(3), 0, 100, signal);
    d = Showing(2, 22, 3);
    d.m_bLive = 1;
    std::vector<float> live(10);
    // Live, the function passes the source on unfiltered, and the return value is the last output.
    const float r = b.GetData(2, live.data(), 10, 20, d, 10);
    EXPECT_FLOAT_EQ(r, live[9]);
    // The expected value goes through Count and Units too, so it carries the same rounding to
    // 1/256 V as the appended one.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(live[i], kx::Units(Count(signal(20 + i)), kVoltsPerCount, kVoltsOffset)) << i;
    // A window reaching past the appended values leaves the rest at 0.
    EXPECT_EQ(b.GetData(2, live.data(), 10, 95, d, 10), 0.0f);
    // The window covers 95 .. 104 and the last appended value is number 99, so live[4] is the last
    // real one. The returned last output is therefore 0.
    EXPECT_FLOAT_EQ(live[4], kx::Units(Count(signal(99)), kVoltsPerCount, kVoltsOffset));
    EXPECT_EQ(live[5], 0.0f);
}

} // namespace

// A narrow notch rings for longer than a few samples: the filter runs long
// enough before the window that a 50 Hz hum is gone from the window's first
// sample on, and a sample reads the same whichever window draws it.
TEST(FilterFunction, ANarrowNotchHasSettledWhenTheWindowBegins)
{
    const double pi = 3.14159265358979323846;
    // At the higher rate the same 4 Hz notch is ten times narrower relative to the sampling rate
    // and rings for ten times as many samples, so a fixed run-in length that suits one rate may
    // not suit the other.
    for (int rate : {1000, 10000}) {
        CBlock b = MakeBlock(rate);
        auto slow = [&](int i) { return 1.0 + 0.5 * std::sin(2 * pi * 1 * i / rate); };
        Store(b.GetChannel(1), 4 * rate, [&](int i) { return slow(i) + std::sin(2 * pi * 50 * i / rate); });
        DisplaySettings d = Showing(2, 22, 1);
        // Low above high selects the band-stop: 48 .. 52 Hz is removed, with the hum in its middle
        // and the 1 Hz signal far outside.
        d.m_afFilterLow[2] = static_cast<float>(52.0 / rate);
        d.m_afFilterHigh[2] = static_cast<float>(48.0 / rate);
        const int start = 2 * rate;
        std::vector<float> out(static_cast<size_t>(rate));
        b.GetData(2, out.data(), rate, start, d, rate);
        // The largest deviation is taken from the very first output on, with no settling time
        // allowed; a hum of 1 V still present there would fail at once.
        double worst = 0;
        for (int i = 0; i < rate; ++i)
            worst = std::max(worst, std::fabs(out[static_cast<size_t>(i)] - slow(start + i)));
        EXPECT_LT(worst, 0.05) << rate << " samples/s";
        std::vector<float> earlier(static_cast<size_t>(rate));
        // This window begins half a second earlier, so its second half covers the same samples as
        // the first half of the other one. The two must agree although their filter runs start at
        // different places.
        b.GetData(2, earlier.data(), rate, start - rate / 2, d, rate);
        for (int i = 0; i < rate / 2; ++i)
            ASSERT_NEAR(earlier[static_cast<size_t>(rate / 2 + i)], out[static_cast<size_t>(i)], 1e-3)
                << rate << " samples/s, sample " << i;
    }
}

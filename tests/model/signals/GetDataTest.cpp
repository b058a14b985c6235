// Dispatch, the calibrated readings and the guards of CBlock::GetData.
#include "SignalFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kxtest;

namespace {

TEST(GetDataDispatch, SourceChannelIsCorrectedAndWrittenBack)
{
    struct Case {
        int channel, source, expected;
    } cases[] = {{3, 3, 2}, {2, -4, 0}, {0, 0, 0}, {5, 1, 1}, {1, 1, 0}};
    CBlock b = MakeBlock(100, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        DisplaySettings d = Showing(c.channel, 12, c.source);
        std::vector<float> out(10);
        b.GetData(c.channel, out.data(), 10, 0, d, 10);
        EXPECT_EQ(d.m_anSourceChannel[c.channel], c.expected);
    }
}

TEST(GetDataDispatch, FunctionScalingAndWhatYieldsOnlyTheOffset)
{
    CBlock b = MakeBlock(256);
    for (int ch = 0; ch < 4; ++ch)
        Store(b.GetChannel(ch), 50, [](int i) { return i / 256.0; }); // 1 V/s
    for (int ch = 0; ch < 4; ++ch)
        b.GetChannel(ch).SetFunctionScaling(2.0f, 0.5f);
    std::vector<float> out(20);

    // Derivative of 1 V/s, scaled: 2 * 1 + 0.5 (the first value is 0 before scaling).
    DisplaySettings d = Showing(2, 12, 1);
    EXPECT_FLOAT_EQ(b.GetData(2, out.data(), 20, 5, d, 20), 2.5f);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    for (int i = 1; i < 20; ++i)
        EXPECT_FLOAT_EQ(out[i], 2.5f) << i;

    // Channel 0 computes no function; an unknown code computes nothing.
    for (auto [channel, code] : {std::pair {0, 12}, {2, 7}, {2, 99}}) {
        SCOPED_TRACE(code);
        DisplaySettings e = Showing(channel, code, 1);
        EXPECT_FLOAT_EQ(b.GetData(channel, out.data(), 20, 0, e, 20), 0.5f);
        for (float v : out)
            EXPECT_FLOAT_EQ(v, 0.5f);
    }

    // A source without data yields plain zeros, not the offset.
    b.GetChannel(1).m_bHasData = 0;
    EXPECT_FLOAT_EQ(b.GetData(2, out.data(), 20, 0, d, 20), 0.0f);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST(GetDataRaw, StoredReadingZeroesPastTheDataAndSkipsHiddenChannels)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 10, [](int i) { return 0.5 * i; });
    DisplaySettings d;
    std::vector<float> out(6, -7.0f);
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 6, 7, d, 6), 0.0f);
    EXPECT_EQ(out, (std::vector<float> {3.5f, 4.0f, 4.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 3, 2, d, 3), 2.0f);

    b.m_nShownChannels = 1;
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 6, 0, d, 6), 0.0f);
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
    b.m_nShownChannels = 4;
    b.GetChannel(1).m_bHasData = 0;
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 6, 0, d, 6), 0.0f);
}

TEST(GetDataRaw, StretchedReadings)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        int n, outCount;
        std::vector<float> expected;
    } cases[] = {
        {"2.5 pattern", {0.0, 1.0}, 2, 5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"2.5 pattern, two pairs", {0.0, 1.0, 2.0, 4.0}, 4, 10,
            {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f}},
        {"factor 3", {0.0, 3.0}, 2, 6, {0.0f, 1.0f, 2.0f, 3.0f, 3.0f, 3.0f}},
        {"factor 2 with leftovers", {0.0, 2.0, 4.0}, 3, 7, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 4.0f, 4.0f}},
        // Samples past the last one read as 0.
        {"past the data", {0.0, 3.0}, 3, 9, {0.0f, 1.0f, 2.0f, 3.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), static_cast<int>(c.samples.size()), [&](int i) { return c.samples[i]; });
        DisplaySettings d;
        std::vector<float> out(static_cast<size_t>(c.outCount));
        const float r = b.GetData(0, out.data(), c.n, 0, d, c.outCount);
        EXPECT_EQ(out, c.expected);
        EXPECT_FLOAT_EQ(r, c.expected.back());
    }
}

// A 200 samples/s block drawn beside a 500 samples/s one: 100 samples from 50
// give 250 values, samples 2p and 2p + 1 at 5p and 5p + 4, for the computed
// functions as for the signal. Channel 1 steps from 0 to 1 V at sample 100,
// which lies at output 125.
TEST(GetDataStretch, ComputedFunctionsFollowTheSignalsTwoAndAHalfPattern)
{
    CBlock b = MakeBlock(200);
    Store(b.GetChannel(1), 400, [](int i) { return i < 100 ? 0.0 : 1.0; });
    std::vector<float> signal(250), out(250);
    DisplaySettings raw;
    b.GetData(1, signal.data(), 100, 50, raw, 250);
    ASSERT_EQ(signal[124], 0.0f);
    ASSERT_EQ(signal[125], 1.0f);

    // The filter passing everything gives the signal back.
    DisplaySettings d = Showing(2, 22, 1);
    EXPECT_FLOAT_EQ(b.GetData(2, out.data(), 100, 50, d, 250), 1.0f);
    for (int i = 0; i < 250; ++i)
        ASSERT_NEAR(out[i], signal[i], 1e-6f) << i;

    struct Case {
        int code, index;
        float expected;
    } cases[] = {
        {12, 124, 0.0f},
        {12, 125, 200.0f},
        {12, 127, 100.0f},
        {12, 129, 0.0f},
        // Half a segment to sample 100, then 0.005 V s per sample up to 149.
        {10, 124, 0.0f},
        {10, 125, 0.0025f},
        {10, 249, 0.2475f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.index));
        d = Showing(2, c.code, 1);
        d.m_fIntegralReset = 0.0f;
        b.GetData(2, out.data(), 100, 50, d, 250);
        EXPECT_NEAR(out[c.index], c.expected, 1e-5f);
    }

    // Absolute integral per cycle of a square wave of 20 samples, 0.1 V s:
    // the cycles from 40 to 140 take outputs 0 .. 223 (samples 50 .. 139).
    Store(b.GetChannel(3), 400, Square(20, 10));
    d = Showing(2, 11, 3);
    b.GetData(2, out.data(), 100, 50, d, 250);
    for (int i = 0; i < 224; ++i)
        ASSERT_NEAR(out[i], 0.1f, 1e-5f) << i;
    EXPECT_EQ(out[224], 0.0f); // after the last crossing

    // Rate: peaks at 105, 305, 405, ...; from 200, sample 305 (value 105) is at
    // output 264 and 306 at 265, where the rate goes from 60 to 120.
    Store(b.GetChannel(0), 700, [](int i) {
        for (int p : {100, 300, 400, 500, 600})
            if (i >= p && i < p + 10)
                return i == p + 5 ? 1.0 : 0.5;
        return -1.0;
    });
    d = Showing(1, 1, 0);
    std::vector<float> rate(500);
    EXPECT_FLOAT_EQ(b.GetData(1, rate.data(), 200, 200, d, 500), 120.0f);
    EXPECT_FLOAT_EQ(rate[264], 60.0f);
    EXPECT_FLOAT_EQ(rate[265], 120.0f);
    EXPECT_FLOAT_EQ(rate[499], 120.0f);
}

TEST(GetDataRaw, LiveReadingFollowsTheRingAndReturnsTheFirstValue)
{
    CBlock b = MakeBlock(100);
    Append(b.GetChannel(0), 0, CChannel::kLiveRing + 50, [](int i) { return (i % 100) * 0.25; });
    DisplaySettings d;
    d.m_bLive = 1;
    const int start = CChannel::kLiveRing + 10; // past one turn of the ring
    std::vector<float> out(20);
    EXPECT_FLOAT_EQ(b.GetData(0, out.data(), 20, start, d, 20), (start % 100) * 0.25f);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(out[i], ((start + i) % 100) * 0.25f);
    EXPECT_EQ(b.GetChannel(0).m_nLiveRead.load(), (start + 20) % CChannel::kLiveRing);
}

// A block of four channels from a unit that delivered two: the others hold
// no samples, live or stored. They read as nothing rather than as the bottom
// of the range, and a function reads as delivered when its source was.
TEST(GetDataRaw, ChannelsTheUnitDidNotDeliverReadAsNothing)
{
    CBlock b = MakeBlock(100);
    b.AllocLive();
    for (int k : {0, 1})
        Append(b.GetChannel(k), 0, 50, [](int) { return 2.0; });
    DisplaySettings live;
    live.m_bLive = 1;
    std::vector<float> out(20, 7.0f);
    EXPECT_EQ(b.GetData(3, out.data(), 20, 10, live, 20), 0.0f);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_NEAR(b.GetData(1, out.data(), 20, 10, live, 20), 2.0f, 0.002f);

    struct Case {
        const char* what;
        int channel, code, source;
        bool delivered;
    };
    const Case cases[] = {
        {"raw, delivered", 1, 0, 1, true},
        {"raw, not delivered", 2, 0, 2, false},
        {"derivative of a delivered channel", 3, 12, 0, true},
        {"derivative of a channel not delivered", 3, 12, 2, false},
        {"the source defaults to the channel above", 2, 1, 2, true},
        {"a cardiac lead from channels 1 and 2", 3, 41, 3, true},
        {"the stimulator's output", 3, 21, 3, true},
    };
    CBlock stored = MakeBlock(100);
    for (int k : {0, 1})
        Store(stored.GetChannel(k), 50, [](int) { return 2.0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplaySettings d = Showing(c.channel, c.code, c.source);
        EXPECT_EQ(stored.ReadsDeliveredSamples(c.channel, d), c.delivered);
        d.m_bLive = 1;
        EXPECT_EQ(b.ReadsDeliveredSamples(c.channel, d), c.delivered);
        EXPECT_EQ(d.m_anSourceChannel[c.channel], c.source) << "the question changes nothing";
    }
}

// Inputs that make the arithmetic meaningless give zeros, for every code,
// without reading outside an array (the sanitizers check that part).
TEST(GetDataGuards, MeaninglessInputsGiveZeros)
{
    struct Case {
        const char* name;
        int channel, source, n, start, outCount, rate;
        bool live;
    } cases[] = {
        {"rate 0", 2, 1, 50, 0, 50, 0, false},
        {"negative rate", 2, 1, 50, 0, 50, -100, false},
        {"start past the data", 2, 1, 50, 5000, 50, 100, false},
        {"start at the last sample", 2, 1, 50, 399, 50, 100, false},
        {"negative start", 2, 1, 50, -30, 50, 100, false},
        {"n of 0", 2, 1, 0, 0, 50, 100, false},
        {"negative n", 2, 1, -5, 0, 50, 100, false},
        {"channel 16", 16, 1, 50, 0, 50, 100, false},
        {"channel -1", -1, 1, 50, 0, 50, 100, false},
        {"source 20", 2, 20, 50, 0, 50, 100, false},
        {"source past the block's channels", 2, 6, 50, 0, 50, 100, false},
        {"live start past the count", 2, 1, 50, 500, 50, 100, true},
        {"live negative start", 2, 1, 50, -3, 50, 100, true},
        {"live rate 0", 2, 1, 50, 10, 50, 0, true},
    };
    const int codes[] = {1, 2, 3, 4, 5, 6, 10, 11, 12, 16, 22};
    for (const Case& c : cases) {
        CBlock b = MakeBlock(100);
        b.m_nRate = c.rate;
        for (int ch = 0; ch < 4; ++ch) {
            if (c.live)
                Append(b.GetChannel(ch), 0, 400, Square(50, 25));
            else
                Store(b.GetChannel(ch), 400, Square(50, 25));
        }
        for (int code : codes) {
            SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code));
            DisplaySettings d = Showing(c.channel < 0 || c.channel > 15 ? 2 : c.channel, code, c.source);
            d.m_bLive = c.live;
            d.m_bZeroFromFirstPoints = 1;
            d.m_fIntegralReset = 1.0f;
            std::vector<float> out(static_cast<size_t>(std::max(c.outCount, 1)), 9.0f);
            const float r = b.GetData(c.channel, out.data(), c.n, c.start, d, c.outCount);
            EXPECT_EQ(r, 0.0f);
            for (float v : out)
                ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(GetDataGuards, EmptyOutputAndNegativeResetAndZeroPoints)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 300, Constant(1.0));
    DisplaySettings d = Showing(2, 10, 1);
    float none = 5.0f;
    EXPECT_EQ(b.GetData(2, &none, 1, 0, d, 0), 0.0f);
    EXPECT_EQ(none, 5.0f); // nothing written for outCount 0
    EXPECT_EQ(b.GetData(2, nullptr, 10, 0, d, 10), 0.0f);

    // A negative reset period means no reset.
    d.m_fIntegralReset = -2.0f;
    std::vector<float> out(250);
    b.GetData(2, out.data(), 250, 0, d, 250);
    EXPECT_NEAR(out[249], 2.49f, 1e-4f);

    // Zero points of 0 average one sample rather than none.
    b.GetChannel(1).m_samples[10] = Count(0.25);
    d.m_bZeroFromFirstPoints = 1;
    d.m_nZeroPoints = 0;
    b.GetData(2, out.data(), 250, 0, d, 250);
    EXPECT_FLOAT_EQ(b.GetChannel(1).m_fZeroLevel, 0.25f);
}

} // namespace

// Rate, frequency, period, maximum, minimum and mean per cycle, stored and live.
#include "SignalFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kxtest;

namespace {

TEST(PeriodicThresholds, FollowTheSourceStripRange)
{
    DisplaySettings d; // threshold 50 %, tolerance 1 %, strips -5 .. 5 V
    float lower, upper;
    CBlock::PeriodicThresholds(d, 1, lower, upper);
    EXPECT_NEAR(lower, -0.1f, 1e-6f);
    EXPECT_NEAR(upper, 0.1f, 1e-6f);
    d.m_afDisplayMin[1] = 0.0f;
    d.m_afDisplayMax[1] = 2.0f;
    d.m_nThreshold = 25;
    d.m_nTolerance = 5;
    CBlock::PeriodicThresholds(d, 1, lower, upper);
    EXPECT_NEAR(lower, 0.4f, 1e-6f);
    EXPECT_NEAR(upper, 0.6f, 1e-6f);
}

// A 1 Hz square wave from -1 V to 1 V at 200 samples per second; the window
// lies between detected peaks (at 400, 600, 800, ...).
TEST(PeriodicStored, SquareWaveGivesTheCycleFigures)
{
    struct Case {
        int code;
        float expected;
        int from; // first output that must show it
    } cases[] = {
        {1, 60.0f, 0}, {2, 1.0f, 0}, {3, 1.0f, 0}, {4, 1.0f, 0},
        {5, -1.0f, 151}, // once the peak at 600 has been passed
        {6, 0.0f, 351}, // the mean of a whole cycle, once one has been passed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), 2000, Square(200, 100));
        DisplaySettings d = Showing(1, c.code, 0);
        std::vector<float> out(600);
        const float r = b.GetData(1, out.data(), 600, 450, d, 600);
        for (int i = c.from; i < 600; ++i)
            ASSERT_NEAR(out[i], c.expected, 0.01f) << i;
        EXPECT_NEAR(r, c.expected, 0.01f);
    }
}

// 9 V and 11 V, ten samples each, on a strip of 8 .. 12 V: peaks at 0, 20,
// 40, ... The window begins on a top, at 105, where no peak before it is
// found. Until the peak at 120 is passed the mean holds the first value; then
// it shows the part of the cycle inside the window, 105 .. 120; from 141 on,
// whole cycles, 10 V.
TEST(PeriodicStored, MeanOfEachCycle)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(0), 2000, [](int i) { return i % 20 < 10 ? 11.0 : 9.0; });
    DisplaySettings d = Showing(1, 6, 0);
    d.m_afDisplayMin[0] = 8.0f;
    d.m_afDisplayMax[0] = 12.0f;
    std::vector<float> out(200);
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 200, 105, d, 200), 10.0f);
    for (int i = 0; i <= 15; ++i)
        ASSERT_FLOAT_EQ(out[i], 11.0f) << i;
    for (int i = 16; i <= 35; ++i)
        ASSERT_FLOAT_EQ(out[i], (5 * 11.0f + 10 * 9.0f + 11.0f) / 16) << i;
    for (int i = 36; i < 200; ++i)
        ASSERT_FLOAT_EQ(out[i], 10.0f) << i;
}

// The same square wave, its flat tops beginning at 400, 600, ...: a peak is a
// top's first sample whether it is found before the window or in it, so a
// window that begins inside a top or after one shows the rate from its start.
TEST(PeriodicStored, FlatTopsCountFromTheirFirstSample)
{
    for (int start : {450, 550}) {
        SCOPED_TRACE(start);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), 2000, Square(200, 100));
        DisplaySettings d = Showing(1, 1, 0);
        std::vector<float> out(300);
        b.GetData(1, out.data(), 300, start, d, 300);
        EXPECT_EQ(out, std::vector<float>(300, 60.0f));
    }
}

TEST(PeriodicStored, MinAndMaxHoldTheirFirstValuesUntilACycleIsPassed)
{
    CBlock b = MakeBlock(200);
    Store(b.GetChannel(0), 2000, Square(200, 100));
    std::vector<float> out(600);
    DisplaySettings d = Showing(1, 5, 0);
    b.GetData(1, out.data(), 600, 450, d, 600);
    EXPECT_FLOAT_EQ(out[0], 1.0f); // the held value starts at the first sample
    EXPECT_FLOAT_EQ(out[150], 1.0f); // peak at 600 not yet passed
    EXPECT_FLOAT_EQ(out[151], -1.0f);
}

// No peak before the window (it begins at the recording's start): the first
// cycle takes the next one's interval, for rate, frequency and period alike.
TEST(PeriodicStored, WindowAtTheStartTakesTheNextInterval)
{
    struct Case {
        int code;
        float expected;
    } cases[] = {{1, 60.0f}, {2, 1.0f}, {3, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), 2000, Square(200, 100, 50)); // peaks at 50, 250, 450, ...
        DisplaySettings d = Showing(1, c.code, 0);
        std::vector<float> out(400);
        b.GetData(1, out.data(), 400, 0, d, 400);
        EXPECT_FLOAT_EQ(out[0], c.expected);
        EXPECT_FLOAT_EQ(out[49], c.expected);
        EXPECT_FLOAT_EQ(out[50], c.expected);
        EXPECT_FLOAT_EQ(out[399], c.expected);
    }
}

// Pulses of 10 samples peaking at 5, 205, 405, ... at 200 samples per second,
// up to the end of the recording, which falls after a pulse or inside one:
// the last cycles keep the rate of 60.
TEST(PeriodicStored, LastCyclesOfARecording)
{
    for (int count : {2000, 1808}) {
        SCOPED_TRACE(count);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), count, [](int i) { return i % 200 < 10 ? (i % 200 == 5 ? 1.0 : 0.5) : -1.0; });
        DisplaySettings d = Showing(1, 1, 0);
        std::vector<float> out(500);
        b.GetData(1, out.data(), 500, 1500, d, 500);
        const std::vector<float> shown(out.begin(), out.begin() + (count - 1500));
        EXPECT_EQ(shown, std::vector<float>(shown.size(), 60.0f));
    }
}

TEST(PeriodicStored, FewerThanTwoPeaksGiveOnlyTheOffset)
{
    struct Case {
        const char* name;
        std::function<double(int)> signal;
    } cases[] = {
        {"flat below", Constant(-1.0)},
        {"one pulse", [](int i) { return i >= 300 && i < 320 ? 1.0 : -1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock b = MakeBlock(200);
        Store(b.GetChannel(0), 1000, c.signal);
        b.GetChannel(1).SetFunctionScaling(1.0f, 7.0f);
        for (int code = 1; code <= 6; ++code) {
            DisplaySettings d = Showing(1, code, 0);
            std::vector<float> out(200);
            EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 200, 200, d, 200), 7.0f) << code;
            EXPECT_EQ(out, std::vector<float>(200, 7.0f)) << code;
        }
    }
}

// Pulses peaking at 105, 305, 405, 505, 605: rate 60 up to sample 305, then
// 120. Drawn stretched by 2, the step is bridged by a straight line.
TEST(PeriodicStored, StretchedOutputsFillTheGaps)
{
    CBlock b = MakeBlock(200);
    Store(b.GetChannel(0), 700, [](int i) {
        for (int p : {100, 300, 400, 500, 600})
            if (i >= p && i < p + 10)
                return i == p + 5 ? 1.0 : 0.5;
        return -1.0;
    });
    DisplaySettings d = Showing(1, 1, 0);
    std::vector<float> out(400);
    const float r = b.GetData(1, out.data(), 200, 200, d, 400);
    // Output 2t is sample 200 + t.
    EXPECT_FLOAT_EQ(out[0], 60.0f);
    EXPECT_FLOAT_EQ(out[210], 60.0f); // sample 305
    EXPECT_FLOAT_EQ(out[211], 90.0f); // halfway to sample 306
    EXPECT_FLOAT_EQ(out[212], 120.0f); // sample 306
    EXPECT_FLOAT_EQ(out[398], 120.0f);
    EXPECT_FLOAT_EQ(out[399], 120.0f);
    EXPECT_FLOAT_EQ(r, 120.0f);
}

TEST(PeriodicStored, DegenerateLevelsDoNotStallTheScan)
{
    CBlock b = MakeBlock(200);
    Store(b.GetChannel(0), 1000, Square(200, 100));
    DisplaySettings d = Showing(1, 1, 0);
    d.m_afDisplayMax[0] = -5.0f; // an inverted strip: upper below lower
    d.m_afDisplayMin[0] = 5.0f;
    std::vector<float> out(300);
    b.GetData(1, out.data(), 300, 100, d, 300); // returns at all
    SUCCEED();
}

TEST(PeriodicLive, RateFromTheKeptMarks)
{
    CBlock b = MakeBlock(200);
    Append(b.GetChannel(0), 0, 1500, Constant(-1.0)); // no new marks
    DisplaySettings d = Showing(1, 1, 0);
    d.m_bLive = 1;
    d.m_afPrevPeak[1] = 1000.0f;
    d.m_afLastPeak[1] = 1200.0f;
    std::vector<float> out(400);
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 400, 1000, d, 400), 60.0f);
    for (int o = 0; o < 200; ++o)
        ASSERT_EQ(out[o], 0.0f) << o; // only one mark precedes them
    for (int o = 200; o < 400; ++o)
        ASSERT_FLOAT_EQ(out[o], 60.0f) << o;
    EXPECT_FLOAT_EQ(d.m_afPrevPeak[1], 1000.0f);
    EXPECT_FLOAT_EQ(d.m_afLastPeak[1], 1200.0f);
}

// A recording's first rise is no cycle yet: the rate waits for the second
// one rather than measure from wherever the refresh began.
TEST(PeriodicLive, NoRateBeforeTheSecondRise)
{
    CBlock b = MakeBlock(200);
    Append(b.GetChannel(0), 0, 600, Square(200, 100, 150)); // rises at 150, 350
    DisplaySettings d = Showing(1, 1, 0);
    d.m_bLive = 1;
    std::vector<float> out(100);
    for (int start = 0; start < 400; start += 100) {
        SCOPED_TRACE(start);
        b.GetData(1, out.data(), 100, start, d, 100);
        for (int o = 0; o < 100; ++o)
            ASSERT_EQ(out[o], start + o < 350 ? 0.0f : 60.0f) << o;
    }
    EXPECT_FLOAT_EQ(d.m_afPrevPeak[1], 150.0f);
    EXPECT_FLOAT_EQ(d.m_afLastPeak[1], 350.0f);
}

// Refreshes of 100 values follow a live 1 Hz square wave; marks are the first
// samples at or above the upper level, also where one is the first value of a
// refresh.
TEST(PeriodicLive, SquareWaveAcrossRefreshes)
{
    struct Case {
        int code;
        float expected;
    } cases[] = {{1, 60.0f}, {2, 1.0f}, {3, 1.0f}};
    for (int rise : {150, 100}) {
        CBlock b = MakeBlock(200);
        Append(b.GetChannel(0), 0, 1200, Square(200, 100, rise)); // rises at rise + 200 k
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + ", rises at " + std::to_string(rise));
            DisplaySettings d = Showing(1, c.code, 0);
            d.m_bLive = 1;
            std::vector<float> out(100);
            float r = 0.0f;
            for (int start = 0; start < 1100; start += 100)
                r = b.GetData(1, out.data(), 100, start, d, 100);
            EXPECT_FLOAT_EQ(r, c.expected);
            EXPECT_FLOAT_EQ(d.m_afLastPeak[1], rise + 800.0f);
            EXPECT_FLOAT_EQ(d.m_afPrevPeak[1], rise + 600.0f);
        }
    }
    // Running extremes and the window mean live in the source channel.
    CBlock b = MakeBlock(200);
    Append(b.GetChannel(0), 0, 1200, Square(200, 100, 150));
    DisplaySettings d = Showing(1, 6, 0);
    d.m_bLive = 1;
    std::vector<float> out(200);
    b.GetData(1, out.data(), 200, 0, d, 200);
    b.GetData(1, out.data(), 200, 200, d, 200);
    EXPECT_FLOAT_EQ(out[0], 0.0f); // a whole cycle averages to 0
    EXPECT_FLOAT_EQ(b.GetChannel(0).m_fLiveMean, 0.0f);
    d.m_anFunction[1] = 4;
    EXPECT_FLOAT_EQ(b.GetData(1, out.data(), 200, 400, d, 200), b.GetChannel(0).m_fLiveMax);
    EXPECT_FLOAT_EQ(b.GetChannel(0).m_fLiveMax, 1.0f);
}

} // namespace

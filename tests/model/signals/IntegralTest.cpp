// Integral, absolute integral per cycle, derivative and volume, stored and live.
#include "SignalFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kxtest;

namespace {

// A constant 1 V at 100 samples per second grows by 0.01 V s per sample.
TEST(IntegralStored, GrowthResetsAndWindowStart)
{
    struct Case {
        const char* name;
        float reset;
        int start, index;
        float expected;
    } cases[] = {
        {"grows 0.01 per sample", 0.0f, 0, 1, 0.01f},
        {"no reset", 0.0f, 0, 300, 3.00f},
        {"no reset, window at 250", 0.0f, 250, 50, 3.00f},
        {"before the reset", 2.0f, 0, 199, 1.99f},
        {"starts again from 0 at 200", 2.0f, 0, 200, 0.0f},
        {"and grows from there", 2.0f, 0, 201, 0.01f},
        {"and at 400", 2.0f, 0, 400, 0.0f},
        {"window at 200", 2.0f, 200, 1, 0.01f},
        // The same value at 250 whichever window draws it.
        {"at 250", 2.0f, 0, 250, 0.50f},
        {"window at 250 starts from the integral since 200", 2.0f, 250, 0, 0.50f},
        {"and goes on from there", 2.0f, 250, 1, 0.51f},
        {"0.5 s is truncated to no reset", 0.5f, 0, 200, 2.00f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock b = MakeBlock(100);
        Store(b.GetChannel(1), 1000, Constant(1.0));
        DisplaySettings d = Showing(2, 10, 1);
        d.m_fIntegralReset = c.reset;
        std::vector<float> out(500);
        b.GetData(2, out.data(), 500, c.start, d, 500);
        EXPECT_NEAR(out[c.index], c.expected, 1e-4f);
    }
}

TEST(IntegralStored, ZeroLevelFromTheFirstPoints)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 400, [](int i) { return i >= 10 && i < 20 ? i / 256.0 : 1.0; });
    DisplaySettings d = Showing(2, 10, 1);
    d.m_fIntegralReset = 0.0f;
    d.m_bZeroFromFirstPoints = 1;
    d.m_nZeroPoints = 10;
    std::vector<float> out(300);
    b.GetData(2, out.data(), 300, 100, d, 300);
    const float z = 14.5f / 256.0f; // the mean of samples 10 .. 19
    EXPECT_FLOAT_EQ(b.GetChannel(1).m_fZeroLevel, z);
    EXPECT_NEAR(out[200] - out[199], (1.0f - z) * 0.01f, 1e-5f);

    // Too short a recording to measure it: no zero level.
    Store(b.GetChannel(1), 21, Constant(1.0));
    b.GetData(2, out.data(), 10, 0, d, 10);
    EXPECT_EQ(b.GetChannel(1).m_fZeroLevel, 0.0f);
}

TEST(IntegralStored, StretchedAndClampedWindows)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 30, Constant(1.0));
    DisplaySettings d = Showing(2, 10, 1);
    d.m_fIntegralReset = 0.0f;
    std::vector<float> out(20);
    b.GetData(2, out.data(), 10, 0, d, 20); // G = 2
    EXPECT_NEAR(out[1], 0.005f, 1e-6f); // halfway between 0 and 0.01
    EXPECT_NEAR(out[18], 0.09f, 1e-6f); // last G positions take the last value
    EXPECT_NEAR(out[19], 0.09f, 1e-6f);
    // A window past the last sample produces values up to the one before it.
    std::vector<float> tail(10, 5.0f);
    EXPECT_NEAR(b.GetData(2, tail.data(), 10, 25, d, 10), 0.28f, 1e-4f);
    EXPECT_NEAR(tail[3], 0.28f, 1e-4f);
    EXPECT_EQ(tail[4], 0.0f);
}

TEST(IntegralLive, CarriesAcrossRefreshesAndResets)
{
    CBlock b = MakeBlock(100);
    Append(b.GetChannel(1), 0, 1000, Constant(1.0));
    DisplaySettings d = Showing(2, 10, 1);
    d.m_bLive = 1;
    d.m_fIntegralReset = 2.0f; // P = 200
    std::vector<float> out(100);
    // Refreshes back to back, as the live display draws them; output k holds
    // the integral up to number start + k - 1.
    EXPECT_NEAR(b.GetData(2, out.data(), 100, 0, d, 100), 0.985f, 1e-4f);
    EXPECT_NEAR(out[1], 0.005f, 1e-6f); // no value before number 0
    b.GetData(2, out.data(), 100, 100, d, 100);
    EXPECT_NEAR(out[0], 0.995f, 1e-4f);
    EXPECT_NEAR(out[1], 1.005f, 1e-4f);
    b.GetData(2, out.data(), 100, 200, d, 100);
    EXPECT_EQ(out[0], 0.0f); // number 200
    EXPECT_NEAR(out[1], 0.01f, 1e-6f);
    EXPECT_EQ(b.GetChannel(1).m_nNextReset, 400);

    // A refresh that begins past the reset point starts over there.
    b.GetData(2, out.data(), 100, 297, d, 100);
    b.GetData(2, out.data(), 3, 397, d, 3); // reaches 399
    b.GetData(2, out.data(), 50, 401, d, 50);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 0.01f, 1e-6f);
    EXPECT_EQ(b.GetChannel(1).m_nNextReset, 600);
}

// However the values are split into refreshes, the integral and the volume
// come out the same: 1 V (61 V over a zero level of 1 V for the volume) at
// 100 samples per second, restarting every second. Output 999 holds the
// integral up to number 998 since the restart at 900: 99 segments.
TEST(IntegralLive, SplitIntoRefreshesLosesNothing)
{
    struct Case {
        int code;
        float segment;
    } cases[] = {{10, 0.01f}, {16, 4.462f}};
    for (const Case& c : cases) {
        for (int size : {7, 20, 100, 201}) {
            SCOPED_TRACE(std::to_string(c.code) + ", refreshes of " + std::to_string(size));
            CBlock b = MakeBlock(100);
            Append(b.GetChannel(1), 0, 1000, [](int i) { return i >= 20 && i < 40 ? 1.0 : 61.0; });
            Append(b.GetChannel(3), 0, 1000, Constant(1.0));
            DisplaySettings d = Showing(2, c.code, c.code == 10 ? 3 : 1);
            d.m_bLive = 1;
            d.m_fIntegralReset = 1.0f;
            std::vector<float> out(static_cast<size_t>(size));
            float r = 0.0f;
            for (int start = 0; start < 1000; start += size)
                r = b.GetData(2, out.data(), size, start, d, size);
            EXPECT_NEAR(r, 99 * c.segment, 1e-3f * c.segment);
        }
    }
}

TEST(IntegralLive, ZeroLevelIsMeasuredDuringTheFirstValues)
{
    CBlock b = MakeBlock(100);
    Append(b.GetChannel(1), 0, 400, [](int i) { return i >= 20 && i < 30 ? 0.5 : 1.0; });
    DisplaySettings d = Showing(2, 10, 1);
    d.m_bLive = 1;
    d.m_fIntegralReset = 0.0f;
    d.m_bZeroFromFirstPoints = 1;
    d.m_nZeroPoints = 10;
    std::vector<float> out(200);
    b.GetData(2, out.data(), 200, 0, d, 200);
    EXPECT_FLOAT_EQ(b.GetChannel(1).m_fZeroLevel, 0.5f);
    EXPECT_NEAR(out[150] - out[149], 0.005f, 1e-6f);
    // A window reaching past the appended values returns the last output
    // computed and carries the integral up to the last value appended.
    std::vector<float> more(300);
    const float r = b.GetData(2, more.data(), 300, 200, d, 300);
    EXPECT_NEAR(r, out[199] + 200 * 0.005f, 1e-3f);
    EXPECT_NEAR(b.GetChannel(1).m_fIntegralCarry, r + 0.005f, 1e-5f);
}

// Square wave, 50 samples at 1 V then 50 at -1 V, at 100 samples per second:
// upward crossings at 100, 200, ...; a whole cycle integrates to 1 V s.
TEST(AbsIntegralStored, CycleTotalsBetweenCrossings)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 1000, Square(100, 50));
    b.GetChannel(1).m_fZeroLevel = 3.0f;
    DisplaySettings d = Showing(2, 11, 1);
    std::vector<float> out(300);
    EXPECT_EQ(b.GetData(2, out.data(), 300, 130, d, 300), 0.0f);
    EXPECT_EQ(d.m_bParamsSet, 1);
    EXPECT_EQ(b.GetChannel(1).m_fZeroLevel, 0.0f);
    // The cycle the window begins in counts from its crossing at 100, like
    // every other.
    for (int i = 0; i < 269; ++i)
        ASSERT_NEAR(out[i], 1.0f, 1e-4f) << i;
    for (int i = 269; i < 300; ++i)
        ASSERT_EQ(out[i], 0.0f) << i; // after the last crossing
}

TEST(AbsIntegralLive, MarksAndTotals)
{
    CBlock b = MakeBlock(100);
    Append(b.GetChannel(1), 0, 1000, Square(100, 50));
    DisplaySettings d = Showing(2, 11, 1);
    d.m_bLive = 1;
    std::vector<float> out(300);
    b.GetData(2, out.data(), 300, 0, d, 300);
    // Marks: one before each rise at 99 and 199 (the window's start is none).
    // The whole cycle between them, 100 values, integrates to 1 V s.
    EXPECT_FLOAT_EQ(d.m_afPrevPeak[1], 98.0f);
    EXPECT_FLOAT_EQ(d.m_afLastPeak[1], 198.0f);
    EXPECT_NEAR(out[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out[99], 1.0f, 1e-4f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(d.m_bParamsSet, 1);

    // Refreshes of 100 back to back: every crossing lies between two of them
    // and is still found; nothing is shown before a whole cycle has passed.
    d = Showing(2, 11, 1);
    d.m_bLive = 1;
    std::vector<float> first;
    float r = 0.0f;
    for (int start = 0; start < 1000; start += 100) {
        r = b.GetData(2, out.data(), 100, start, d, 100);
        first.push_back(out[0]);
    }
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_EQ(first[1], 0.0f);
    EXPECT_NEAR(first[2], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(d.m_afPrevPeak[1], 798.0f);
    EXPECT_FLOAT_EQ(d.m_afLastPeak[1], 898.0f);
    EXPECT_NEAR(r, 1.0f, 1e-4f);
}

TEST(Derivative, StoredStretchedAndLive)
{
    CBlock b = MakeBlock(256);
    Store(b.GetChannel(1), 40, [](int i) { return i / 256.0; }); // 1 V/s
    DisplaySettings d = Showing(2, 12, 1);
    std::vector<float> out(50, 9.0f);
    // The window passes the data: values up to the one before the last sample.
    EXPECT_EQ(b.GetData(2, out.data(), 50, 0, d, 50), 1.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[38], 1.0f);
    EXPECT_EQ(out[39], 0.0f);

    std::vector<float> wide(20);
    b.GetData(2, wide.data(), 10, 0, d, 20);
    EXPECT_EQ(wide[0], 0.0f);
    EXPECT_EQ(wide[1], 0.5f);
    EXPECT_EQ(wide[2], 1.0f);
    EXPECT_EQ(wide[19], 1.0f);

    // Live: the difference to the value before, for every output of a
    // refresh; none before number 0.
    Append(b.GetChannel(3), 0, 40, [](int i) { return i / 256.0; });
    d = Showing(2, 12, 3);
    d.m_bLive = 1;
    std::vector<float> live(10);
    for (int start : {0, 10}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(b.GetData(2, live.data(), 10, start, d, 10), 1.0f);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(live[k], start + k == 0 ? 0.0f : 1.0f) << k;
    }
    EXPECT_EQ(b.GetData(2, live.data(), 10, 35, d, 10), 0.0f); // past the appended values
    EXPECT_EQ(live[4], 1.0f);
    EXPECT_EQ(live[5], 0.0f);
}

TEST(Volume, FlowCurve)
{
    EXPECT_FLOAT_EQ(CChannel::Flow(60.0f), 446.2f);
    EXPECT_EQ(CChannel::Flow(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CChannel::Flow(-60.0f), -446.2f);
    EXPECT_NEAR(CChannel::Flow(30.0f), 0.5f * (568.0f - 121.8f * 0.25f), 1e-4f);
}

// 61 V with 1 V over the zero-level samples: the flow of 60 V, 446.2, is
// integrated at 100 samples per second (N = 20 samples, 0.2 s).
TEST(Volume, StoredAndLiveIntegrateTheFlow)
{
    CBlock b = MakeBlock(100);
    Store(b.GetChannel(1), 1000, [](int i) { return i >= 10 && i < 30 ? 1.0 : 61.0; });
    Append(b.GetChannel(3), 0, 1000, [](int i) { return i >= 20 && i < 40 ? 1.0 : 61.0; });
    DisplaySettings d = Showing(2, 16, 1);
    d.m_fIntegralReset = 1.0f; // P = 100
    std::vector<float> out(500);
    b.GetData(2, out.data(), 500, 0, d, 500);
    EXPECT_FLOAT_EQ(b.GetChannel(1).m_fZeroLevel, 1.0f);
    EXPECT_NEAR(out[150] - out[149], 4.462f, 1e-3f);
    EXPECT_EQ(out[200], 0.0f); // restarted at the multiple of P
    EXPECT_NEAR(out[201], 4.462f, 1e-3f);
    const float at250 = out[250];
    EXPECT_NEAR(at250, 50 * 4.462f, 0.01f);
    b.GetData(2, out.data(), 100, 250, d, 100);
    EXPECT_FLOAT_EQ(out[0], at250); // from 200 up to the window

    d.m_anSourceChannel[2] = 3;
    d.m_bLive = 1;
    b.GetData(2, out.data(), 200, 0, d, 200);
    EXPECT_FLOAT_EQ(b.GetChannel(3).m_fZeroLevel, 1.0f);
    EXPECT_NEAR(out[150] - out[149], 4.462f, 1e-3f);
    EXPECT_EQ(out[100], 0.0f); // the periodic restart
}

} // namespace

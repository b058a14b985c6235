#include "chart/KxChartFormat.h"
#include "chart/KxChartScroll.h"
#include "chart/KxChartWindow.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ChartScroll, UnitsAndClamping)
{
    // 100 s recording, 10 s window: one unit is 90 / 32000 s.
    EXPECT_DOUBLE_EQ(KxScrollUnit(100, 10), 90.0 / 32000);
    struct Case {
        KxScrollAction action;
        double left;
        int thumb;
        double expected;
    } cases[] = {
        {KxScrollAction::LineRight, 0, 0, 1},
        {KxScrollAction::LineLeft, 0.5, 0, 0},
        {KxScrollAction::PageRight, 20, 0, 30},
        {KxScrollAction::PageRight, 85, 0, 90},
        {KxScrollAction::PageLeft, 5, 0, 0},
        {KxScrollAction::Thumb, 0, 16000, 45},
        {KxScrollAction::Thumb, 0, 32000, 90},
        {KxScrollAction::ToEnd, 3, 0, 90},
        {KxScrollAction::ToStart, 50, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KxScrollLeftEdge(c.action, c.left, 10, 100, c.thumb), c.expected)
            << static_cast<int>(c.action) << " from " << c.left;
    EXPECT_EQ(KxScrollPosition(45, 100, 10), 16000);
    EXPECT_EQ(KxScrollPosition(90, 100, 10), 32000);
    EXPECT_EQ(KxScrollPosition(1, 100, 10), 355);
    // A recording no longer than the window cannot scroll, and nothing divides by zero.
    for (double total : {5.0, 10.0, 0.0}) {
        EXPECT_EQ(KxScrollUnit(total, 10), 0);
        EXPECT_EQ(KxScrollLeftEdge(KxScrollAction::PageRight, 0, 10, total, 0), 0);
        EXPECT_EQ(KxScrollLeftEdge(KxScrollAction::ToEnd, 0, 10, total, 0), 0);
        EXPECT_EQ(KxScrollPosition(3, total, 10), 0);
    }
}

TEST(ChartFormat, DisplayTimeAndTimeTexts)
{
    EXPECT_EQ(KxDisplayTimeText(0.05f), "    50ms");
    EXPECT_EQ(KxDisplayTimeText(0.1f), " 0.100s"); // 0.1f is a hair above 0.1
    EXPECT_EQ(KxDisplayTimeText(0.25f), " 0.250s");
    EXPECT_EQ(KxDisplayTimeText(10.0f), "10.000s");
    EXPECT_EQ(KxTimeText(3725.0625, 0), "1:2:5.062");
    EXPECT_EQ(KxTimeText(3725.0625, 1), "3725.06250");
    EXPECT_EQ(KxTimeText(0, 0), "0:0:0.000");
    EXPECT_EQ(KxScaleText(-5), "-5.00");
    EXPECT_EQ(KxValueText(1.5), " 1.500");
    // The middle of a range centred on 0 is a hair off it: no "-0.00".
    EXPECT_EQ(KxScaleText(-0.001), "0.00");
    EXPECT_EQ(KxScaleText(-0.005), "-0.01");
    EXPECT_EQ(KxValueText(-0.0004), " 0.000");
    EXPECT_EQ(KxValueText(-0.0006), "-0.001");
}

namespace {
std::vector<KxBlockExtent> Blocks(std::initializer_list<std::pair<int, int>> rateAndSamples)
{
    std::vector<KxBlockExtent> v;
    double t = 100; // blocks start on their own clock, with gaps
    for (auto [rate, samples] : rateAndSamples) {
        KxBlockExtent b;
        b.rate = rate;
        b.samples = samples;
        b.startTime = t;
        v.push_back(b);
        t += b.Duration() + 7;
    }
    return v;
}
} // namespace

TEST(ChartWindow, SampleCountsOfFloatDisplayTimes)
{
    struct Case {
        int rate;
        float seconds;
        int samples;
    } cases[] = {{1000, 0.01f, 10}, {200, 0.05f, 10}, {200, 10 / 200.0f, 10}, {1000, 100.0f, 100000},
        {200, 2.5f, 500}, {3, 0.5f, 1}, {200, 0.0f, 0}, {200, -1.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSampleCount(c.rate, c.seconds), c.samples) << c.rate << " x " << c.seconds;
}

TEST(ChartWindow, InsideOneBlockAndShorterThanTheWindow)
{
    auto blocks = Blocks({{200, 2000}, {200, 2000}});
    KxWindowPlan p = KxPlanWindow(blocks, 2.5, 5.0f);
    EXPECT_FALSE(p.multiBlock);
    EXPECT_EQ(p.firstBlock, 0);
    EXPECT_EQ(p.startSample, 500);
    EXPECT_EQ(p.values, 1000);
    ASSERT_EQ(p.pieces.size(), 1u);
    EXPECT_EQ(p.pieces[0].fetchCount, 1000);
    for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(p.labelShown[j]);
        EXPECT_DOUBLE_EQ(p.labelTime[j], 102.5 + j * 1.25);
    }
    // The left edge inside the second block.
    p = KxPlanWindow(blocks, 12, 5.0f);
    EXPECT_EQ(p.firstBlock, 1);
    EXPECT_EQ(p.startSample, 400);
    EXPECT_DOUBLE_EQ(p.displayStart, blocks[1].startTime + 2);

    // A left edge meant to lie on a sample but computed a hair before it (in
    // binary, or from float display times) starts at that sample, so that
    // the values shown and the times read for them agree.
    struct Edge {
        int rate;
        double left;
        int sample;
    } edges[] = {
        {100, 0.29, 29}, {1000, 3.004 + (0.02f - 0.01f) / 2.0, 3009}, {200, 10.35, 2070}, {100, 0.2949, 29}};
    for (const Edge& e : edges)
        EXPECT_EQ(KxPlanWindow(Blocks({{e.rate, 100000}}), e.left, 0.5f).startSample, e.sample) << e.left;

    // A recording shorter than the window (left edge gone negative) starts
    // at its first sample; the rest of the row is beyond the data.
    auto shortOne = Blocks({{200, 400}});
    p = KxPlanWindow(shortOne, -8, 10.0f);
    EXPECT_EQ(p.startSample, 0);
    EXPECT_EQ(p.values, 2000);
    EXPECT_FALSE(p.multiBlock);
    EXPECT_TRUE(KxPlanWindow({}, 0, 10.0f).pieces.empty());
}

// Eleven blocks in one window: no separators (the view shows the message);
// ten blocks get nine separators where each next block begins.
TEST(ChartWindow, SeparatorsUpToTenBlocks)
{
    std::vector<KxBlockExtent> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back({100, 100, i * 2.0});
    KxWindowPlan p = KxPlanWindow(eleven, 0, 11.0f);
    EXPECT_TRUE(p.multiBlock);
    EXPECT_EQ(p.coveredBlocks, 11);
    EXPECT_TRUE(p.tooManyBlocks);
    EXPECT_TRUE(p.separators.empty());
    EXPECT_EQ(p.values, 1100);
    EXPECT_EQ(p.pieces.size(), 11u);

    std::vector<KxBlockExtent> ten(eleven.begin(), eleven.end() - 1);
    p = KxPlanWindow(ten, 0, 10.0f);
    EXPECT_FALSE(p.tooManyBlocks);
    ASSERT_EQ(p.separators.size(), 9u);
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(p.separators[static_cast<size_t>(s)], 100 * (s + 1));
}

// Blocks at a lower rate are stretched to the display rate by the true
// ratio, so each keeps its length on the time axis; the labels within the
// first block stay, the others are hidden.
TEST(ChartWindow, StretchedRowsAcrossRates)
{
    // 3 s at 100 /s, then 200 /s: drawn at 200 /s, first block doubled.
    auto blocks = Blocks({{100, 300}, {200, 600}});
    KxWindowPlan p = KxPlanWindow(blocks, 0, 5.0f);
    ASSERT_TRUE(p.multiBlock);
    EXPECT_EQ(p.displayRate, 200);
    EXPECT_EQ(p.values, 1000);
    ASSERT_EQ(p.pieces.size(), 2u);
    EXPECT_EQ(p.pieces[0].stretch, KxStretch::Whole);
    EXPECT_EQ(p.pieces[0].fetchCount, 300);
    EXPECT_EQ(p.pieces[0].fetchOut, 600);
    EXPECT_EQ(p.pieces[0].shareCount, 600);
    EXPECT_EQ(p.pieces[1].rowOffset, 600);
    EXPECT_EQ(p.pieces[1].shareCount, 400);
    EXPECT_GE(p.pieces[1].fetchCount, 400);
    EXPECT_EQ(p.separators, std::vector<int> {600});
    EXPECT_TRUE(p.labelShown[0]);
    EXPECT_TRUE(p.labelShown[1]); // 1.25 s < 3 s
    EXPECT_TRUE(p.labelShown[2]); // 2.5 s
    EXPECT_FALSE(p.labelShown[3]); // 3.75 s is in the second block
    EXPECT_FALSE(p.labelShown[4]);

    // 200 into 500 /s is the 2.5 pattern on whole pairs; an odd count
    // leaves its last values to repeat the last one read.
    auto mixed = Blocks({{200, 1001}, {500, 5000}});
    p = KxPlanWindow(mixed, 3.0, 4.0f); // 401 samples (2.005 s) left in the first
    ASSERT_TRUE(p.multiBlock);
    EXPECT_EQ(p.values, 2000);
    EXPECT_EQ(p.pieces[0].stretch, KxStretch::Half);
    EXPECT_EQ(p.pieces[0].fetchCount, 400);
    EXPECT_EQ(p.pieces[0].fetchOut, 1000);
    EXPECT_EQ(p.pieces[0].shareCount, 1002);
    EXPECT_EQ(p.pieces[1].rowOffset, 1002);
    EXPECT_EQ(p.pieces[1].shareCount, 998);
    EXPECT_EQ(p.separators, std::vector<int> {1002});

    // Any other ratio is stretched linearly.
    auto odd = Blocks({{4000, 4000}, {5000, 50000}});
    p = KxPlanWindow(odd, 0.5, 1.0f);
    EXPECT_EQ(p.pieces[0].stretch, KxStretch::Linear);
    EXPECT_EQ(p.pieces[0].shareCount, 2500); // 0.5 s at 5000 /s
}

TEST(ChartWindow, PlaceShareCopiesPadsOrInterpolates)
{
    std::vector<float> row(8, -1.0f);
    KxWindowPiece whole;
    whole.rowOffset = 1;
    whole.fetchOut = 3;
    whole.shareCount = 5;
    const float fetched[] = {1, 2, 3, 4};
    KxPlaceShare(whole, fetched, row.data());
    EXPECT_EQ(row, (std::vector<float> {-1, 1, 2, 3, 3, 3, -1, -1}));

    KxWindowPiece linear;
    linear.stretch = KxStretch::Linear;
    linear.factor = 1.25;
    linear.fetchOut = 4;
    linear.shareCount = 5;
    std::vector<float> out(5);
    const float ramp[] = {0, 1, 2, 3};
    KxPlaceShare(linear, ramp, out.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], i / 1.25f);
    EXPECT_FLOAT_EQ(out[4], 3);
}

/*
 * Checks the integer arithmetic that divides the chart window into strips, headers, labels and
 * controls, and the rules for the strip boundaries. Boundaries are running percentages: entry k is
 * the bottom of strip k, and the last one in use is 100. KxEqualStrips and KxCommitPointers write
 * such an array, KxStripBoundariesUsable judges one, and KxComputeChartLayout turns one into pixel
 * rectangles. Slide pointers count from 1, so pointer j stands for boundary entry j - 1 and the
 * last strip has no pointer.
 */
#include "chart/KxChartLayout.h"
#include "chart/KxStripBoundaries.h"

#include <gtest/gtest.h>

#include <vector>

#include <array>

namespace {
// Compares all four edges at once and prints the rectangle received, so one failure shows the
// whole of it. rr is the right edge, as r is already the rectangle.
void ExpectRect(const KxRect& r, int l, int t, int rr, int b, const char* what)
{
    EXPECT_EQ(r, (KxRect {l, t, rr, b}))
        << what << ": got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}
} // namespace

// An 800 x 600 client with four strips at 25/50/75/100 %, in both metrics.
TEST(ChartLayout, StripsHeadersAndControlsForBothMetrics)
{
    const int b[16] = {25, 50, 75, 100};
    KxChartLayout n = KxComputeChartLayout(800, 600, false, b, 4);
    // The 600 pixels are 30 above the strips, 520 for them and 50 below. Strip 0 then ends at 30 +
    // 25 * 520 / 100 = 160, where strip 1 begins.
    EXPECT_EQ(n.metrics.top, 30);
    EXPECT_EQ(n.metrics.area, 520);
    ExpectRect(n.strip[0], 0, 30, 775, 160, "strip 0");
    ExpectRect(n.strip[1], 0, 160, 775, 290, "strip 1");
    ExpectRect(n.strip[3], 0, 420, 775, 550, "strip 3");
    ExpectRect(n.header[0], 625, 25, 775, 40, "header 0");
    ExpectRect(n.header[2], 625, 285, 775, 300, "header 2");
    ExpectRect(n.title[1], 50, 155, 125, 170, "title 1");
    ExpectRect(n.autoScale[0], 135, 25, 195, 40, "AutoScale");
    ExpectRect(n.fullScale[0], 205, 25, 265, 40, "FullScale");
    ExpectRect(n.value[0], 575, 25, 725, 40, "value");
    ExpectRect(n.caption[0], 625, 25, 675, 40, "caption");
    ExpectRect(n.units[0], 725, 25, 775, 40, "units");
    // Label centres are 181 pixels apart, from 45 for the first to 769 for the last. The other
    // metrics widen the labels from 100 to 130 around the same centres, so label 1 there starts at
    // 226 - 65 = 161.
    ExpectRect(n.timeLabel[0], -5, 570, 95, 585, "time label 0");
    ExpectRect(n.timeLabel[4], 719, 570, 819, 585, "time label 4");
    ExpectRect(n.scrollBar, 30, 585, 775, 599, "scroll bar");
    ExpectRect(n.slide, 775, 30, 790, 550, "slide");
    ExpectRect(n.startButton, 740, 0, 790, 25, "START");
    ExpectRect(n.commentEdit, 390, 3, 735, 21, "comment");

    KxChartLayout m = KxComputeChartLayout(800, 600, true, b, 4);
    EXPECT_EQ(m.metrics.top, 40);
    EXPECT_EQ(m.metrics.area, 500);
    ExpectRect(m.strip[0], 0, 40, 775, 165, "mb strip 0");
    ExpectRect(m.strip[3], 0, 415, 775, 540, "mb strip 3");
    ExpectRect(m.header[0], 580, 35, 775, 53, "mb header");
    ExpectRect(m.title[0], 65, 35, 162, 53, "mb title");
    ExpectRect(m.autoScale[0], 157, 35, 217, 53, "mb AutoScale");
    ExpectRect(m.fullScale[0], 227, 35, 287, 53, "mb FullScale");
    ExpectRect(m.value[0], 515, 35, 710, 53, "mb value");
    ExpectRect(m.units[0], 725, 35, 775, 53, "mb units");
    ExpectRect(m.timeLabel[1], 161, 570, 291, 585, "mb time label 1");
    ExpectRect(m.startButton, 725, 0, 790, 25, "mb START");
    ExpectRect(m.commentEdit, 440, 3, 735, 21, "mb comment");
    ExpectRect(m.slide, 775, 40, 790, 540, "mb slide");
}

TEST(ChartLayout, UnevenBoundariesSingleStripAndTinyWindows)
{
    // 617 high: A = 537, boundaries that do not divide it.
    const int b[16] = {33, 67, 100};
    KxChartLayout lay = KxComputeChartLayout(1000, 617, false, b, 3);
    // Each bottom is truncated from the full product and is also the next top, so the heights 177,
    // 182 and 178 differ but add up to 537 without a gap.
    ExpectRect(lay.strip[0], 0, 30, 975, 207, "strip 0"); // 30 + 33 * 537 / 100
    ExpectRect(lay.strip[1], 0, 207, 975, 389, "strip 1"); // 30 + trunc(359.79)
    ExpectRect(lay.strip[2], 0, 389, 975, 567, "strip 2");
    // One channel fills the strip area.
    const int one[16] = {100};
    KxChartLayout single = KxComputeChartLayout(640, 480, false, one, 1);
    ExpectRect(single.strip[0], 0, 30, 615, 430, "single");
    // A window lower than the margins gets empty strips, never inverted ones.
    KxChartLayout tiny = KxComputeChartLayout(300, 50, false, b, 3);
    EXPECT_EQ(tiny.metrics.area, 0);
    EXPECT_EQ(tiny.strip[2].Height(), 0);
    // The live plot rectangle leaves room for the scale labels.
    ExpectRect(KxLivePlotRect(lay.strip[0]), 50, 41, 970, 196, "live plot");
}

TEST(StripBoundaries, EqualStripsAndCommit)
{
    struct Case {
        int n;
        std::array<int, 7> b;
    } cases[] = {{1, {100}}, {3, {33, 66, 100}}, {7, {14, 28, 42, 57, 71, 85, 100}}};
    for (const Case& c : cases) {
        int b[16] = {};
        // Truncating 100 * k / n for each boundary ends on exactly 100; adding a truncated 14
        // seven times would end at 98.
        KxEqualStrips(b, c.n);
        for (int k = 0; k < c.n; ++k)
            EXPECT_EQ(b[k], c.b[static_cast<size_t>(k)]) << "n " << c.n << " k " << k;
    }
    // Entry 0 of the pointer values is not used. Fractions are cut off, not rounded, so 20.7 is
    // stored as 20, and the last strip gets 100 without a pointer.
    KxPointerValues p {};
    p[1] = 20.7;
    p[2] = 61.2;
    int b[16] = {1, 1, 1, 1};
    KxCommitPointers(p, 3, b);
    EXPECT_EQ(b[0], 20);
    EXPECT_EQ(b[1], 61);
    EXPECT_EQ(b[2], 100);
}

TEST(StripBoundaries, UsableOnlyWhenRisingToExactly100)
{
    struct Case {
        std::vector<int> b;
        bool usable;
    } cases[] = {
        {{33, 66, 100}, true},
        {{100}, true},
        {{25, 50, 75}, false},  // saved for four strips: the chart would not be filled
        {{50, 50, 100}, false}, // a strip with no height
        {{0, 50, 100}, false},
        {{60, 40, 100}, false},
        {{33, 66, 120}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxStripBoundariesUsable(c.b.data(), static_cast<int>(c.b.size())), c.usable)
            << ::testing::PrintToString(c.b);
}

// Drag rules: pointer 1 never above 4 %, pushes keep strips 4 % apart and
// stop at the limits, pulling the pusher back.
TEST(StripBoundaries, DragRules)
{
    struct Case {
        const char* what;
        int n;
        std::array<double, 4> before; // pointers 1..3
        int k;
        double value;
        std::array<double, 4> after;
        double kept;
    } cases[] = {
        {"pointer 1 to 3 % stays at 4 %", 4, {25, 50, 75}, 1, 3, {4, 50, 75}, 4},
        {"pointer 1 to 4.9 % is 4 % too", 4, {25, 50, 75}, 1, 4.9, {4, 50, 75}, 4},
        {"down: pushes the next one", 4, {25, 50, 75}, 1, 48, {48, 52, 75}, 48},
        {"down to the end: pushed to the limits", 4, {25, 50, 75}, 1, 95, {88, 92, 96}, 88},
        {"up: pushes the one before", 4, {25, 50, 75}, 2, 27, {23, 27, 75}, 27},
        {"up to the top: pulled to 4 % steps", 4, {25, 50, 75}, 3, 10, {4, 8, 12}, 12},
        {"the last strip keeps 4 % as well", 4, {25, 50, 75}, 3, 100, {25, 50, 96}, 96},
        {"a free move pushes nobody", 4, {25, 50, 75}, 2, 60, {25, 60, 75}, 60},
        {"two strips", 2, {50}, 1, 99, {96}, 96},
    };
    for (const Case& c : cases) {
        KxPointerValues p {};
        for (int j = 1; j < c.n; ++j)
            p[static_cast<size_t>(j)] = c.before[static_cast<size_t>(j - 1)];
        // n strips have n - 1 pointers, and pointer k may range from 4 * k to 100 - 4 * (n - k).
        // For pointer 1 of four strips the upper limit is 88, so a drag to 95 leaves 88, 92, 96
        // and returns 88.
        double kept = KxDragPointer(p, c.n, c.k, c.value);
        EXPECT_EQ(kept, c.kept) << c.what;
        for (int j = 1; j < c.n; ++j)
            EXPECT_EQ(p[static_cast<size_t>(j)], c.after[static_cast<size_t>(j - 1)])
                << c.what << ", pointer " << j;
    }
    // Sixteen equal strips, pointer 1 dragged to the bottom: everything is
    // pushed to the 4 % steps above 100.
    KxPointerValues p {};
    int b[16];
    KxEqualStrips(b, 16);
    for (int j = 1; j < 16; ++j)
        p[static_cast<size_t>(j)] = b[j - 1];
    // The fifteen strips below pointer 1 need 60 %, so it stops at 40 and the others follow at 44,
    // 48 and so on to 96.
    EXPECT_EQ(KxDragPointer(p, 16, 1, 99), 40);
    for (int j = 1; j < 16; ++j)
        EXPECT_EQ(p[static_cast<size_t>(j)], 100 - 4 * (16 - j)) << j;
}

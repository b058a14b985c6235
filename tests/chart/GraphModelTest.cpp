/*
 * Exercises the chart model and its axis helpers without a widget. The model tests hand sample
 * arrays to a CGraphModel and read the result back through its plots, axes and cursors, while a
 * sink attached to some models tallies the change notices they send. Collections are addressed
 * from 1 but the points inside a plot from 0, so both bases appear side by side. The last two
 * tests check plain arithmetic: value to pixel mapping, tick steps, tick texts and label
 * placement.
 */
#include "chart/CGraphModel.h"
#include "chart/KxAxisMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Tallies notices by kind, so a test can tell how many reports one call causes. The tests declare
// it after the model, so it is destroyed first; they detach it before the scope ends so the model
// never holds a dangling pointer.
struct CountingSink : IGraphChangeSink {
    int data = 0, axis = 0, cursor = 0, look = 0;
    void GraphChanged(KxGraphChange what) override
    {
        switch (what) {
        case KxGraphChange::Data:
            ++data;
            break;
        case KxGraphChange::Axis:
            ++axis;
            break;
        case KxGraphChange::Cursor:
            ++cursor;
            break;
        case KxGraphChange::Look:
            ++look;
            break;
        }
    }
};
} // namespace

TEST(GraphModel, CollectionsAreOneBasedAndKeepAddresses)
{
    CGraphModel g;
    CGraphCursor& first = g.Cursors().Add();
    // With 62 cursors, storage that moved its elements while growing would very likely have left
    // the reference to the first one dangling.
    for (int i = 0; i < 61; ++i)
        g.Cursors().Add();
    EXPECT_EQ(g.Cursors().Count(), 62);
    EXPECT_EQ(&g.Cursors().Item(1), &first);
    first.SetXPosition(7);
    g.Cursors().Item(62).SetColor(0x000080);
    EXPECT_EQ(g.Cursors().Item(1).GetXPosition(), 7);
    EXPECT_EQ(g.Cursors().Item(62).GetColor(), 0x000080u);
    EXPECT_THROW(g.Cursors().Item(63), std::out_of_range);
    g.Cursors().RemoveAll();
    EXPECT_EQ(g.Cursors().Count(), 0);
    EXPECT_EQ(&g.Axes(1), &g.XAxis());
    EXPECT_EQ(&g.Axes(2), &g.YAxis());
}

TEST(GraphModel, SnappedCursorReadsThePlotValueAtItsPosition)
{
    CGraphModel g;
    std::vector<float> y {0, 10, 20, 30, 40};
    g.PlotY(y.data(), 5);
    CGraphCursor& c = g.Cursors().Add();
    c.SetSnapPlot(1);
    // Positions round to the nearest point index, so 2.4 reads point 2 and 2.6 reads point 3.
    // Positions outside the data take the first or last point: -3 gives 0 and 99 gives 40.
    struct Case {
        double x;
        double y;
    } cases[] = {{0, 0}, {2, 20}, {2.4, 20}, {2.6, 30}, {-3, 0}, {99, 40}};
    for (const Case& k : cases) {
        c.SetXPosition(k.x);
        EXPECT_EQ(c.GetYPosition(), k.y) << "x " << k.x;
    }
    // A free cursor keeps its own Y.
    c.SetSnapPlot(0);
    c.SetYPosition(-1.5);
    EXPECT_EQ(c.GetYPosition(), -1.5);
    // X against Y: the nearest point by X, sorted or not.
    std::vector<float> x {5, 1, 3};
    std::vector<float> v {50, 10, 30};
    g.PlotXvsY(x.data(), v.data(), 3);
    c.SetSnapPlot(1);
    // The distances to 5, 1 and 3 are 2.2, 1.8 and 0.2, so the third point wins and its value is
    // 30.
    c.SetXPosition(2.8);
    EXPECT_EQ(c.GetYPosition(), 30);
    EXPECT_EQ(g.Plots().Item(1).SnapX(4.6), 5);
}

TEST(GraphModel, AutoscaleSwitchFollowsDataWhileOneShotDoesNot)
{
    CGraphModel g;
    // The NAN must be skipped when the range is taken, leaving -2 to 3.
    std::vector<float> a {1, -2, 3, NAN};
    g.YAxis().SetMinMax(-5, 5);
    g.PlotY(a.data(), 4);
    EXPECT_EQ(g.YAxis().GetMinimum(), -5); // switch off: limits stay as set
    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().GetMinimum(), -2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 3);
    std::vector<float> b {10, 20};
    g.PlotY(b.data(), 2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 3);
    // Turning the switch on rescales at once from the data already held, here 10 and 20, without
    // waiting for the next plot call.
    g.YAxis().SetAutoScale(true);
    EXPECT_EQ(g.YAxis().GetMaximum(), 20);
    std::vector<float> c {0, 100};
    g.PlotY(c.data(), 2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 100);
    EXPECT_EQ(g.YAxis().GetMinimum(), 0);
    // Y-only data has its point indices as X, so two points span 0 to 1.
    g.XAxis().AutoScaleNow();
    EXPECT_EQ(g.XAxis().GetMaximum(), 1);
    // Without data the limits are kept.
    g.ClearData();
    g.YAxis().SetAutoScale(false);
    // Limits given in reverse come back in order, 2 as minimum and 4 as maximum.
    g.YAxis().SetMinMax(4, 2);
    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().GetMinimum(), 2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 4);
}

// A curve handed over as counts answers every reader (values, cursors,
// ranges, autoscale) as the same curve handed over as its calibrated values,
// for rising, falling and flat calibrations; one that is not finite over the
// counts' range is kept as values, NaN and all.
TEST(GraphModel, CountsReadAsTheirCalibratedValues)
{
    // Holds both ends of the 16-bit range, two neighbouring counts and no sorted order. Under the
    // first calibration 4096 becomes exactly 0.
    const std::vector<uint16_t> counts {100, 0, 65535, 4096, 4097, 30000, 12};
    const int n = static_cast<int>(counts.size());
    // The last case has a finite scale and offset, yet 65535 * 1e35 exceeds the largest float, so
    // it too must be stored as values.
    struct Calibration {
        float scale, offset;
        bool keptAsCounts;
    } calibrations[] = {{10.0f / 8192.0f, -5.0f, true}, {-10.0f / 65535.0f, 5.0f, true}, {0.0f, 2.0f, true},
        {INFINITY, 0.0f, false}, {1.0f, NAN, false}, {1e35f, 0.0f, false}};
    for (const Calibration& cal : calibrations) {
        SCOPED_TRACE(testing::Message() << "scale " << cal.scale << " offset " << cal.offset);
        std::vector<float> values(counts.size());
        for (size_t i = 0; i < counts.size(); ++i)
            values[i] = static_cast<float>(counts[i]) * cal.scale + cal.offset;
        CGraphModel byValues, byCounts;
        CountingSink sink;
        byCounts.SetChangeSink(&sink);
        byValues.PlotY(values.data(), n);
        byCounts.PlotYCounts(counts.data(), n, cal.scale, cal.offset);
        EXPECT_EQ(sink.data, 1);
        const CGraphPlot& a = byValues.Plots().Item(1);
        const CGraphPlot& b = byCounts.Plots().Item(1);
        EXPECT_EQ(b.CountData() != nullptr, cal.keptAsCounts);
        ASSERT_EQ(b.GetPointCount(), n);
        for (int i = 0; i < n; ++i) {
            float u = a.GetY(i), v = b.GetY(i);
            // Compares bits because NaN never equals itself, and == would also let 0 and -0 pass
            // as the same.
            EXPECT_EQ(std::memcmp(&u, &v, sizeof u), 0) << i;
        }
        EXPECT_EQ(std::memcmp(a.YData().data(), b.YData().data(), counts.size() * sizeof(float)), 0);
        // Covers a position before the first point, both sides of a rounding boundary, the last
        // index and one past the end.
        for (double x : {-1.0, 2.4, 2.6, 6.0, 50.0}) {
            double u = a.ValueAt(x), v = b.ValueAt(x);
            EXPECT_TRUE(u == v || (std::isnan(u) && std::isnan(v))) << x;
        }
        double lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        const bool ranged = a.GetYRange(lo1, hi1);
        EXPECT_EQ(b.GetYRange(lo2, hi2), ranged);
        if (ranged) {
            EXPECT_EQ(lo2, lo1);
            EXPECT_EQ(hi2, hi1);
            // A falling calibration swaps the ends: with scale -10/65535 and offset 5, count 0
            // gives the high 5 and count 65535 the low, about -5.
            EXPECT_LE(lo2, hi2);
        }
        byCounts.YAxis().SetAutoScale(true);
        byValues.YAxis().SetAutoScale(true);
        EXPECT_EQ(byCounts.YAxis().GetMinimum(), byValues.YAxis().GetMinimum());
        EXPECT_EQ(byCounts.YAxis().GetMaximum(), byValues.YAxis().GetMaximum());
        byCounts.SetChangeSink(nullptr);
    }
    // Values handed over after counts are the plot's values again, and a
    // swap hands back the buffer they replace.
    CGraphModel g;
    g.PlotYCounts(counts.data(), n, 1.0f, 0.0f);
    std::vector<float> next {1, 2, 3};
    // The buffer's address is remembered because the swap must pass the storage itself, not a
    // copy: first into the plot, then back out into the second vector.
    const float* given = next.data();
    g.SwapPlotY(next);
    EXPECT_EQ(g.Plots().Item(1).CountData(), nullptr);
    EXPECT_EQ(g.Plots().Item(1).YData().data(), given);
    EXPECT_EQ(g.Plots().Item(1).GetPointCount(), 3);
    std::vector<float> again {7};
    g.SwapPlotY(again);
    EXPECT_EQ(again.data(), given);
}

TEST(GraphModel, MatrixRowsBecomePlotsAndClearKeepsColours)
{
    CGraphModel g;
    CountingSink sink;
    g.SetChangeSink(&sink);
    std::vector<float> m {1, 2, 3, 4, 5, 6};
    g.PlotYMatrix(m.data(), 3, 2);
    ASSERT_EQ(g.Plots().Count(), 3);
    EXPECT_EQ(g.Plots().Item(3).GetY(1), 6);
    g.Plots().Item(2).SetLineColor(0x0000FF);
    // The same six numbers now form two rows of three, so row 2 starts at 4. The third plot is not
    // removed, only left without points.
    g.PlotYMatrix(m.data(), 2, 3);
    EXPECT_EQ(g.Plots().Count(), 3);
    EXPECT_EQ(g.Plots().Item(2).GetY(0), 4);
    EXPECT_EQ(g.Plots().Item(3).GetPointCount(), 0);
    g.Plots().Remove(3);
    EXPECT_EQ(g.Plots().Count(), 2);
    g.ClearData();
    EXPECT_EQ(g.Plots().Item(1).GetPointCount(), 0);
    EXPECT_EQ(g.Plots().Item(2).GetLineColor(), 0x0000FFu);
    EXPECT_GT(sink.data, 0);
    int cursorsBefore = sink.cursor;
    g.Cursors().Add().SetXPosition(3);
    // Adding the cursor and moving it count as one cursor change together.
    EXPECT_EQ(sink.cursor, cursorsBefore + 1);
    g.SetChangeSink(nullptr);
}

TEST(AxisMap, MapsBothWaysAndSurvivesAnEmptyRange)
{
    CAxisMap y(-5, 5, 99, 0); // Y grows upwards
    EXPECT_DOUBLE_EQ(y.ToPixel(-5), 99);
    EXPECT_DOUBLE_EQ(y.ToPixel(5), 0);
    EXPECT_DOUBLE_EQ(y.ToValue(49.5), 0);
    // Equal limits would make a plain scale divide by zero; the value is expected in the middle of
    // the pixel range instead.
    CAxisMap flat(2, 2, 0, 100);
    EXPECT_TRUE(std::isfinite(flat.ToPixel(2)));
    EXPECT_NEAR(flat.ToPixel(2), 50, 1e-9);
}

TEST(AxisMap, NiceTicksStepOneTwoFive)
{
    // Each expected step is (hi - lo) / max rounded up to 1, 2 or 5 times a power of ten: 1999 / 4
    // = 499.75 gives 500. First and last are the outermost multiples of the step inside the range.
    struct Case {
        double lo, hi;
        int max;
        double step;
        double first, last;
    } cases[] = {
        {-5, 5, 5, 2, -4, 4},
        {0, 10, 10, 1, 0, 10},
        {0, 1999, 4, 500, 0, 1500},
        {0.1, 0.35, 5, 0.05, 0.1, 0.35},
        {-0.003, 0.004, 3, 0.005, 0, 0},
    };
    for (const Case& c : cases) {
        double step = 0;
        std::vector<double> t = KxNiceTicks(c.lo, c.hi, c.max, &step);
        ASSERT_FALSE(t.empty());
        EXPECT_NEAR(step, c.step, 1e-12) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.front(), c.first, 1e-12);
        EXPECT_NEAR(t.back(), c.last, 1e-12);
        // The maximum bounds intervals rather than ticks: 0 to 10 in steps of 1 has 11 ticks for a
        // maximum of 10.
        EXPECT_LE(static_cast<int>(t.size()), c.max + 1);
    }
    EXPECT_TRUE(KxNiceTicks(0, INFINITY, 5).empty());
    EXPECT_EQ(KxTickText(0.25, 0.05), "0.25");
    EXPECT_EQ(KxTickText(-4, 2), "-4");
    EXPECT_EQ(KxTickText(2e6, 1e6), "2e+06");
    // Labels at the ends of an axis stay whole inside the widget.
    EXPECT_EQ(KxTickLabelLeft(100, 30, 300), 85);
    EXPECT_EQ(KxTickLabelLeft(298, 30, 300), 270);
    EXPECT_EQ(KxTickLabelLeft(3, 30, 300), 0);
    EXPECT_EQ(KxTickLabelLeft(50, 400, 300), 0); // wider than the widget: its start shows
}

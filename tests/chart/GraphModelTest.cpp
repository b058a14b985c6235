#include "chart/CGraphModel.h"
#include "chart/KxAxisMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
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
    c.SetXPosition(2.8);
    EXPECT_EQ(c.GetYPosition(), 30);
    EXPECT_EQ(g.Plots().Item(1).SnapX(4.6), 5);
}

TEST(GraphModel, AutoscaleSwitchFollowsDataWhileOneShotDoesNot)
{
    CGraphModel g;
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
    g.YAxis().SetAutoScale(true);
    EXPECT_EQ(g.YAxis().GetMaximum(), 20);
    std::vector<float> c {0, 100};
    g.PlotY(c.data(), 2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 100);
    EXPECT_EQ(g.YAxis().GetMinimum(), 0);
    g.XAxis().AutoScaleNow();
    EXPECT_EQ(g.XAxis().GetMaximum(), 1);
    // Without data the limits are kept.
    g.ClearData();
    g.YAxis().SetAutoScale(false);
    g.YAxis().SetMinMax(4, 2);
    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().GetMinimum(), 2);
    EXPECT_EQ(g.YAxis().GetMaximum(), 4);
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
    EXPECT_EQ(sink.cursor, cursorsBefore + 1);
    g.SetChangeSink(nullptr);
}

TEST(AxisMap, MapsBothWaysAndSurvivesAnEmptyRange)
{
    CAxisMap y(-5, 5, 99, 0); // Y grows upwards
    EXPECT_DOUBLE_EQ(y.ToPixel(-5), 99);
    EXPECT_DOUBLE_EQ(y.ToPixel(5), 0);
    EXPECT_DOUBLE_EQ(y.ToValue(49.5), 0);
    CAxisMap flat(2, 2, 0, 100);
    EXPECT_TRUE(std::isfinite(flat.ToPixel(2)));
    EXPECT_NEAR(flat.ToPixel(2), 50, 1e-9);
}

TEST(AxisMap, NiceTicksStepOneTwoFive)
{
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

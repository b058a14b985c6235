// The sweeps of the scope view: each normalised into its own band, stacked
// with the first sweep highest, and their point-by-point mean, for flat
// sweeps, a single sweep and sweeps of different lengths.
#include "scope/CScopeSweeps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> Ramp(int n, float from, float step)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = from + step * i;
    return v;
}

void ExpectWithin(const CScopeSweeps& s, int position, bool stacked, double lo, double hi)
{
    const KxSweepTrace& t = s.Sweep(position);
    const double lift = s.Lift(position, stacked);
    for (int i = 0; i < t.available; ++i) {
        const double y = t.normalised[static_cast<size_t>(i)] + lift;
        ASSERT_GE(y, lo) << "sweep " << position << " point " << i;
        ASSERT_LE(y, hi) << "sweep " << position << " point " << i;
    }
}

} // namespace

TEST(ScopeSweeps, ThreeSweepsStackWithTheFirstHighestAndOverlayInOneBand)
{
    CScopeSweeps s;
    s.Reset(50);
    // Added out of order: they are held by block.
    const std::vector<float> a = Ramp(50, -3.0f, 0.1f), b = Ramp(50, 10.0f, -0.5f), c = Ramp(50, 0.0f, 0.01f);
    s.Add(7, c.data(), 50);
    s.Add(2, a.data(), 50);
    s.Add(4, b.data(), 50);
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Sweep(0).block, 2);
    EXPECT_EQ(s.Sweep(2).block, 7);
    ExpectWithin(s, 0, true, 3.0, 4.0);
    ExpectWithin(s, 1, true, 2.0, 3.0);
    ExpectWithin(s, 2, true, 1.0, 2.0);
    EXPECT_EQ(s.YBottom(true), 1.0);
    EXPECT_EQ(s.YTop(true), 4.0);
    for (int k = 0; k < 3; ++k)
        ExpectWithin(s, k, false, 0.0, 1.0);
    // Each sweep fills its own band: 10 .. -14.5 widened by 1 % of each end.
    const KxSweepTrace& t = s.Sweep(1);
    EXPECT_NEAR(t.band.maximum, 10.1, 1e-5);
    EXPECT_NEAR(t.band.minimum, -14.645, 1e-5);
    EXPECT_NEAR(t.normalised.front(), 24.645 / 24.745, 1e-5);
    EXPECT_NEAR(t.normalised.back(), 0.145 / 24.745, 1e-5);

    // The "Value from" sweep is drawn first; the matrix carries the lifts.
    EXPECT_EQ(s.PlotOrder(4), (std::vector<int> {1, 0, 2}));
    EXPECT_EQ(s.PlotOrder(99), (std::vector<int> {0, 1, 2}));
    const std::vector<float> m = s.Matrix(4, true);
    ASSERT_EQ(m.size(), 150u);
    EXPECT_FLOAT_EQ(m[0], s.Sweep(1).normalised[0] + 2.0f);
    EXPECT_FLOAT_EQ(m[50], s.Sweep(0).normalised[0] + 3.0f);
}

TEST(ScopeSweeps, AFlatSweepLiesAtTheMiddleOfItsWidenedBand)
{
    struct {
        float level;
        double lo, hi;
    } cases[] = {{2.0f, 1.97505, 2.02505}, {0.0f, -0.00505, 0.00505}, {-1.0f, -1.01505, -0.98505}};
    for (const auto& c : cases) {
        CScopeSweeps s;
        s.Reset(20);
        const std::vector<float> v(20, c.level);
        s.Add(0, v.data(), 20);
        const KxSweepTrace& t = s.Sweep(0);
        EXPECT_NEAR(t.band.minimum, c.lo, 1e-6) << c.level;
        EXPECT_NEAR(t.band.maximum, c.hi, 1e-6) << c.level;
        // The middle, but for the 1 % widening of each end.
        for (float y : t.normalised)
            ASSERT_NEAR(y, (c.level - c.lo) / (c.hi - c.lo), 1e-5) << c.level;
        EXPECT_NEAR(t.normalised[0], 0.5, 0.002);
    }
}

TEST(ScopeSweeps, OneSweepIsItsOwnMeanAndFillsTheStackedGraph)
{
    CScopeSweeps s;
    s.Reset(30);
    const std::vector<float> v = Ramp(30, 1.0f, 0.25f);
    s.Add(0, v.data(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_FLOAT_EQ(s.Mean()[static_cast<size_t>(i)], v[static_cast<size_t>(i)]);
    ExpectWithin(s, 0, true, 1.0, 2.0);
    EXPECT_EQ(s.YTop(true), 2.0);
    EXPECT_EQ(s.Lift(0, false), 0.0);
}

TEST(ScopeSweeps, MeanIsThePointByPointAverageAndFollowsAReplacedSweep)
{
    CScopeSweeps s;
    s.Reset(4);
    const float a[] = {1, 2, 3, 4}, b[] = {3, 2, 1, 0}, c[] = {2, 2, 2, 2}, d[] = {8, 8, 8, 8};
    s.Add(0, a, 4);
    s.Add(1, b, 4);
    EXPECT_EQ(s.Mean(), (std::vector<float> {2, 2, 2, 2}));
    s.Add(2, d, 4);
    EXPECT_EQ(s.Mean(), (std::vector<float> {4, 4, 4, 4}));
    // Block 2 read again (another channel, say) replaces its values.
    s.Add(2, c, 4);
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Mean(), (std::vector<float> {2, 2, 2, 2}));
    const KxRowScale band = s.MeanBand();
    EXPECT_NEAR(band.minimum, 1.97505, 1e-6);
    // A new stretch starts the sums again.
    s.Reset(4);
    s.Add(0, d, 4);
    EXPECT_EQ(s.Mean(), (std::vector<float> {8, 8, 8, 8}));
}

TEST(ScopeSweeps, ASweepShorterThanTheStretchEndsInAGapAndLeavesTheMeanToTheOthers)
{
    CScopeSweeps s;
    s.Reset(6);
    const float longer[] = {1, 1, 1, 1, 1, 1}, shorter[] = {3, 3, 0, 0};
    s.Add(0, longer, 6);
    s.Add(1, shorter, 2);
    const KxSweepTrace& t = s.Sweep(1);
    EXPECT_EQ(t.available, 2);
    EXPECT_TRUE(std::isnan(t.normalised[2]));
    EXPECT_TRUE(std::isnan(t.values[5]));
    // Its band is its own two samples' (3 and 3), not widened by the gap.
    EXPECT_NEAR(t.band.minimum, 2.96505, 1e-6);
    EXPECT_EQ(s.Mean(), (std::vector<float> {2, 2, 1, 1, 1, 1}));
    // More samples than the stretch are cut; a sweep with none has no band
    // to speak of but still gives no NaN in the mean of the others.
    const float many[] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    s.Add(2, many, 9);
    s.Add(3, nullptr, 0);
    EXPECT_EQ(s.Sweep(2).available, 6);
    EXPECT_EQ(s.Sweep(3).available, 0);
    EXPECT_FLOAT_EQ(s.Mean()[5], 3.0f);
    EXPECT_FALSE(std::isnan(s.Mean()[0]));
}

TEST(ScopeSweeps, APointNoSweepReachesHasNoMean)
{
    CScopeSweeps s;
    s.Reset(3);
    const float a[] = {1};
    s.Add(0, a, 1);
    EXPECT_FLOAT_EQ(s.Mean()[0], 1.0f);
    EXPECT_TRUE(std::isnan(s.Mean()[1]));
    EXPECT_NEAR(s.MeanBand().maximum, 1.01505, 1e-6);
}

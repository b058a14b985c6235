// The analysis graph's curves: whole stretches sample by sample, long ones
// from per-column envelopes that keep every extreme.
#include "analysis/CAnalysisPlot.h"
#include "model/CBlock.h"
#include "model/DisplaySettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One channel of raw counts read as counts (scale 1, offset 0).
void Fill(CBlock& block, int channels, int samples, int spikeAt)
{
    block.Init(channels, 1000);
    block.m_nShownChannels = channels;
    for (int k = 0; k < channels; ++k) {
        CChannel& c = block.GetChannel(k);
        c.m_fScale = 1.0f;
        c.m_fOffset = 0.0f;
        c.SetSize(samples);
        // Channel k repeats 100 + 100k to 149 + 100k every 50 samples, so a test can work out the
        // value at a given index. A spikeAt of -1 matches no index and leaves out the 9000.
        for (int i = 0; i < samples; ++i)
            c.SetSample(static_cast<uint16_t>(i == spikeAt ? 9000 : 100 + (i % 50) + 100 * k), i);
    }
}

} // namespace

TEST(AnalysisPlot, BandsScaleEachRowAndStackInChannelOrder)
{
    // A flat range would give a scale of zero height, so 2.0 is first opened to 1.995 and 2.005,
    // and only then widened by one percent.
    KxRowScale s = KxBandOf(2.0, 2.0);
    EXPECT_NEAR(s.maximum, 2.005 * 1.01, 1e-12);
    EXPECT_NEAR(s.minimum, 1.995 * 0.99, 1e-12);
    // Widening goes away from zero on both sides: -10 becomes -10.1, not -9.9.
    s = KxBandOf(-10.0, 10.0);
    EXPECT_NEAR(s.Scale(-10.1f), 0.0, 1e-6);
    EXPECT_NEAR(s.Scale(10.1f), 1.0, 1e-6);

    CBlock block;
    Fill(block, 3, 500, -1);
    DisplaySettings display;
    CAnalysisPlot plot;
    CAnalysisPlot::CRequest r;
    r.channels = 3;
    r.first = 100;
    r.count = 200;
    r.plotted = {true, false, true};
    plot.Load(block, display, r);
    ASSERT_FALSE(plot.IsEnvelope());
    ASSERT_EQ(plot.Curves().size(), 2u);
    // Each plotted channel takes a band one unit high, so leaving out channel 1 gives a top of 2,
    // not 3.
    EXPECT_EQ(plot.YTop(), 2.0);
    const auto& top = plot.Curves()[0].y;
    const auto& bottom = plot.Curves()[1].y;
    EXPECT_EQ(plot.Curves()[1].channel, 2);
    EXPECT_GT(*std::min_element(top.begin(), top.end()), 1.0f);
    EXPECT_LT(*std::max_element(bottom.begin(), bottom.end()), 1.0f);
    // The second argument counts from the start of the stretch: 0 is sample 100 of the block.
    EXPECT_FLOAT_EQ(plot.ValueAt(2, 0), 300.0f + 100 % 50);
}

TEST(AnalysisPlot, EnvelopesOfALongStretchKeepEveryExtreme)
{
    CBlock block;
    Fill(block, 2, 300000, 177777);
    DisplaySettings display;
    CAnalysisPlot plot;
    CAnalysisPlot::CRequest r;
    r.channels = 2;
    r.first = 1000;
    r.count = 290000;
    r.columns = 700;
    r.plotted = {true, true};
    r.stacked = false;
    plot.Load(block, display, r);
    ASSERT_TRUE(plot.IsEnvelope());
    // At most four values per column for each of the two curves, 5600 in place of 580000 samples.
    EXPECT_LE(plot.HeldValues(), 4u * 2 * 700);
    const KxAnalysisCurve& c = plot.Curves()[0];
    ASSERT_EQ(c.x.size(), c.y.size());
    EXPECT_TRUE(std::is_sorted(c.x.begin(), c.x.end()));
    // The one spike is in the curve, in the column of its sample.
    const auto peak = std::max_element(c.y.begin(), c.y.end());
    // Spike sample 177777 less the first sample 1000 is 176777. The tolerance is one column, about
    // 414 samples.
    EXPECT_NEAR(c.x[static_cast<size_t>(peak - c.y.begin())], 176777.0f, 290000.0 / 700);
    EXPECT_NEAR(*peak, plot.Scale(0).Scale(9000.0f), 1e-6);
    EXPECT_NEAR(plot.Scale(0).minimum, 100.0 * 0.99, 1e-9);
    // The measurements still read the samples themselves.
    EXPECT_FLOAT_EQ(plot.ValueAt(0, 176777), 9000.0f);
    EXPECT_FLOAT_EQ(plot.ValueAt(1, 3), 200.0f + 1003 % 50);
}

TEST(AnalysisPlot, LongXYStretchIsDrawnFromEvenlySpacedSamples)
{
    CBlock block;
    Fill(block, 2, 100000, -1);
    DisplaySettings display;
    CAnalysisPlot plot;
    CAnalysisPlot::CRequest r;
    r.channels = 2;
    r.count = 100000;
    r.columns = 500;
    r.plotted = {true, false};
    r.xyChannel = 1;
    plot.Load(block, display, r);
    ASSERT_EQ(plot.Curves().size(), 1u);
    const KxAnalysisCurve& c = plot.Curves()[0];
    EXPECT_LE(c.x.size(), static_cast<size_t>(CAnalysisPlot::kXYMaxPoints));
    EXPECT_EQ(c.x.size(), c.y.size());
    EXPECT_FLOAT_EQ(c.x[1], 200.0f + 5 % 50); // every fifth sample
    // Channel 1 spans 200 to 249, and 5 % of 49 is added above: 251.45.
    EXPECT_NEAR(plot.XMax(), 249 + 49 * 0.05, 1e-9);
}

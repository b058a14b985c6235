// Down-sampling of recorded blocks.
#include "SignalFixture.h"

#include "model/signals/CButterworthFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kxtest;

namespace {

const double kPi = 3.14159265358979323846;

TEST(DownSample, RatioOfThreeOrMoreFiltersAndKeepsEveryRatioThSample)
{
    struct Case {
        int newRate;
        int rate, samples;
    } cases[] = {{200, 200, 200}, {400, 1000, 1000}, {1000, 1000, 1000}, {300, 300, 300}, {0, 1000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newRate);
        CBlock b = MakeBlock(1000, 2);
        // 1 V of DC plus 300 Hz, which lies above every new Nyquist frequency.
        for (int ch = 0; ch < 2; ++ch)
            Store(b.GetChannel(ch), 1000,
                [](int i) { return 1.0 + 0.5 * std::sin(2 * kPi * 300 * i / 1000.0); });
        b.m_markerSamples.resize(1000);
        for (int i = 0; i < 1000; ++i)
            b.m_markerSamples[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        const std::vector<uint16_t> before = b.GetChannel(0).m_samples;
        b.DownSample(c.newRate);
        EXPECT_EQ(b.m_nRate, c.rate);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(b.GetChannel(ch).GetSampleCount(), c.samples);
        ASSERT_EQ(static_cast<int>(b.m_markerSamples.size()), c.samples);
        if (c.rate == 1000) {
            EXPECT_EQ(b.GetChannel(0).m_samples, before);
            continue;
        }
        const double ratio = 1000.0 / c.newRate;
        EXPECT_EQ(b.m_nSamples.load(), c.samples);
        for (int i = 0; i < c.samples; ++i)
            ASSERT_EQ(
                b.m_markerSamples[static_cast<size_t>(i)], static_cast<uint16_t>(std::trunc(i * ratio)));
        // Once the filter has settled, what is left is the DC level.
        for (int i = 50; i < c.samples; ++i)
            ASSERT_NEAR(b.GetChannel(1).m_samples[static_cast<size_t>(i)], Count(1.0), 40) << i;
    }
}

// Channels the settings do not show share the block's rate all the same.
TEST(DownSample, HiddenChannelsFollowTheBlocksRate)
{
    CBlock b = MakeBlock(1000, 4);
    b.m_nShownChannels = 2;
    for (int ch = 0; ch < 4; ++ch)
        Store(b.GetChannel(ch), 1000, Constant(1.0));
    b.DownSample(200);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(b.GetChannel(ch).GetSampleCount(), 200) << ch;
}

// Down-sampling keeps the very samples a low-pass at the new Nyquist frequency
// gives at the kept positions.
TEST(DownSample, KeepsTheFilteredSampleAtEachRatioThPosition)
{
    CBlock b = MakeBlock(1000, 1);
    Store(b.GetChannel(0), 1000, [](int i) { return std::sin(2 * kPi * 3 * i / 1000.0); });
    const std::vector<uint16_t> raw = b.GetChannel(0).m_samples;
    b.DownSample(200);
    CButterworthFilter f;
    f.DesignCutoff(0.1);
    std::vector<double> x(raw.begin(), raw.end());
    for (double& v : x)
        v = f.Filter(v);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b.GetChannel(0).m_samples[static_cast<size_t>(i)],
            static_cast<uint16_t>(std::trunc(x[static_cast<size_t>(5 * i)])))
            << i;
}

// The filter rings past a step to the rails; counts beyond the range are held
// at its ends instead of wrapping to the other end.
TEST(DownSample, RingingAtTheRailsDoesNotWrap)
{
    CBlock b = MakeBlock(1000, 1);
    CChannel& c = b.GetChannel(0);
    c.SetSize(1500);
    for (int i = 0; i < 1500; ++i)
        c.m_samples[static_cast<size_t>(i)] = i >= 500 && i < 1000 ? 65535 : 0;
    b.DownSample(200);
    ASSERT_EQ(c.GetSampleCount(), 300);
    for (int i = 102; i < 200; ++i)
        ASSERT_GT(c.m_samples[static_cast<size_t>(i)], 30000) << i;
    for (int i = 202; i < 300; ++i)
        ASSERT_LT(c.m_samples[static_cast<size_t>(i)], 35000) << i;
    EXPECT_EQ(c.m_samples[102], 65535); // 75020 before holding
    EXPECT_EQ(c.m_samples[202], 0); // -9485 before holding
}

TEST(DownSample, ChannelIgnoresMeaninglessRatios)
{
    for (double ratio : {0.0, -3.0, 0.5, std::nan("")}) {
        CChannel c;
        c.SetSize(10);
        c.m_samples[3] = 77;
        c.DownSample(ratio);
        EXPECT_EQ(c.GetSampleCount(), 10) << ratio;
        EXPECT_EQ(c.m_samples[3], 77);
    }
}

} // namespace

// The Down Sample list offers only the speeds a block can really go down
// to (a third of its rate or less), so a choice never does nothing.
TEST(DownSample, ListOffersOnlySpeedsTheBlockCanBeResampledTo)
{
    const struct {
        int rate;
        std::vector<int> rates;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {1}},
        {5, {1}},
        {6, {1, 2}},
        {1000, {1, 2, 5, 10, 20, 50, 100, 200}},
        {48000, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000, 16000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CBlock::DownSampleRates(c.rate), c.rates) << c.rate;
        for (int r : c.rates) {
            CBlock b = MakeBlock(c.rate, 1);
            Store(b.GetChannel(0), 64, [](int) { return 0.0; });
            b.DownSample(r);
            EXPECT_EQ(b.m_nRate, r) << c.rate << " to " << r;
        }
    }
}

/*
 * Checks how a block sets up its channels, what assignment carries over, and how sample counts,
 * the rate and the start time turn into durations and sample indices.
 */
#include "model/CBlock.h"

#include <gtest/gtest.h>

TEST(Block, InitTitlesChannelsAndCopiesConfiguration)
{
    CBlock b;
    b.Init(3, 500);
    ASSERT_EQ(b.m_channels.size(), 3u);
    EXPECT_EQ(b.GetChannel(0).m_strTitle, "Channel 1");
    EXPECT_EQ(b.GetChannel(2).m_strTitle, "Channel 3");
    EXPECT_EQ(b.m_nDisplayChannels, 3);
    b.GetChannel(1).SetSize(10);
    b.m_strTitle = "sweep";
    b.m_fDacScale = 1.0f;

    CBlock c;
    c = b;
    EXPECT_EQ(c.m_nChannels, 3);
    EXPECT_EQ(c.m_nRate, 500);
    EXPECT_EQ(c.m_strTitle, "sweep");
    EXPECT_EQ(c.GetChannel(1).GetSampleCount(), 10);
    EXPECT_FLOAT_EQ(c.m_fDacScale, 0.00244140625f); // DAC fields are not copied
}

TEST(Block, DurationDisplayChannelsAndTimeToSample)
{
    CBlock b;
    b.Init(2, 100);
    b.m_fStartTime = 10.0f;
    b.GetChannel(0).SetSize(250);
    EXPECT_DOUBLE_EQ(b.GetDuration(0), 2.5);
    EXPECT_EQ(b.m_nSamples.load(), 250);
    // The argument is a first sample to leave out: (250 - 50) / 100 = 2 s.
    EXPECT_DOUBLE_EQ(b.GetDuration(50), 2.0);
    EXPECT_EQ(b.SetDisplayChannels(5), 2);
    // (10.5 - 10) * 100 = 50; 99 s would give 8900, far past the end.
    EXPECT_EQ(b.TimeToSample(10.5), 50);
    EXPECT_EQ(b.TimeToSample(99.0), 249); // clamped to the last sample
}

/*
 * Checks the text form of a mark's time, the label width derived from its text, and the sample
 * index worked out from its time.
 */
#include "model/CComment.h"

#include "model/CBlock.h"

#include <gtest/gtest.h>

TEST(Comment, TimeStringTruncatesAndDoesNotPad)
{
    struct Case {
        double time;
        const char* text;
    } cases[] = {
        {3723.5, "1:2:3.500"},
        {59.9996, "0:0:59.999"},
        {0.0, "0:0:0.0"},
        {7322.25, "2:2:2.250"},
    };
    for (const Case& k : cases) {
        CComment c("m", 0, 0, k.time);
        EXPECT_EQ(c.GetTimeString(), k.text) << k.time;
    }
}

TEST(Comment, LabelWidthFollowsTextAndSampleComesFromTime)
{
    // 5 * 4 + 20 = 40. Sample -1 means not yet known.
    CComment c("abcd", 0, -1, 12.5);
    EXPECT_EQ(c.m_nLabelWidth, 40);
    c.SetText("abcdefgh");
    EXPECT_EQ(c.m_nLabelWidth, 60);
    CBlock b;
    b.m_nRate = 200;
    b.m_fStartTime = 10.0f;
    // (12.5 - 10) * 200 = 500. Worked out again with start 0 it would be 2500.
    EXPECT_EQ(c.GetSampleIndex(b), 500);
    b.m_fStartTime = 0.0f;
    EXPECT_EQ(c.GetSampleIndex(b), 500); // remembered
}

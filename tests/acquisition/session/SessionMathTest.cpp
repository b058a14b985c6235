#include "acquisition/CSignalSimulator.h"
#include "acquisition/KxSessionMath.h"

#include <gtest/gtest.h>

TEST(SessionMath, ScansPerReadIsATenthOrAFifthOfASecondCappedByChannels)
{
    struct Case {
        int speed, channels, scans;
    } cases[] = {
        {4000, 1, 800}, // serial unit: 4000 / 5
        {500, 1, 50}, // the division by 5 starts above 500
        {501, 1, 100},
        {10000, 8, 250}, // NI card: 2000 / 8 caps 10000 / 5
        {1000, 16, 125},
        {200, 4, 20},
        {5, 1, 1}, // at least one scan
        {1, 16, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxScansPerRead(c.speed, c.channels), c.scans) << c.speed << " S/s on " << c.channels;
}

TEST(SessionMath, PointsPerScreenStayWithin10And100000)
{
    struct Case {
        int speed;
        float displayTime;
        int points;
        float newTime;
    } cases[] = {
        {200, 10.0f, 2000, 10.0f}, {200, 0.01f, 10, 0.05f}, // at least ten points
        {10000, 20.0f, 100000, 10.0f}, // at most 100000
        {3, 2.5f, 10, 10.0f / 3.0f}, // 7.5 truncated, then raised to 10
    };
    for (const Case& c : cases) {
        KxScreenPoints p = KxPointsPerScreen(c.speed, c.displayTime);
        EXPECT_EQ(p.m_nPoints, c.points) << c.speed;
        EXPECT_FLOAT_EQ(p.m_fDisplayTime, c.newTime) << c.speed;
    }
}

// Converter counts worked out by hand from the formulas (x = t * 3.14 / 18).
TEST(SignalSimulator, ChannelsFollowTheirFormulas)
{
    struct Case {
        int channel;
        int64_t t;
        uint16_t value;
    } cases[] = {
        {0, 0, 4096}, // (sin 0 + 2.5) * 1638.4
        {1, 0, 7372}, // (2 + 2.5) * 1638.4 = 7372.8, truncated
        {0, 9, 5734}, // x = 1.57: sin = 0.9999997
        {1, 9, 4098}, // 2 cos 1.57 = 0.0016
        {0, 27, 2457}, // x = 4.71: sin = -0.99999
        {2, 0, 3000}, {2, 123456, 3000}, {3, 0, 4096}, {3, 1000, 20480}, // (10 + 2.5) * 1638.4
        {3, 5000, 20480}, // 86016 kept to 16 bits
        {3, 1, 4112}, // 4112.384
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSignalSimulator::Sample(c.channel, c.t), c.value)
            << "channel " << c.channel << " t " << c.t;
}

TEST(SignalSimulator, ChannelsFromTheFourthCarryTheSameRamp)
{
    uint16_t scan[16];
    for (int64_t t : {0, 17, 3749, 3751, 40000}) {
        CSignalSimulator::Scan(t, 16, scan);
        for (int c = 4; c < 16; ++c)
            EXPECT_EQ(scan[c], scan[3]) << "channel " << c << " t " << t;
    }
}

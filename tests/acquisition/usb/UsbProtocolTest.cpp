/*
 * Checks the pure calculations behind the USB requests, without a unit or emulator. A model, speed
 * and list of channel modes go into UsbMakePlan, and UsbPlanProblem then judges whether that plan
 * can be recorded. The expected numbers are written out by hand, so a change to the formulas shows
 * up here.
 */
#include "acquisition/KxUsbProtocol.h"

#include <gtest/gtest.h>

TEST(UsbProtocol, StartPlansForTheSessionValues)
{
    // Speeds below 1000 are raised by m to a rate of 1000, and the configure value is 100000 /
    // rate - channels + 1: three channels at 1000/s give 100 - 3 + 1 = 98. The flag adds a word to
    // each scan, so the read grows from 256 to 384 bytes. Channel codes are packed low byte first,
    // with the third and fourth in the index.
    struct Case {
        int model, speed;
        std::vector<int> modes;
        bool flag;
        int average, rate;
        long long configure;
        int configureIndex;
        int channelsValue, channelsIndex;
        int readSize;
    } cases[] = {
        // Two channels at 100/s: m = 10, rate 1000, 100000 / 1000 - 2 + 1 = 99.
        {3, 100, {1, 1}, false, 10, 1000, 99, 2, 0xD797, 0, 256},
        {3, 100, {1, 1}, true, 10, 1000, 99, 0x102, 0xD797, 0, 384},
        // Channels 1 and 3, 2 off: the codes of 1 and 3 only.
        {3, 1000, {1, 0, 1}, false, 1, 1000, 99, 2, 0xA797, 0, 256},
        {4, 1000, {1, 0, 1, 1}, false, 1, 1000, 98, 3, 0x9787, 0xD7, 384},
        // The top of the speed table: 12800 bytes per read.
        {3, 100000, {1}, false, 1, 100000, 1, 1, 0x97, 0, 12800},
        {4, 25000, {2, 3, 4, 1}, false, 1, 25000, 1, 4, 0xC787, 0xD797, 12800},
        // One sample per second: m = 1000.
        {3, 1, {1}, false, 1000, 1000, 100, 1, 0x97, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " speed " << c.speed << " flag " << c.flag);
        KxUsbPlan plan = UsbMakePlan(c.model, c.speed, c.modes, c.flag);
        EXPECT_EQ(plan.m_nAverage, c.average);
        EXPECT_EQ(plan.m_nRate, c.rate);
        EXPECT_EQ(plan.m_nConfigureValue, c.configure);
        EXPECT_EQ(plan.m_nConfigureIndex, c.configureIndex);
        EXPECT_EQ(plan.m_nChannelsValue, c.channelsValue);
        EXPECT_EQ(plan.m_nChannelsIndex, c.channelsIndex);
        EXPECT_EQ(plan.m_nReadSize, c.readSize);
        EXPECT_EQ(UsbPlanProblem(plan, c.speed), "");
    }
    // m_anEnabled holds channel indexes from 0, so channels 1 and 3 appear as 0 and 2.
    KxUsbPlan skip = UsbMakePlan(3, 1000, {1, 0, 1}, false);
    EXPECT_EQ(skip.m_anEnabled, (std::vector<int> {0, 2}));
}

TEST(UsbProtocol, PlansTheUnitCannotRecordAreRefusedWithTheirReason)
{
    // More than four channels: the configure request names four at most.
    KxUsbPlan five = UsbMakePlan(4, 1000, {1, 1, 1, 1, 1}, false);
    EXPECT_NE(UsbPlanProblem(five, 1000).find("at most 4 channels"), std::string::npos);
    // Two channels at 100000/s: configure value 0.
    KxUsbPlan fast = UsbMakePlan(3, 100000, {1, 1}, false);
    // 100000 / 100000 - 2 + 1 = 0, while 50000/s gives 2 - 2 + 1 = 1, the smallest value among the
    // accepted plans above.
    EXPECT_EQ(fast.m_nConfigureValue, 0);
    EXPECT_NE(UsbPlanProblem(fast, 100000).find("at most 50000 samples/s"), std::string::npos);
    KxUsbPlan none = UsbMakePlan(3, 1000, {0, 0}, false);
    EXPECT_NE(UsbPlanProblem(none, 1000).find("No channel"), std::string::npos);
    // One enabled channel is within the count limit, so this plan is refused for the channel's
    // number instead.
    KxUsbPlan ninth = UsbMakePlan(4, 1000, {0, 0, 0, 0, 0, 0, 0, 0, 1}, false);
    EXPECT_NE(UsbPlanProblem(ninth, 1000).find("channel 9"), std::string::npos);
}

TEST(UsbProtocol, GainBitsAndModelIds)
{
    // Indexed by input mode. The second channel's bits are the first's moved up by two, so the
    // pair never overlaps: modes 1 and 3 give 3 + 4 = 7.
    const int modeBits1[5] = {0, 3, 0, 1, 2};
    const int modeBits2[5] = {0, 0x0C, 0, 0x04, 0x08};
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(UsbGainBits(a, b), modeBits1[a] + modeBits2[b]) << a << "," << b;
    KxUsbIds ids;
    EXPECT_EQ(UsbModelOfProduct(ids, KxUsbIds::kDefault650), 3);
    EXPECT_EQ(UsbModelOfProduct(ids, KxUsbIds::kDefault310), 4);
    EXPECT_EQ(UsbModelOfProduct(ids, 0x7777), -1);
    EXPECT_EQ(UsbChannelCode(3, 5), 0x97);
    EXPECT_EQ(UsbChannelCode(4, 8), 0xF7);
    EXPECT_EQ(UsbChannelCode(4, 9), 0);
}

/*
 * Covers a channel's two calibration steps, raw count to volts and volts to units, along with its
 * function scaling, range checks, live ring, copying and inversion. Most tests start from
 * DefaultCalibrated, whose values let the expected results be worked out by hand. Range errors are
 * reported through the messenger, so the access test creates its recorder before the first bad
 * read.
 */
#include "model/CChannel.h"

#include "KxTestSupport.h"

#include <gtest/gtest.h>

namespace {
CChannel DefaultCalibrated()
{
    CChannel c;
    // The scale is 10 / 8192, so counts 0 to 8191 cover -5 V to just under 5 V, and count 4096
    // gives 5 - 5 = 0. It is an exact binary fraction, which keeps the comparisons below exact.
    c.SetHardwareCalibration(0.001220703125f, -5.0f);
    return c;
}
} // namespace

TEST(ChannelCalibration, RawCountsToVolts)
{
    struct Case {
        uint16_t raw;
        double volts;
    } cases[] = {{4096, 0.0}, {0, -5.0}, {8191, 4.998779296875}};
    CChannel c = DefaultCalibrated();
    c.SetSize(1);
    for (const Case& k : cases) {
        c.SetSample(k.raw, 0);
        EXPECT_DOUBLE_EQ(c.GetRawData(0), k.volts) << k.raw;
        EXPECT_DOUBLE_EQ(c.GetCalData(0, true), k.volts) << k.raw;
    }
}

TEST(ChannelCalibration, TwoPointUnitsAndEqualVoltsIgnored)
{
    CChannel c = DefaultCalibrated();
    // The arguments are low and high units, then low and high volts: (100 - 0) / (2 - 0) = 50
    // units per volt. The -5 V offset becomes -5 * 50 = -250.
    c.SetUnits(0.0f, 100.0f, 0.0f, 2.0f, "mmHg");
    EXPECT_FLOAT_EQ(c.m_fUnitsPerVolt, 50.0f);
    EXPECT_FLOAT_EQ(c.m_fUnitsOffset, 0.0f);
    EXPECT_FLOAT_EQ(c.m_fScale, 0.001220703125f * 50.0f);
    EXPECT_FLOAT_EQ(c.m_fOffset, -250.0f);
    EXPECT_EQ(c.m_strUnits, "mmHg");

    // Equal volts (or equal units) leave everything, the label included.
    CChannel before = c;
    // Equal volts would make the slope divide by 3 - 3 = 0, so the call must return before it
    // stores anything.
    c.SetUnits(1.0f, 7.0f, 3.0f, 3.0f, "kPa");
    c.SetUnits(5.0f, 5.0f, 1.0f, 2.0f, "kPa");
    EXPECT_EQ(c.m_strUnits, "mmHg");
    EXPECT_EQ(c.m_fUnitsHigh, before.m_fUnitsHigh);
    EXPECT_EQ(c.m_fVoltsLow, before.m_fVoltsLow);
    EXPECT_EQ(c.m_fScale, before.m_fScale);
}

TEST(ChannelCalibration, UnitsLineAndFunctionScalingRoundToThreeDecimals)
{
    CChannel c = DefaultCalibrated();
    // Slope 2 and intercept 1 are stored as two points, 1 unit at 0 V and 3 units at 1 V. The
    // offset follows as -5 * 2 + 1 = -9.
    c.SetUnitsLine(2.0f, 1.0f, "mV");
    EXPECT_FLOAT_EQ(c.m_fUnitsHigh, 3.0f);
    EXPECT_FLOAT_EQ(c.m_fUnitsLow, 1.0f);
    EXPECT_FLOAT_EQ(c.m_fVoltsHigh, 1.0f);
    EXPECT_FLOAT_EQ(c.m_fVoltsLow, 0.0f);
    EXPECT_FLOAT_EQ(c.m_fOffset, -9.0f);

    // Two points given as x1, y1, x2, y2: the slope is (1 - 0) / (3 - 0) = 0.3333.
    c.SetFunctionScaling(0.0f, 0.0f, 3.0f, 1.0f, "bpm");
    EXPECT_FLOAT_EQ(c.m_fFunctionScale, 0.333f); // truncated, not rounded up
    EXPECT_FLOAT_EQ(c.m_fFunctionOffset, 0.0f);
    EXPECT_EQ(c.m_strFunctionUnits, "bpm");

    // Here cutting and rounding differ: rounding -1.23456 would give -1.235.
    c.SetFunctionScaling(-1.23456f, 2.71828f);
    EXPECT_FLOAT_EQ(c.m_fFunctionScale, -1.234f); // toward zero
    EXPECT_FLOAT_EQ(c.m_fFunctionOffset, 2.718f);

    c.SetFunctionScaling(1.0f, 5.0f, 1.0f, 9.0f, "x"); // x1 == x2: unchanged
    EXPECT_EQ(c.m_strFunctionUnits, "bpm");
}

TEST(ChannelAccess, OutOfRangeReadsAndWrites)
{
    CRecordingMessenger messages;
    CChannel c = DefaultCalibrated();
    c.SetSize(3);
    // Three samples allow indices 0 to 2, so 3 is the first one refused, and the write must not
    // enlarge the channel.
    EXPECT_EQ(c.SetSample(7, 3), 1); // at m_nLiveCount: refused
    EXPECT_EQ(c.GetSampleCount(), 3);
    EXPECT_EQ(c.SetSample(7, 2), 0);

    EXPECT_EQ(c.GetRawData(3), 0.0);
    EXPECT_EQ(c.GetRawData(-1), 0.0);
    EXPECT_EQ(messages.Count("CChannel::GetRawData: Attempted to read more data than recorded"), 2);

    c.GetCalData(5, false);
    EXPECT_EQ(messages.Texts().size(), 2u); // unchecked read: no message
    EXPECT_EQ(c.GetCalData(5, true), 0.0);
    EXPECT_TRUE(messages.Saw("CChannel::GetCalData:Attempted to read more data than recorded"));
}

TEST(ChannelLive, RingWrapsAfter131072Appends)
{
    CChannel c = DefaultCalibrated();
    c.AllocLive();
    // The ring has 131072 slots, so the last of these 131073 values goes back to slot 0 and leaves
    // the write index at 1.
    for (int i = 0; i < 131073; ++i)
        c.AppendLive(static_cast<uint16_t>(i & 0xFFFF));
    EXPECT_EQ(c.m_nLiveWrite.load(), 1);
    // The count does not wrap with the ring. Reads take this running sequence number, and 131072
    // leads to slot 0.
    EXPECT_EQ(c.m_nLiveCount.load(), 131073);
    // The newest value (sequence 131072) was written into slot 0.
    EXPECT_EQ(c.ReadLiveRaw(131072), static_cast<uint16_t>(131072 & 0xFFFF));
    EXPECT_EQ(c.m_nLiveRead.load(), 0);
    // The value before it still sits in the last slot, as 131071 & 0xFFFF = 65535.
    EXPECT_EQ(c.ReadLiveRaw(131071), static_cast<uint16_t>(131071 & 0xFFFF));
    // ReadLive returns the same raw value after the units calibration.
    EXPECT_DOUBLE_EQ(c.ReadLive(131072), c.CountToUnits(131072 & 0xFFFF));
}

TEST(ChannelCopy, ConfigurationCopyTakesSamplesButNotLiveState)
{
    CChannel a = DefaultCalibrated();
    a.SetUnits(0.0f, 10.0f, 0.0f, 1.0f, "g");
    a.m_strTitle = "Force";
    a.SetSize(4);
    a.SetSample(123, 2);
    a.AllocLive();
    CChannel b;
    b = a;
    EXPECT_EQ(b.m_strTitle, "Force");
    EXPECT_EQ(b.m_strUnits, "g");
    EXPECT_EQ(b.GetSampleCount(), 4);
    EXPECT_EQ(b.GetSample(2), 123);
    // The live count follows the copied samples although the ring itself is not copied. SetSample
    // checks against this count, so indices 0 to 3 stay writable in the copy.
    EXPECT_EQ(b.m_nLiveCount.load(), 4);
    EXPECT_FALSE(b.HasLive());
    EXPECT_EQ(b.m_fScale, a.m_fScale);
}

TEST(ChannelInvert, UnitsAndFunction)
{
    CChannel c = DefaultCalibrated();
    c.SetUnits(0.0f, 10.0f, 0.0f, 1.0f, "g");
    c.SetFunctionScaling(2.0f, 1.0f);
    float scale = c.m_fScale, offset = c.m_fOffset;
    // False negates only the function scale and offset; the units calibration must stay as it was.
    c.Invert(false);
    EXPECT_FLOAT_EQ(c.m_fFunctionScale, -2.0f);
    EXPECT_FLOAT_EQ(c.m_fFunctionOffset, -1.0f);
    EXPECT_EQ(c.m_fScale, scale);
    // True negates the units calibration: scale, offset and the upper reference value change sign
    // together.
    c.Invert(true);
    EXPECT_EQ(c.m_fScale, -scale);
    EXPECT_EQ(c.m_fOffset, -offset);
    EXPECT_EQ(c.m_fUnitsHigh, -10.0f);
}

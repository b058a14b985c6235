/*
 * Checks, without a device, the bytes and tables made from a StimSettings record. The serial
 * builders return a success flag, an error text and the bytes in one object. On the USB side
 * BuildTable first fills the segment arrays inside the record, and UsbTableBytes and UsbParameters
 * then encode what it left there, so that order matters. Several limits are tested with both the
 * largest value that fits and one that is refused. A refused serial program must carry no bytes,
 * and a refused table must leave the record's point count alone.
 */
#include "stimulator/KxStimProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// The interval is derived as what the pulse leaves of the period: 5 ms at 100 Hz gives 1000 / 100
// - 5 = 5 ms. It comes out zero when the width fills the period and negative when the width
// exceeds it, which the refusal tests rely on. The frequency is a divisor, so zero must not be
// passed here.
StimSettings PulsesOf(float width, float frequency, int count, float amplitude = 0.0f)
{
    StimSettings s;
    s.m_nMode = StimSettings::Pulses;
    s.m_fPulseWidth = width;
    s.m_fFrequency = frequency;
    s.m_fInterval = 1000.0f / frequency - width;
    s.m_nPulseCount = count;
    s.m_fAmplitude = amplitude;
    return s;
}

TEST(SerialStimulator, PulsesOnCurrentFirmwareCountSamplePeriods)
{
    StimSettings s = PulsesOf(5.0f, 100.0f, 3);
    // At 1000 samples a second one period lasts 1 ms, so both 5 ms phases come out as 5 periods.
    kx::KxSerialProgram p = kx::BuildSerialPulses(s, 4, 1000, 0);
    ASSERT_TRUE(p.m_bOk) << p.m_strError;
    // Level 0 V is code 2048: 'C' 0x00 0x08, then 'Q', on = off = 5 periods, 2 x 3 pulses.
    EXPECT_EQ(p.m_bytes, (Bytes {'C', 0x00, 0x08, 'Q', 0x01, 0x05, 0x01, 0x05, 6}));
}

TEST(SerialStimulator, OlderFirmwareUsesTimerReloadsAndMultipliers)
{
    // 1000 / 125 is 8 Hz, a period of 125 ms, which leaves 5 ms after the 120 ms pulse. One phase
    // therefore needs a multiplier and the other does not.
    StimSettings s = PulsesOf(120.0f, 1000.0f / 125.0f, 2);
    s.m_nTrainCount = 1;
    kx::KxSerialProgram p = kx::BuildSerialPulses(s, 3, 1000, 0);
    ASSERT_TRUE(p.m_bOk) << p.m_strError;
    // Width 120 ms: multiplier 3, reload 0xFFFF - trunc(40 x 921.6) = 28671 (0x6FFF);
    // interval 5 ms: multiplier 1, reload 65535 - 4608 = 60927 (0xEDFF).
    EXPECT_EQ(p.m_bytes, (Bytes {'C', 0x00, 0x08, 'Q', 0xFF, 0x6F, 0xFF, 0xED, 2, 0xFF, 0xFF, 1, 3, 1}));
    // The builder writes the multipliers back into the caller's record, so the argument is input
    // and output at once. 120 ms is played as 3 x 40 ms; 2 x 60 ms would still exceed the 50 ms
    // named in the refusal text below.
    EXPECT_EQ(s.m_nOnMultiplier, 3);
    EXPECT_EQ(s.m_nOffMultiplier, 1);
    // Firmware 2 has no multipliers: refused before anything is sent.
    p = kx::BuildSerialPulses(s, 2, 1000, 0);
    EXPECT_FALSE(p.m_bOk);
    EXPECT_TRUE(p.m_bytes.empty());
    EXPECT_EQ(p.m_strError, " You need updated firmware to use pulse width or interpulse duration greater than 50mSec");
}

// The expected codes follow 2048 + volts x 409.5 less the output offset: 2 V with offset 10 is
// 2048 + 819 - 10 = 2857. Results are held within 0 to 4095, so 6 V, which would be 4505, gives
// 4095 and -6 V gives 0. A negative offset raises the code, as the 4.99 V case shows.
TEST(SerialStimulator, LevelsAreCodesLessTheOutputOffsetWithinTwelveBits)
{
    struct Case {
        float volts;
        int zero;
        int code;
    } cases[] = {{0.0f, 0, 2048}, {2.0f, 10, 2857}, {-6.0f, 0, 0}, {6.0f, 0, 4095}, {-5.0f, 0, 0}, {4.99f, -3, 4094}};
    for (const Case& c : cases) {
        StimSettings s;
        s.m_fAmplitude = c.volts;
        kx::KxSerialProgram p = kx::BuildSerialLevel(s, c.zero);
        ASSERT_TRUE(p.m_bOk);
        // The code travels low byte first: 2857 is 0x0B29 and is sent as 0x29 0x0B.
        EXPECT_EQ(p.m_bytes, (Bytes {'C', static_cast<uint8_t>(c.code & 0xFF), static_cast<uint8_t>(c.code >> 8)}))
            << c.volts << " V";
    }
    // With the last argument true a default record yields 0x07FF = 2047, one below the 2048 that 0
    // V gives in the table above.
    EXPECT_EQ(kx::BuildSerialLevel(StimSettings(), 0, true).m_bytes, (Bytes {'C', 0xFF, 0x07}));
}

// Programs a unit would play other than as set are refused, nothing built.
TEST(SerialStimulator, UnsafeProgramsAreRefusedWithNothingToSend)
{
    struct Case {
        const char* name;
        StimSettings stim;
        int firmware;
        int rate;
        const char* message; // nullptr: our own refusal text
    };
    // 10 ms at 100 Hz fills the whole 10 ms period, so the interval is 0.
    StimSettings noInterval = PulsesOf(10.0f, 100.0f, 1);
    // 20 ms in a 10 ms period gives an interval of -10 ms.
    StimSettings negative = PulsesOf(20.0f, 100.0f, 1);
    // Firmware 4 is sent twice the count in one byte: 2 x 128 = 256 would be stored as 0, the
    // value a continuous program sends.
    StimSettings wraps = PulsesOf(5.0f, 100.0f, 128);
    // At 100000 samples a second a phase of 1000 ms is 100000 periods, above the limit of 65000.
    StimSettings tooLong = PulsesOf(1000.0f, 0.5f, 1);
    // Firmware 3 is sent the count itself, not its double, so the byte overflows at 256 rather
    // than at 128.
    StimSettings manyOld = PulsesOf(5.0f, 100.0f, 256);
    const Case cases[] = {
        {"WidthFillsThePeriod", noInterval, 4, 1000, nullptr},
        {"NegativeInterval", negative, 4, 1000, nullptr},
        {"TwiceTheCountWrapsToContinuous", wraps, 4, 1000, nullptr},
        {"MoreThan65000Periods", tooLong, 4, 100000, " Either On or Off duration is more than acceptable"},
        {"OldFirmwareCountByte", manyOld, 3, 1000, nullptr},
    };
    for (const Case& c : cases) {
        // A mutable copy is needed because the builder writes into the record it is given, while
        // the cases are const.
        StimSettings s = c.stim;
        kx::KxSerialProgram p = kx::BuildSerialPulses(s, c.firmware, c.rate, 0);
        EXPECT_FALSE(p.m_bOk) << c.name;
        EXPECT_TRUE(p.m_bytes.empty()) << c.name;
        // Fixed texts are compared whole. For the others rfind from position 0 can only match at
        // the start, which makes it a prefix test that leaves the reason after the prefix free to
        // change.
        if (c.message)
            EXPECT_EQ(p.m_strError, c.message) << c.name;
        else
            EXPECT_EQ(p.m_strError.rfind("The stimulator was not programmed: ", 0), 0u) << c.name << ": " << p.m_strError;
    }
    // 127 is the largest count that still fits when doubled: 2 x 127 = 254.
    StimSettings most = PulsesOf(5.0f, 100.0f, 127);
    EXPECT_EQ(kx::BuildSerialPulses(most, 4, 1000, 0).m_bytes.back(), 254);
    // A count of 0 is a valid request for continuous pulses, not an empty program, so it must be
    // built and end in a 0 byte.
    StimSettings continuous = PulsesOf(5.0f, 100.0f, 0);
    EXPECT_EQ(kx::BuildSerialPulses(continuous, 4, 1000, 0).m_bytes.back(), 0);
}

// Copies just the first m_nPointCount entries, so whatever sits in the unused slots of the fixed
// arrays cannot affect a comparison.
std::vector<float> Durations(const StimSettings& s)
{
    return std::vector<float>(s.m_afSegmentDuration, s.m_afSegmentDuration + s.m_nPointCount);
}
std::vector<float> Levels(const StimSettings& s)
{
    return std::vector<float>(s.m_afSegmentLevel, s.m_afSegmentLevel + s.m_nPointCount);
}

// Each mode has its own rule for points and repeats. Pulses and trains put one cycle in the table
// and let the repeat count play it again, whereas steps are written out level by level.
TEST(UsbStimulatorTable, EachModeBecomesItsSegments)
{
    std::string why;
    // A long pulse is split below the duration word's wrap: 652.78 + 347.22 ms.
    StimSettings pulses = PulsesOf(1000.0f, 0.5f, 3, 1.5f);
    ASSERT_TRUE(kx::BuildTable(pulses, why)) << why;
    // At 0.5 Hz the period is 2000 ms, so pulse and gap last 1000 ms each and both are split in
    // two, giving four points. The levels repeat within each pair, so the split does not change
    // the output.
    ASSERT_EQ(pulses.m_nPointCount, 4);
    EXPECT_NEAR(pulses.m_afSegmentDuration[0], 652.78f, 1e-3);
    EXPECT_NEAR(pulses.m_afSegmentDuration[1], 347.22f, 1e-3);
    EXPECT_NEAR(pulses.m_afSegmentDuration[3], 347.22f, 1e-3);
    EXPECT_EQ(Levels(pulses), (std::vector<float> {1.5f, 1.5f, 0.0f, 0.0f}));
    EXPECT_EQ(pulses.m_nRepeatCount, 3);

    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    constant.m_fAmplitude = 2.0f;
    ASSERT_TRUE(kx::BuildTable(constant, why)) << why;
    EXPECT_EQ(constant.m_nPointCount, 1);
    // Repeat 0 means continuous, so one segment of the longest duration is enough to hold a level
    // without end.
    EXPECT_EQ(constant.m_nRepeatCount, 0);
    const auto bytes = kx::UsbTableBytes(constant);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x0B32); // trunc(7 x 409.5)
    // A duration word is the time in hundredths of a millisecond plus 257. The longest piece,
    // 652.78 ms, gives 65278 + 257 = 65535, the last value that fits 16 bits.
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0xFFFF) << "the longest segment's word stays below the wrap";
    // The entries after the used ones are filled with level code 0x07FF = 2047, which is trunc(5 x
    // 409.5) for 0 V, and duration word 0x0101 = 257, which is a duration of zero.
    for (size_t i = 4; i < bytes.size(); i += 4)
        EXPECT_EQ((Bytes {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]}), (Bytes {0xFF, 0x07, 0x01, 0x01}));

    StimSettings step;
    step.m_nMode = StimSettings::Step;
    step.m_fAmplitude = 0.0f;
    step.m_fEndAmplitude = 1.0f;
    step.m_nStepCount = 2;
    step.m_fStepWidth = 20.0f;
    step.m_fInterStepWidth = 0.0f;
    step.m_fHoldingPotential = -0.5f;
    ASSERT_TRUE(kx::BuildTable(step, why)) << why;
    // A step count of 2 makes three levels, since the start level is played as well: 0, 0.5 and 1
    // V. The holding potential follows as a last segment of maximum length.
    EXPECT_EQ(Levels(step), (std::vector<float> {0.0f, 0.5f, 1.0f, -0.5f}));
    EXPECT_EQ(Durations(step), (std::vector<float> {20.0f, 20.0f, 20.0f, static_cast<float>(kx::kMaxPieceMs)}));
    // With a gap between steps the table needs 2 x (n + 1) points, here 2 x 3 = 6.
    step.m_fInterStepWidth = 5.0f;
    ASSERT_TRUE(kx::BuildTable(step, why)) << why;
    EXPECT_EQ(step.m_nPointCount, 6);

    StimSettings trains = PulsesOf(2.0f, 100.0f, 3, 1.0f);
    trains.m_nMode = StimSettings::Trains;
    trains.m_nTrainCount = 4;
    // The train interval runs from the start of one train to the start of the next, so 100 ms less
    // 3 x 10 ms of pulses leaves the final 70 ms segment.
    trains.m_nTrainInterval = 100;
    ASSERT_TRUE(kx::BuildTable(trains, why)) << why;
    // Three pulses of 10 ms, then the 70 ms gap to the next train.
    EXPECT_EQ(Durations(trains), (std::vector<float> {2.0f, 8.0f, 2.0f, 8.0f, 2.0f, 8.0f, 70.0f}));
    EXPECT_EQ(trains.m_nRepeatCount, 4);

    StimSettings off;
    ASSERT_TRUE(kx::BuildTable(off, why));
    EXPECT_EQ(off.m_nPointCount, 1);
    const auto offBytes = kx::UsbTableBytes(off);
    EXPECT_EQ((Bytes {offBytes[0], offBytes[1], offBytes[2], offBytes[3]}), (Bytes {0xFF, 0x07, 0x01, 0x01}));
}

TEST(UsbStimulatorTable, ProgramsTheUnitCannotPlayAsSetAreRefusedAndTheRecordKept)
{
    // Passing a gap of 0 with one train yields no closing segment, so the table needs just two
    // points per pulse.
    auto trains = [](int pulses, int trainsCount, int gap) {
        StimSettings s = PulsesOf(2.0f, 100.0f, pulses);
        s.m_nMode = StimSettings::Trains;
        s.m_nTrainCount = trainsCount;
        s.m_nTrainInterval = gap;
        return s;
    };
    auto steps = [](int n, float gap) {
        StimSettings s;
        s.m_nMode = StimSettings::Step;
        s.m_nStepCount = n;
        s.m_fInterStepWidth = gap;
        return s;
    };
    StimSettings zeroFrequency = PulsesOf(5.0f, 100.0f, 1);
    // Zeroed after the helper has run, because the helper divides by the frequency. The interval
    // stays at a valid 5 ms, so the frequency alone is at fault.
    zeroFrequency.m_fFrequency = 0.0f;
    StimSettings lateStart = PulsesOf(5.0f, 100.0f, 1);
    // The delay is sent in hundredths of a millisecond in 16 bits: 700 ms would be 70000, while
    // 655.35 ms is exactly 65535 and is accepted at the end of this test.
    lateStart.m_fStartDelay = 700.0f;
    // The repeat count has the high byte of the parameter value to itself, so 256 does not fit.
    StimSettings repeatsWrap = PulsesOf(5.0f, 100.0f, 256);
    StimSettings longStep = steps(2, 0.0f);
    // Unlike a long pulse, a step above 652.78 ms is refused and not split.
    longStep.m_fStepWidth = 700.0f;
    struct Case {
        const char* name;
        StimSettings stim;
    } cases[] = {
        {"ZeroFrequency", zeroFrequency},
        {"WidthFillsThePeriod", PulsesOf(10.0f, 100.0f, 1)},
        {"SeventeenPulsesATrain", trains(17, 1, 0)},
        {"SixteenPulsesAndAGap", trains(16, 2, 500)},
        {"NoPulsesInATrain", trains(0, 1, 0)},
        {"ZeroSteps", steps(0, 5.0f)},
        {"SixteenStepsWithGaps", steps(16, 5.0f)},
        {"ThirtyOneStepsWithoutGaps", steps(31, 0.0f)},
        {"StepLongerThanASegment", longStep},
        {"DelayBeyondTheUnitsCount", lateStart},
        {"RepeatCountWraps", repeatsWrap},
    };
    // The table holds 32 points. 17 pulses need 34, 16 pulses and a gap need 33, 16 steps with
    // gaps need 2 x 17 = 34, and 31 steps without gaps need 32 levels and the holding segment, 33.
    for (const Case& c : cases) {
        StimSettings s = c.stim;
        std::string why;
        EXPECT_FALSE(kx::BuildTable(s, why)) << c.name;
        EXPECT_EQ(why.rfind("The stimulator was not programmed: ", 0), 0u) << c.name << ": " << why;
        EXPECT_EQ(s.m_nPointCount, c.stim.m_nPointCount) << c.name << ": the record is left as it was";
    }
    std::string why;
    // 16 x 2 = 32 points fill the table exactly, as do the fifteen steps with gaps below: 2 x (15
    // + 1) = 32.
    StimSettings sixteen = trains(16, 1, 0);
    EXPECT_TRUE(kx::BuildTable(sixteen, why)) << why;
    StimSettings fifteen = steps(15, 5.0f);
    EXPECT_TRUE(kx::BuildTable(fifteen, why)) << why;
    StimSettings delay = PulsesOf(5.0f, 100.0f, 1);
    delay.m_fStartDelay = 655.35f;
    EXPECT_TRUE(kx::BuildTable(delay, why)) << why;
}

TEST(UsbStimulatorTable, ParametersCarryRepeatsPointsAndTheDelayInTicks)
{
    StimSettings s = PulsesOf(5.0f, 100.0f, 3);
    s.m_fStartDelay = 10.0f;
    std::string why;
    ASSERT_TRUE(kx::BuildTable(s, why));
    uint16_t value = 0, index = 0;
    kx::UsbParameters(s, value, index);
    // Repeats go in the high byte and the point count in the low byte: 3 x 256 + 2 = 770. The
    // index carries the delay, 10 ms x 100 = 1000.
    EXPECT_EQ(value, (3 << 8) + 2);
    EXPECT_EQ(index, 1000);
    EXPECT_EQ(kx::UsbDurationWord(5.0f), 500 + 257);
}
} // namespace

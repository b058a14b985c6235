/*
 * Checks how BuildCardOutput turns a stimulator record into what an analog output plays: a list of
 * voltages at a fixed rate for pulses, or one held level for a constant voltage. The first test
 * follows both forms through the same output object. The second feeds in records that cannot be
 * played and expects false, an exact message and no samples.
 */
#include "stimulator/KxCardStimProgram.h"

#include <gtest/gtest.h>

#include <cmath>

// The stimulator record as a card's output plays it.
namespace {
using kx::BuildCardOutput;
using kx::KxCardOutput;

TEST(CardStimProgram, PulsesBecomeSamplesAtATenthOfAMillisecond)
{
    StimSettings stim;
    stim.m_nMode = StimSettings::Pulses;
    stim.m_fPulseWidth = 0.3f; // 0.3 x 10 is 2.9999... in floats: still three samples
    stim.m_fInterval = 0.2f;
    stim.m_nPulseCount = 2;
    stim.m_fAmplitude = 2.0f;
    KxCardOutput out;
    std::string error;
    ASSERT_TRUE(BuildCardOutput(stim, out, error)) << error;
    EXPECT_FALSE(out.m_bHold);
    EXPECT_EQ(out.m_dRate, 10000.0);
    // Three samples at 2 V and two at 0 V, twice over, make ten. The eleventh is a closing zero,
    // so the output does not rest at the pulse level when the series ends in a pulse or a short
    // gap.
    EXPECT_EQ(out.m_afVolts, std::vector<float>({2, 2, 2, 0, 0, 2, 2, 2, 0, 0, 0}));

    stim.m_nMode = StimSettings::Constant;
    stim.m_fAmplitude = -1.5f;
    ASSERT_TRUE(BuildCardOutput(stim, out, error));
    EXPECT_TRUE(out.m_bHold);
    EXPECT_EQ(out.m_dLevel, -1.5);
    // The same object held eleven samples a moment ago, so a held level must also clear the old
    // list.
    EXPECT_TRUE(out.m_afVolts.empty());
}

TEST(CardStimProgram, RefusesWhatTheCardWouldPlayOtherThanAsSet)
{
    // The counts 0 and 1001 lie just outside the limits. The long series is 1000 x 1,200,000 ms,
    // or 1,200,000 s, far above 1000 s.
    struct Case {
        int m_nMode;
        float m_fWidth, m_fInterval, m_fAmplitude;
        int m_nCount;
        const char* m_szError; // "" with no program and no message
    } const cases[] = {
        {StimSettings::Pulses, 0.05f, 5.0f, 1.0f, 1,
            "The stimulator was not programmed: on a card the pulse width and the interval must be at least "
            "0.1 ms."},
        {StimSettings::Pulses, 5.0f, 0.0f, 1.0f, 1,
            "The stimulator was not programmed: on a card the pulse width and the interval must be at least "
            "0.1 ms."},
        {StimSettings::Pulses, 5.0f, 5.0f, 1.0f, 0,
            "The stimulator was not programmed: a card plays 1 to 1000 pulses in a series."},
        {StimSettings::Pulses, 5.0f, 5.0f, 1.0f, 1001,
            "The stimulator was not programmed: a card plays 1 to 1000 pulses in a series."},
        {StimSettings::Pulses, 600000.0f, 600000.0f, 1.0f, 1000,
            "The stimulator was not programmed: the series is longer than a card plays at once (1000 s)."},
        {StimSettings::Constant, 5.0f, 5.0f, NAN, 1,
            "The stimulator was not programmed: the amplitude is not a number."},
        {StimSettings::Step, 5.0f, 5.0f, 1.0f, 1, ""},
        {StimSettings::Off, 5.0f, 5.0f, 1.0f, 1, ""},
    };
    for (const Case& c : cases) {
        StimSettings stim;
        stim.m_nMode = c.m_nMode;
        stim.m_fPulseWidth = c.m_fWidth;
        stim.m_fInterval = c.m_fInterval;
        stim.m_fAmplitude = c.m_fAmplitude;
        stim.m_nPulseCount = c.m_nCount;
        KxCardOutput out;
        std::string error;
        EXPECT_FALSE(BuildCardOutput(stim, out, error)) << c.m_szError;
        // For Step and Off the result is false with an empty text, so a caller must look at the
        // text before it reports an error.
        EXPECT_EQ(error, c.m_szError);
        EXPECT_TRUE(out.m_afVolts.empty());
    }
}
} // namespace

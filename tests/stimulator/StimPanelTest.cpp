/*
 * Checks the stimulator's panel logic through plain objects and functions: the live panel's
 * stepped values, the modal panel's values, the choice of panel, the request hand-over and the
 * preview's points. Each test fills a StimSettings record, passes it through the code under test
 * and checks what comes back in the record, the request or the points. Most timing numbers follow
 * from one relation: the period is width + interval in ms, and the frequency is 1000 / period. The
 * tests share only constants and a helper that builds a new record, so they can run in any order.
 */
#include "model/StimSettings.h"
#include "stimulator/CStimModalValues.h"
#include "stimulator/CStimPanelValues.h"
#include "stimulator/CStimReprogram.h"
#include "stimulator/KxStimPanelChoice.h"
#include "stimulator/KxStimPreview.h"

#include <gtest/gtest.h>

namespace {
using F = CStimPanelValues::Field;
constexpr int kUp = CStimPanelValues::kRestPosition - 1; // the control left below 50: one step up
constexpr int kDown = CStimPanelValues::kRestPosition + 1;

// The frequency is derived here so that the record agrees with itself: 5 ms + 5 ms gives 1000 / 10
// = 100 Hz. The sum of both times must be above 0.
StimSettings Pulses(float width, float interval)
{
    StimSettings s;
    s.m_nMode = StimSettings::Pulses;
    s.m_fPulseWidth = width;
    s.m_fInterval = interval;
    s.m_fFrequency = 1000.0f / (width + interval);
    return s;
}
} // namespace

TEST(StimPanelValues, StartsFromThePeriodAndStopsEachSpinAtItsLimit)
{
    struct Case {
        const char* what;
        float amplitude;
        int count;
        float width;
        float interval;
        F field;
        int position;
        int clicks;
        double expected; // the field after the clicks
        double frequency; // the frequency after the clicks
        // Rows that leave this out expect a change; those with false cover clicks that had no
        // effect.
        bool changed = true;
    };
    // Two rows traced: width 5 raised five times reaches 10 and fills the 10 ms period, so the
    // interval becomes 1 ms and 1000 / 11 = 90.909 Hz. With 5 + 1.01 ms the frequency is 166.389
    // Hz; one step up would leave less than 1 ms of interval, so it ends at 1000 / 6.
    const Case cases[] = {
        {"amplitude up by 0.1", 1.0f, 1, 5, 5, F::Amplitude, kUp, 3, 1.3, 100.0},
        {"amplitude stops at 5 V", 4.95f, 1, 5, 5, F::Amplitude, kUp, 2, 5.0, 100.0},
        {"amplitude stops at -5 V", -4.9f, 1, 5, 5, F::Amplitude, kDown, 3, -5.0, 100.0},
        {"pulse count 255 stays", 0, 255, 5, 5, F::PulseCount, kUp, 1, 255, 100.0, false},
        {"pulse count stops at 1", 0, 2, 5, 5, F::PulseCount, kDown, 3, 1, 100.0},
        {"width stops at 1 ms", 0, 1, 2, 8, F::PulseWidth, kDown, 3, 1, 100.0},
        {"a width that fills the period lowers the frequency", 0, 1, 5, 5, F::PulseWidth, kUp, 5, 10, 90.909},
        {"frequency down by 1 Hz", 0, 1, 5, 5, F::Frequency, kDown, 1, 99, 99.0},
        {"frequency never reaches 0", 0, 1, 5, 995, F::Frequency, kDown, 3, 1, 1.0, false},
        {"a frequency below 1 Hz is not stepped to 0 or less", 0, 1, 5, 1995, F::Frequency, kDown, 1, 0.5,
            0.5, false},
        {"a period the width fills becomes 1000 / (width + 1)", 0, 1, 5, 1.01f, F::Frequency, kUp, 1, 166.666,
            166.666},
        {"the rest position moves nothing", 0, 1, 5, 5, F::Amplitude, CStimPanelValues::kRestPosition, 1, 0,
            100.0, false},
    };
    for (const Case& c : cases) {
        StimSettings stim = Pulses(c.width, c.interval);
        stim.m_fAmplitude = c.amplitude;
        stim.m_nPulseCount = c.count;
        CStimPanelValues panel;
        panel.Fill(stim);
        // Clicks are sent one at a time because a limit has to hold on each of them: 4.95 V goes
        // to 5.0 on the first click and stays there on the second.
        for (int k = 0; k < c.clicks; ++k)
            panel.OnSpin(c.field, c.position);
        EXPECT_NEAR(panel.Value(c.field), c.expected, 1e-3) << c.what;
        EXPECT_NEAR(panel.Value(F::Frequency), c.frequency, 1e-3) << c.what;
        // Read before Fire below, which resets the changed mark.
        EXPECT_EQ(panel.Changed(), c.changed) << c.what;
        // Whatever the clicks did, the pulse still leaves a positive interval.
        StimSettings fired = stim;
        // Fire writes into a copy of the starting record, so the checks below see the interval and
        // frequency that a session would receive.
        panel.Fire(fired);
        EXPECT_GT(fired.m_fInterval, 0.0f) << c.what;
        EXPECT_GT(fired.m_fFrequency, 0.0f) << c.what;
    }
}

TEST(StimPanelValues, ShowsTheFrequencyOfThePeriodToThreeDecimals)
{
    CStimPanelValues panel;
    panel.Fill(Pulses(5, 5));
    EXPECT_DOUBLE_EQ(panel.Value(F::Frequency), 100.0);
    panel.Fill(Pulses(1, 2));
    // 1000 / 3 has to be cut to 333.333 in the stored value itself: this comparison allows only a
    // few units in the last place, so 333.33333 would fail.
    EXPECT_DOUBLE_EQ(panel.Value(F::Frequency), 333.333);
}

// FIRE asks for the table after a change and for the parameters otherwise,
// with the record carrying the panel's values and a table built from them.
TEST(StimPanelValues, FireHandsTheValuesAndTheRightRequestToTheSession)
{
    StimSettings stim = Pulses(5, 5);
    CStimPanelValues panel;
    panel.Fill(stim);
    // The expected 0.2 V and 2 pulses come from two steps of 0.1 V and one of a pulse, counted
    // from a new record's 0 V and 1 pulse.
    panel.OnSpin(F::Amplitude, kUp);
    panel.OnSpin(F::Amplitude, kUp);
    panel.OnSpin(F::Frequency, kDown); // 99 Hz
    panel.OnSpin(F::PulseCount, kUp);
    EXPECT_EQ(panel.Fire(stim), CStimReprogram::kTable);
    EXPECT_FLOAT_EQ(stim.m_fAmplitude, 0.2f);
    EXPECT_EQ(stim.m_nPulseCount, 2);
    EXPECT_FLOAT_EQ(stim.m_fFrequency, 99.0f);
    // The width keeps its 5 ms and the interval takes up the rest: 10.101 - 5 = 5.101 ms.
    EXPECT_NEAR(stim.m_fInterval, 1000.0 / 99 - 5, 1e-4);
    EXPECT_NEAR(stim.m_afSegmentLevel[0], 0.2f, 1e-6) << "the table was rebuilt";
    EXPECT_FLOAT_EQ(stim.m_afSegmentDuration[0], 5.0f);
    EXPECT_EQ(stim.m_nRepeatCount, 2);
    EXPECT_FALSE(panel.Changed());
    // The first Fire cleared the changed mark, so the same values now need no new table.
    EXPECT_EQ(panel.Fire(stim), CStimReprogram::kParameters) << "nothing changed since";

    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    EXPECT_EQ(KxStimConstantApply(constant, 7.5), CStimReprogram::kTable);
    EXPECT_FLOAT_EQ(constant.m_fAmplitude, 5.0f) << "the output goes no higher than 5 V";
    // A late segment is checked too, so a level written only to the first segments would be
    // noticed.
    EXPECT_FLOAT_EQ(constant.m_afSegmentLevel[31], 5.0f);
}

TEST(StimPanelChoice, TheCommandOpensWhatTheSourceAndTheModeCanTake)
{
    using C = KxStimPanelChoice;
    struct Case {
        int source;
        bool recording;
        bool scope;
        int mode;
        C expected;
    };
    // Source 4 gets its live panels whether or not it records, and other modes resend the
    // parameters. Source 1 has live panels only while recording, in scope mode too, and nothing
    // for Step. Sources 0 and 2 get nothing during a recording. Between recordings the mode alone
    // decides between the message and the modal panel.
    const Case cases[] = {
        {4, true, false, StimSettings::Pulses, C::LivePulses},
        {4, false, false, StimSettings::Constant, C::LiveConstant},
        {4, true, false, StimSettings::Step, C::ResendParameters},
        {1, true, false, StimSettings::Pulses, C::LivePulses},
        {1, true, true, StimSettings::Constant, C::LiveConstant},
        {1, true, false, StimSettings::Step, C::Nothing},
        {2, true, false, StimSettings::Pulses, C::Nothing},
        {0, true, false, StimSettings::Pulses, C::Nothing},
        {1, false, false, StimSettings::Off, C::StimulatorOff},
        {1, false, false, StimSettings::Trains, C::Modal},
        {0, false, false, StimSettings::Pulses, C::Modal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxChooseStimPanel(c.source, c.recording, c.scope, c.mode), c.expected)
            << "source " << c.source << " recording " << c.recording << " mode " << c.mode;
}

TEST(StimModalValues, OkPutsTheValuesBackAndRefusesWhatCannotPlay)
{
    StimSettings stim = Pulses(5, 5);
    CStimModalValues panel;
    panel.Fill(stim);
    EXPECT_DOUBLE_EQ(panel.Value(CStimModalValues::Frequency), 100.0);
    // 50 Hz is a period of 20 ms; less the 5 ms pulse, that gives the interval of 15 ms expected
    // below.
    panel.SetValue(CStimModalValues::Frequency, 50.0);
    panel.SetValue(CStimModalValues::Amplitude, 1.5);
    panel.SetValue(CStimModalValues::PulseCount, 3);
    // Outside scope mode a delay of 80 ms is taken as typed.
    EXPECT_EQ(panel.OnDelayTyped(80, false), "");
    ASSERT_EQ(panel.Apply(stim), "");
    EXPECT_FLOAT_EQ(stim.m_fInterval, 15.0f);
    EXPECT_FLOAT_EQ(stim.m_fFrequency, 50.0f);
    EXPECT_FLOAT_EQ(stim.m_fStartDelay, 80.0f);
    EXPECT_EQ(stim.m_nPulseCount, 3);

    // In scope mode the same delay brings the message and is also put back to the limit of 50 ms.
    EXPECT_EQ(panel.OnDelayTyped(80, true), "Maximum delay allowed in scope mode is 50msec");
    EXPECT_DOUBLE_EQ(panel.Value(CStimModalValues::Delay), 50.0);

    // 0 and -2 Hz have no usable period, and 250 Hz has one of 4 ms, shorter than the 5 ms pulse.
    for (double frequency : {0.0, -2.0, 250.0}) {
        StimSettings kept = stim;
        panel.SetValue(CStimModalValues::Frequency, frequency);
        EXPECT_NE(panel.Apply(kept), "") << frequency << " Hz with a 5 ms pulse";
        EXPECT_FLOAT_EQ(kept.m_fFrequency, 50.0f) << "a refused OK changes nothing";
    }
}

// Requests hand over whole: the latest record wins, and a parameter request
// raised behind a table request the session has not taken keeps the table.
TEST(StimReprogram, TheLatestRecordAndTheLargerRequestAreTaken)
{
    CStimReprogram handover;
    StimSettings stim;
    EXPECT_EQ(handover.Take(stim), CStimReprogram::kNone);
    StimSettings a, b;
    a.m_nPulseCount = 7;
    b.m_nPulseCount = 9;
    handover.Raise(CStimReprogram::kTable, a);
    // The weaker request replaces the record but not the request: the session takes kTable
    // together with b.
    handover.Raise(CStimReprogram::kParameters, b);
    EXPECT_EQ(handover.Take(stim), CStimReprogram::kTable);
    EXPECT_EQ(stim.m_nPulseCount, 9);
    // Take empties the hand-over, so one raise is not served twice.
    EXPECT_EQ(handover.Take(stim), CStimReprogram::kNone);
    handover.Raise(3, a);
    EXPECT_FALSE(handover.Pending()) << "only requests 1 and 2 exist";
    handover.Raise(CStimReprogram::kParameters, a);
    handover.Clear();
    EXPECT_EQ(handover.Take(stim), CStimReprogram::kNone);
}

TEST(StimPreview, EachModeDrawsItsWaveformInSecondsAndVolts)
{
    StimSettings pulses = Pulses(5, 5);
    pulses.m_fAmplitude = 2.0f;
    pulses.m_fStartDelay = 10.0f;
    pulses.m_nPulseCount = 2;
    auto p = KxStimPreviewPoints(pulses);
    // Two points for the delay, four for each of the two pulses and a closing one: 2 + 2 * 4 + 1 =
    // 11.
    ASSERT_EQ(p.size(), 11u);
    EXPECT_DOUBLE_EQ(p[1].m_dX, 0.010);
    EXPECT_DOUBLE_EQ(p[2].m_dY, 2.0);
    EXPECT_NEAR(p[3].m_dX, 0.015, 1e-9);
    EXPECT_NEAR(p[9].m_dX, 0.030, 1e-9) << "the second pulse ends its period";
    EXPECT_NEAR(p[10].m_dX, 0.010 + 4 / 100.0, 1e-9) << "d + (n + 2) / frequency";
    // A count of 0 means continuous output, which has no closing point: 2 + 16 = 18.
    pulses.m_nPulseCount = 0;
    EXPECT_EQ(KxStimPreviewPoints(pulses).size(), 2u + 4 * 4) << "continuous: four pulses";
    pulses.m_fFrequency = 0;
    EXPECT_EQ(KxStimPreviewPoints(pulses).size(), 2u) << "no period: only the delay";

    StimSettings steps;
    steps.m_nMode = StimSettings::Step;
    steps.m_fEndAmplitude = 1.0f;
    steps.m_nStepCount = 2;
    steps.m_fStepWidth = 5.0f;
    steps.m_fInterStepWidth = 0.0f;
    steps.m_fHoldingPotential = 0.5f;
    p = KxStimPreviewPoints(steps);
    // A step count of 2 gives three levels, 0, 0.5 and 1 V. Step k has its four points from index
    // 2 + 4 * k.
    ASSERT_EQ(p.size(), 2u + 3 * 4 + 1);
    EXPECT_DOUBLE_EQ(p[2 + 4].m_dY, 0.5) << "the second step at half way";
    EXPECT_DOUBLE_EQ(p[2 + 3].m_dY, 0.0) << "no gap: the step stays at its level";
    EXPECT_DOUBLE_EQ(p[2 + 11].m_dY, 0.5) << "the last step ends at the holding potential";
    // Three steps of 5 ms end at 15 ms, and the closing point lies 5 ms further on.
    EXPECT_NEAR(p.back().m_dX, 0.020, 1e-9);
    steps.m_nStepCount = 0;
    EXPECT_EQ(KxStimPreviewPoints(steps).size(), 2u + 4 + 1) << "no steps: the start level once";

    StimSettings off;
    p = KxStimPreviewPoints(off);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p[1].m_dX, 100.0);

    StimSettings custom;
    custom.m_nMode = StimSettings::Custom;
    custom.m_nPointCount = 2;
    custom.m_afSegmentDuration[0] = 10;
    custom.m_afSegmentLevel[0] = 1;
    custom.m_afSegmentDuration[1] = 20;
    custom.m_afSegmentLevel[1] = -1;
    p = KxStimPreviewPoints(custom);
    // One starting point and two for each segment. The durations add up, so the second segment
    // runs from 10 to 30 ms.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_DOUBLE_EQ(p[1].m_dY, 1.0) << "the first level from 0";
    EXPECT_NEAR(p[3].m_dX, 0.010, 1e-9);
    EXPECT_NEAR(p[4].m_dX, 0.030, 1e-9);
}

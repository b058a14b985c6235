/*
 * Turns spin clicks into pulse values and keeps them playable at each click, adjusting the
 * frequency when width and period collide. Fill loads the values and clears the changed flag,
 * OnSpin sets it when the clicked value really moves, and Fire writes the record, rebuilds its
 * table and uses the flag to choose the request.
 */
#include "stimulator/CStimPanelValues.h"

#include "stimulator/CStimReprogram.h"
#include "stimulator/KxStimProgram.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
constexpr double kMaxVolts = 5.0;
constexpr int kMaxPulses = 255;
constexpr double kMinWidthMs = 1.0;

double Truncate3(double v)
{
    return std::trunc(v * 1000.0) / 1000.0;
}

// Steps of 0.1 V would otherwise collect binary fractions (0.30000000004).
double RoundMicro(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// The pulse must leave a positive interval in its period.
bool LeavesInterval(double frequency, double width)
{
    // Truncation demands at least a whole millisecond: at 100 Hz a width of 9 leaves 1 and passes,
    // while 9.5 leaves 0.5, which counts as 0.
    return frequency > 0 && std::trunc(1000.0 / frequency - width) > 0;
}

double FittingFrequency(double width)
{
    // Leaves 1 ms after the pulse: width 10 gives 1000 / 11, cut to 90.909. Cutting down rather
    // than rounding keeps the period from falling short of that millisecond.
    return Truncate3(1000.0 / (width + 1.0));
}
} // namespace

double CStimPanelValues::Step(Field field)
{
    return field == Amplitude ? 0.1 : 1.0;
}

void CStimPanelValues::Fill(const StimSettings& stim)
{
    m_afValue[Amplitude] = stim.m_fAmplitude;
    m_afValue[PulseCount] = stim.m_nPulseCount;
    m_afValue[PulseWidth] = stim.m_fPulseWidth;
    const double period = static_cast<double>(stim.m_fPulseWidth) + stim.m_fInterval;
    m_afValue[Frequency] = period > 0 ? Truncate3(1000.0 / period) : stim.m_fFrequency;
    m_bChanged = false;
}

void CStimPanelValues::OnSpin(Field field, int previousPosition)
{
    if (previousPosition == kRestPosition || field < 0 || field >= kFields)
        return;
    // The spin counts downwards, so a position below 50 means one step up.
    const double sign = previousPosition < kRestPosition ? 1.0 : -1.0;
    double& v = m_afValue[field];
    const double was = v;
    const double next = RoundMicro(v + sign * Step(field));
    switch (field) {
    case Amplitude:
        v = std::clamp(next, -kMaxVolts, kMaxVolts);
        break;
    case PulseCount:
        v = std::clamp(next, 1.0, static_cast<double>(kMaxPulses));
        break;
    case PulseWidth:
        v = std::max(next, kMinWidthMs);
        // At 100 Hz, going from 9 to 10 ms fills the period, so the frequency drops to 90.909.
        // Narrowing the pulse later does not raise it again.
        if (!LeavesInterval(m_afValue[Frequency], v))
            m_afValue[Frequency] = FittingFrequency(v);
        break;
    case Frequency:
        // A frequency of 0 or less has no period at all: the step is refused.
        if (next <= 0)
            break;
        // With a width of 5 ms, 166 Hz steps to 167, which leaves under 1 ms, so 166.666 is taken
        // instead.
        v = LeavesInterval(next, m_afValue[PulseWidth]) ? next : FittingFrequency(m_afValue[PulseWidth]);
        break;
    default:
        break;
    }
    // A click against a limit, such as up at 5 V, changes nothing and so does not ask for a new
    // table.
    if (v != was)
        m_bChanged = true;
}

int CStimPanelValues::Fire(StimSettings& stim)
{
    stim.m_fAmplitude = static_cast<float>(m_afValue[Amplitude]);
    stim.m_fPulseWidth = static_cast<float>(m_afValue[PulseWidth]);
    stim.m_fFrequency = static_cast<float>(m_afValue[Frequency]);
    stim.m_fInterval = static_cast<float>(1000.0 / m_afValue[Frequency] - m_afValue[PulseWidth]);
    stim.m_nPulseCount = static_cast<int>(m_afValue[PulseCount]);
    // A table the unit cannot play stays as it was; the session says why
    // when it builds the table for the unit.
    std::string why;
    kx::BuildTable(stim, why);
    // The flag is read before it is cleared, so a second FIRE without a click between sends
    // parameters only.
    const int request = m_bChanged ? CStimReprogram::kTable : CStimReprogram::kParameters;
    m_bChanged = false;
    return request;
}

int KxStimConstantApply(StimSettings& stim, double volts)
{
    // 7 V is stored as 5 V. No changed flag exists here, so the table is requested even for the
    // same voltage.
    stim.m_fAmplitude = static_cast<float>(std::clamp(volts, -kMaxVolts, kMaxVolts));
    std::string why;
    kx::BuildTable(stim, why);
    return CStimReprogram::kTable;
}

/*
 * Carries the stimulator record into editable values and back. Fill takes the mode and the values,
 * edits change the copy, and Apply checks it before writing to the record. The mode picked up by
 * Fill decides which values are checked and written, so Fill comes first.
 */
#include "stimulator/CStimModalValues.h"

#include "stimulator/CStimPageValues.h"

const char* CStimModalValues::Label(Field field)
{
    // The order must follow the Field enum, which indexes this table.
    static const char* const labels[kFields]
        = {"Pulse Width (ms)", "Delay (ms)", "Amplitude ( V )", "Frequency ( Hz )", "Number of Pulses"};
    return field >= 0 && field < kFields ? labels[field] : "";
}

bool CStimModalValues::Shows(int mode, Field field)
{
    switch (mode) {
    case StimSettings::Pulses:
    case StimSettings::Trains:
        return true;
    case StimSettings::Constant:
    case StimSettings::Step:
        return field == Delay || field == Amplitude;
    case StimSettings::Custom:
        return field == Delay;
    default:
        return false;
    }
}

void CStimModalValues::Fill(const StimSettings& stim)
{
    m_nMode = stim.m_nMode;
    m_afValue[PulseWidth] = stim.m_fPulseWidth;
    m_afValue[Delay] = stim.m_fStartDelay;
    m_afValue[Amplitude] = stim.m_fAmplitude;
    // An interval of 95 ms and a width of 5 ms give a period of 100 ms, shown as 10 Hz. With no
    // period to divide by, the stored frequency is shown.
    const double period = static_cast<double>(stim.m_fInterval) + stim.m_fPulseWidth;
    m_afValue[Frequency] = period > 0 ? 1000.0 / period : stim.m_fFrequency;
    m_afValue[PulseCount] = stim.m_nPulseCount;
}

std::string CStimModalValues::OnDelayTyped(double ms, bool scopeMode)
{
    m_afValue[Delay] = ms;
    // 80 ms becomes 50 with the message, while exactly 50 stands. A negative delay passes here and
    // is refused by Apply.
    if (!scopeMode || ms <= kScopeMaxDelayMs)
        return std::string();
    m_afValue[Delay] = kScopeMaxDelayMs;
    return "Maximum delay allowed in scope mode is 50msec";
}

std::string CStimModalValues::Apply(StimSettings& stim) const
{
    // Frequency is shown only for Pulses and Trains, so this also tells whether the pulse fields
    // apply. Both refusals come before the first write, which keeps a refused record whole.
    const bool pulses = Shows(m_nMode, Frequency);
    if (pulses) {
        const std::string why = KxStimPulseCheck(m_afValue[Frequency], m_afValue[PulseWidth]);
        if (!why.empty())
            return why;
    }
    if (m_afValue[Delay] < 0)
        return " Delay must not be negative";
    stim.m_fAmplitude = static_cast<float>(m_afValue[Amplitude]);
    stim.m_fStartDelay = static_cast<float>(m_afValue[Delay]);
    if (pulses) {
        stim.m_nPulseCount = static_cast<int>(m_afValue[PulseCount]);
        stim.m_fPulseWidth = static_cast<float>(m_afValue[PulseWidth]);
        // The table and the serial timing read the frequency as well as the
        // interval, so both go back.
        stim.m_fFrequency = static_cast<float>(m_afValue[Frequency]);
        // The reverse of Fill: 10 Hz and 5 ms give 95 ms. The pulse check has already refused a
        // frequency of 0, so the division holds.
        stim.m_fInterval = static_cast<float>(1000.0 / m_afValue[Frequency] - m_afValue[PulseWidth]);
    }
    return std::string();
}

/*
 * Maps the numbered rows of a stimulator page onto fields of a private record copy. Fill takes the
 * copy, Value and SetValue translate a row according to the record's current mode, and Apply hands
 * the whole copy back. The row tables, Value and SetValue share one row order, so they must be
 * changed together. Check is separate from Apply, which does not call it, so a caller that wants
 * bad pulse values stopped has to ask first.
 */
#include "stimulator/CStimPageValues.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
using S = StimSettings;

struct RowSpec {
    const char* m_pszLabel;
    bool m_bCount;
};

// Position in each table is the row number. Pulses and Trains agree on their first four rows,
// which lets Value and SetValue handle both modes in one case.
const RowSpec kPulses[] = {{"Amplitude (V) =", false}, {"Number Of Pulses (0 for Continous) =", true},
    {"Pulse Width ( < 6000msec)=", false}, {"Pulse Frequency ( > 0.2Hz)  =", false}};
const RowSpec kTrains[] = {{"Amplitude (V) =", false}, {"Number Of Pulses (0 for Continous; < 250) =", true},
    {"Pulse Width ( < 600msec)=", false}, {"Pulse Frequency ( > 2Hz)  =", false},
    {"Number of Trains ( < 250) =", true}, {"Inter Train Duration =", true}};
const RowSpec kConstant[] = {{"Amplitude (V)=", false}};
const RowSpec kStep[] = {{"Starting Amplitude (V) =", false}, {"Ending Amplitude(V) =", false},
    {"Number of Steps(< 16) =", true}, {"Step Width (< 600ms) =", false},
    {"Inter Step Width (< 600ms) =", false}, {"Holding Potential (V) =", false}};
const RowSpec kCustom[] = {{"Repeat Count=", true}, {"Num of Inflection Points=", true}};

// The counts are written by hand and must equal the table lengths. Modes without rows give a null
// table and a count of 0, so callers must test the row against the count before indexing.
const RowSpec* Rows(int mode, int& count)
{
    switch (mode) {
    case S::Pulses:
        count = 4;
        return kPulses;
    case S::Trains:
        count = 6;
        return kTrains;
    case S::Constant:
        count = 1;
        return kConstant;
    case S::Step:
        count = 6;
        return kStep;
    case S::Custom:
        count = 2;
        return kCustom;
    default:
        count = 0;
        return nullptr;
    }
}

int ToCount(double value)
{
    // NaN is caught first because clamp would let it through and converting it to int is
    // undefined. The clamp does the same job for large values: 3.9 gives 3, -2.7 gives -2 and 1e12
    // gives INT_MAX.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(
        std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool UsesPulses(int mode)
{
    return mode == S::Pulses || mode == S::Trains;
}
} // namespace

int CStimPageValues::RowCount(int mode)
{
    int count = 0;
    Rows(mode, count);
    return count;
}

const char* CStimPageValues::RowLabel(int mode, int row)
{
    int count = 0;
    const RowSpec* rows = Rows(mode, count);
    return row >= 0 && row < count ? rows[row].m_pszLabel : "";
}

bool CStimPageValues::IsCountRow(int mode, int row)
{
    int count = 0;
    const RowSpec* rows = Rows(mode, count);
    return row >= 0 && row < count && rows[row].m_bCount;
}

int CStimPageValues::ModeCount(bool betaMode, int currentMode)
{
    return betaMode || currentMode == S::Custom ? 6 : 5;
}

const char* CStimPageValues::ModeName(int mode)
{
    static const char* const names[] = {"Off", "Pulses", "Trains", "Constant", "Step", "Custom"};
    return mode >= 0 && mode <= 5 ? names[mode] : "";
}

bool CStimPageValues::IsCompleteNumber(const std::string& text)
{
    if (text.empty() || text == "0." || text == "-" || text == "-.")
        return false;
    return text.back() != '.';
}

void CStimPageValues::Fill(const StimSettings& stim)
{
    // Copying the whole record keeps the fields that no row shows. The negated test below also
    // treats a NaN frequency as unusable: a width of 10 ms and an interval of 90 ms then give 1000
    // / 100 = 10 Hz. If the period is not positive either, the frequency stays as it was.
    m_stim = stim;
    // A record without a usable frequency still knows its period.
    if (!(m_stim.m_fFrequency > 0) && m_stim.m_fPulseWidth + m_stim.m_fInterval > 0)
        m_stim.m_fFrequency = 1000.0f / (m_stim.m_fPulseWidth + m_stim.m_fInterval);
}

double CStimPageValues::Value(int row) const
{
    const S& s = m_stim;
    switch (s.m_nMode) {
    case S::Pulses:
    case S::Trains: {
        // The list is the longer Trains one; RowCount stops Pulses after row 3, so its rows 4 and
        // 5 read as 0.
        const double values[] = {s.m_fAmplitude, static_cast<double>(s.m_nPulseCount), s.m_fPulseWidth,
            s.m_fFrequency, static_cast<double>(s.m_nTrainCount), static_cast<double>(s.m_nTrainInterval)};
        return row >= 0 && row < RowCount(s.m_nMode) ? values[row] : 0.0;
    }
    case S::Constant:
        return row == 0 ? s.m_fAmplitude : 0.0;
    case S::Step: {
        const double values[] = {s.m_fAmplitude, s.m_fEndAmplitude, static_cast<double>(s.m_nStepCount),
            s.m_fStepWidth, s.m_fInterStepWidth, s.m_fHoldingPotential};
        return row >= 0 && row < 6 ? values[row] : 0.0;
    }
    case S::Custom:
        return row == 0 ? s.m_nRepeatCount : row == 1 ? s.m_nPointCount : 0.0;
    default:
        return 0.0;
    }
}

// Writes the field that Value reads for the same row, cutting counts to whole numbers through
// ToCount. A row the mode does not have is ignored. Changing the width or frequency leaves
// m_fInterval stale until Apply derives it.
void CStimPageValues::SetValue(int row, double value)
{
    S& s = m_stim;
    const float f = static_cast<float>(value);
    switch (s.m_nMode) {
    case S::Pulses:
    case S::Trains:
        if (row == 0)
            s.m_fAmplitude = f;
        else if (row == 1)
            s.m_nPulseCount = ToCount(value);
        else if (row == 2)
            s.m_fPulseWidth = f;
        else if (row == 3)
            s.m_fFrequency = f;
        else if (row == 4 && s.m_nMode == S::Trains)
            s.m_nTrainCount = ToCount(value);
        else if (row == 5 && s.m_nMode == S::Trains)
            s.m_nTrainInterval = ToCount(value);
        break;
    case S::Constant:
        if (row == 0)
            s.m_fAmplitude = f;
        break;
    case S::Step:
        if (row == 0)
            s.m_fAmplitude = f;
        else if (row == 1)
            s.m_fEndAmplitude = f;
        else if (row == 2)
            s.m_nStepCount = ToCount(value);
        else if (row == 3)
            s.m_fStepWidth = f;
        else if (row == 4)
            s.m_fInterStepWidth = f;
        else if (row == 5)
            s.m_fHoldingPotential = f;
        break;
    case S::Custom:
        if (row == 0)
            s.m_nRepeatCount = ToCount(value);
        else if (row == 1)
            s.m_nPointCount = ToCount(value);
        break;
    default:
        break;
    }
}

std::string CStimPageValues::Check() const
{
    // Only the pulsed modes have a width and period to compare; the others give an empty result
    // here.
    if (!UsesPulses(m_stim.m_nMode))
        return std::string();
    return KxStimPulseCheck(m_stim.m_fFrequency, m_stim.m_fPulseWidth);
}

void CStimPageValues::Apply(StimSettings& stim) const
{
    // The interval is overwritten only in the copy handed out: 20 Hz with a 10 ms pulse gives 1000
    // / 20 - 10 = 40 ms. Other modes keep the interval they came with.
    stim = m_stim;
    if (UsesPulses(m_stim.m_nMode) && m_stim.m_fFrequency > 0)
        stim.m_fInterval = 1000.0f / m_stim.m_fFrequency - m_stim.m_fPulseWidth;
}

std::string KxStimPulseCheck(double frequency, double pulseWidth)
{
    // Tested first because the frequency is the divisor below. Writing it as a negated comparison
    // refuses NaN too.
    if (!(frequency > 0))
        return " Pulse Frequency must be more than 0 Hz";
    if (!(pulseWidth > 0))
        return " Pulse Width must be more than 0 ms";
    // The interval is what remains of the period after the pulse.
    if (1000.0 / frequency - pulseWidth < 0)
        return " Pulse Width is longer than the pulse period \n Either reduce the Pulse Width \n or reduce "
               "the "
               "Frequency";
    return std::string();
}

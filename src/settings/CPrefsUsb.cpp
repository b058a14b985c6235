/*
 * Keeps a set of acquisition choices consistent while they are edited. The modes of the rows in
 * use decide how fast sampling may run. ModesChanged stores that limit and SelectSpeed only checks
 * against it, so ModesChanged must run after any edit of m_anMode; ChannelCountChanged does this
 * itself. Trigger levels exist both as counts and in channel units: ShowTriggerLevels derives the
 * units from the stored counts, and the two Counts methods convert back without changing those
 * counts.
 */
#include "settings/CPrefsUsb.h"

#include "settings/KxPrefsText.h"

#include <algorithm>
#include <cmath>

const int CPrefsUsb::kSpeeds[kSpeedCount]
    = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

const CPrefsUsb::FunctionChoice CPrefsUsb::kFunctions[kFunctionCount]
    = {{"Raw Data", 0}, {"Rate", 1}, {"Freq.", 2}, {"Period", 3}, {"Max.", 4}, {"Min", 5}, {"Mean", 6},
        {"Integral", 10}, {"Abs. Int", 11}, {"Derivative", 12}, {"Volume", 16}, {"Lead III", 41},
        {"Lead aVL", 43}, {"Lead aVR", 42}, {"Lead aVF", 44}, {"Angle", 45}};

namespace {
const int kIndex20000 = 13;
const int kIndex50000 = 14;
const int kMaxScopePoints = 100000;

// Inverts units = counts * slope + offset. With slope 0.5 and offset -10, a level of 40 gives (40
// + 10) / 0.5 = 100 counts. A zero slope yields infinity or NaN, which KxTruncToInt turns into an
// int before the clamp.
int LevelToCounts(float value, float slope, float offset)
{
    return std::clamp(KxTruncToInt((static_cast<double>(value) - offset) / slope), 0, 65535);
}
} // namespace

std::vector<std::string> CPrefsUsb::ModeChoices(bool kdq650, int row)
{
    if (!kdq650)
        return {"Dspl Only", "Record"};
    if (row < 2)
        return {"Dspl Only", "BNC", "3-10KHz", "0.03-150Hz", "0.3-35Hz"};
    if (row < 4)
        return {"Dspl Only", "Record"};
    return {"Dspl Only"};
}

int CPrefsUsb::SpeedIndexOf(int speed)
{
    for (int i = 0; i < kSpeedCount; ++i)
        if (kSpeeds[i] == speed)
            return i;
    // An unlisted speed falls back to index 9, which is 1000.
    return 9;
}

int CPrefsUsb::FunctionIndexOf(int code)
{
    for (int i = 0; i < kFunctionCount; ++i)
        if (kFunctions[i].m_nCode == code)
            return i;
    return 0;
}

int CPrefsUsb::RecordedRows() const
{
    int rows = std::min<int>(m_bKdq650 ? 4 : kRows, std::clamp(m_nChannels, 1, static_cast<int>(kRows)));
    int n = 0;
    for (int i = 0; i < rows; ++i)
        if (m_anMode[i] > 0)
            ++n;
    return n;
}

void CPrefsUsb::ModesChanged()
{
    // The count is taken before row 0 is forced on, but 0 and 1 recorded rows share the same
    // limit, so it need not be taken again. Two rows allow up to 50000, three or more up to 20000;
    // a faster selection is pulled down to the limit.
    int recorded = RecordedRows();
    if (recorded == 0)
        m_anMode[0] = 1;
    m_nMaxSpeedIndex = recorded <= 1 ? kSpeedCount - 1 : recorded == 2 ? kIndex50000 : kIndex20000;
    m_nSpeedIndex = std::clamp(m_nSpeedIndex, 0, m_nMaxSpeedIndex);
}

bool CPrefsUsb::ChannelCountChanged(int count)
{
    if (count < 1 || count > kRows)
        return false;
    // Going from 2 to 6 channels sets rows 2 and 3 to mode 1 and leaves rows 4 and 5 alone; going
    // from 4 to 2 clears rows 2 and 3. The loops need the old m_nChannels, so it is assigned after
    // them.
    if (m_bKdq650) {
        for (int i = m_nChannels; i < count && i < 4; ++i)
            m_anMode[i] = 1;
        for (int i = count; i < m_nChannels; ++i)
            m_anMode[i] = 0;
    }
    m_nChannels = count;
    ModesChanged();
    return true;
}

bool CPrefsUsb::SelectSpeed(int index)
{
    if (index < 0 || index > m_nMaxSpeedIndex)
        return false;
    m_nSpeedIndex = index;
    return true;
}

std::vector<std::string> CPrefsUsb::StartChoices()
{
    return {"User", "Ext.Trig", "Ch 1", "Ch 2", "Ch 3", "Ch 4"};
}

std::vector<std::string> CPrefsUsb::StopChoices() const
{
    if (m_nMode == 1)
        return {"Num_Points", "Timed"};
    return {"User", "Num_Points", "Timed", "Ext.Trig"};
}

// The scope list has no "User" entry, so its positions lie one below the stop modes: mode 2 is
// shown at index 1, and SelectStop adds the one back.
int CPrefsUsb::StopIndex() const
{
    return m_nMode == 1 ? m_nStopMode - 1 : m_nStopMode;
}

void CPrefsUsb::SelectStop(int index)
{
    const int count = static_cast<int>(StopChoices().size());
    if (index < 0 || index >= count)
        return;
    m_nStopMode = m_nMode == 1 ? index + 1 : index;
}

void CPrefsUsb::ChooseMode(int mode)
{
    if (!m_bModeSwitchAllowed)
        return;
    m_nMode = mode;
    // Stop modes 0 and 3 have no entry in the scope list, so scope mode replaces them with 1.
    if (m_nMode == 1 && (m_nStopMode < 1 || m_nStopMode > 2))
        m_nStopMode = 1;
}

void CPrefsUsb::SelectStart(int index)
{
    if (index < 0 || index >= static_cast<int>(StartChoices().size()))
        return;
    m_nStartIndex = index;
    ShowTriggerLevels();
}

void CPrefsUsb::ShowTriggerLevels()
{
    if (!ShowsTriggerLevels()) {
        m_fBelow = 5.0f;
        m_fAbove = -5.0f;
        return;
    }
    // Start index 2 is "Ch 1", hence k = 0 for the first slope and offset.
    const int k = m_nStartIndex - 2;
    m_fBelow = static_cast<float>(m_nTriggerBelow * static_cast<double>(m_afSlope[k]) + m_afOffset[k]);
    m_fAbove = static_cast<float>(m_nTriggerAbove * static_cast<double>(m_afSlope[k]) + m_afOffset[k]);
}

int CPrefsUsb::TriggerBelowCounts() const
{
    if (!ShowsTriggerLevels())
        return 65535;
    const int k = m_nStartIndex - 2;
    return LevelToCounts(m_fBelow, m_afSlope[k], m_afOffset[k]);
}

int CPrefsUsb::TriggerAboveCounts() const
{
    if (!ShowsTriggerLevels())
        return 255;
    const int k = m_nStartIndex - 2;
    return LevelToCounts(m_fAbove, m_afSlope[k], m_afOffset[k]);
}

// Timed stops convert milliseconds at the current speed: 1000 with 2500 ms gives 2500 points. Stop
// modes 0 and 3 give 0.
int CPrefsUsb::StopPoints() const
{
    int points = 0;
    if (m_nStopMode == 1)
        points = KxTruncToInt(m_fStopValue);
    else if (m_nStopMode == 2)
        points = KxTruncToInt(Speed() * static_cast<double>(m_fStopValue) * 0.001);
    if (m_nMode == 1)
        points = std::min(points, kMaxScopePoints);
    // A negative limit is no limit the session could count down to.
    return std::max(points, 0);
}

std::string CPrefsUsb::RangeMessage() const
{
    if (m_nChannels < 1 || m_nChannels > kRows)
        return KxIntRangeMessage(1, kRows);
    return std::string();
}

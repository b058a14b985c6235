/*
 * Keeps the speed, channel count, stop points and stop time of the Sampling page in step while
 * they are edited. A new speed is taken only from the current list; the stop mode then decides
 * whether the points stay and the time is recomputed, or the reverse. A new channel count is cut
 * to what the current speed allows. Both stop rules know a cap of 16000 points over the channels
 * together, which the time rule applies in scope mode only. The rules overwrite the members in
 * place, so a caller reads them back afterwards.
 */
#include "settings/CPrefsSampling.h"

#include "base/KxMessenger.h"
#include "settings/KxPrefsText.h"

#include <cmath>

// The speeds must stay ascending: EntriesUpTo stops at the first larger one, and a list index is
// used directly as a table index.
const int CPrefsSampling::kSpeeds[kSpeedCount]
    = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000, 16000};

namespace {
const int kMaxAggregatePoints = 16000;
const char kAggregatePoints[] = "Maximum Aggregate points = 16000";

// Entries up to and including speed.
int EntriesUpTo(int speed)
{
    int n = 0;
    while (n < CPrefsSampling::kSpeedCount && CPrefsSampling::kSpeeds[n] <= speed)
        ++n;
    return n;
}
} // namespace

void CPrefsSampling::OnOpen()
{
    if (IsScope() && m_nStopMode == 0)
        m_nStopMode = 2;
    if (m_fDisplayTime <= 0)
        m_fDisplayTime = 10.0f;
    m_nComboIndex = SpeedIndexOf(m_nSpeed);
}

int CPrefsSampling::SpeedIndexOf(int speed)
{
    for (int i = 0; i < kSpeedCount; ++i)
        if (kSpeeds[i] == speed)
            return i;
    return kDefaultSpeedIndex;
}

int CPrefsSampling::SpeedEntryCount() const
{
    if (!m_bModeSwitchAllowed && IsScope())
        return 1; // the recorded sweeps fix the speed: the list shows only it
    int n = m_nChannels;
    if (m_nDataSource != Serial && m_nDataSource != TcpipPlayer)
        return EntriesUpTo(1000);
    if (m_nDataSource == TcpipPlayer || m_bTransmit)
        return EntriesUpTo(n < 2 ? 200 : 100);
    // For up to 8 channels these tops keep channels times speed within 4000: 2 channels reach
    // 2000, 4 reach 1000 and 8 reach 500, which is nine entries.
    if (!IsScope()) {
        int top = n < 2 ? 4000 : n < 3 ? 2000 : n < 5 ? 1000 : 500;
        return EntriesUpTo(top);
    }
    return EntriesUpTo(n < 2 ? 16000 : n < 3 ? 8000 : 4000);
}

bool CPrefsSampling::SelectSpeed(int index)
{
    if (!m_bModeSwitchAllowed && IsScope())
        return false;
    // Only an entry of the list stands for a speed (the table has no entry
    // past its last).
    if (index < 0 || index >= SpeedEntryCount())
        return false;
    m_nComboIndex = index;
    m_nSpeed = kSpeeds[index];
    // The limit the user chose is kept and the other one follows the new speed.
    if (m_nStopMode == 1)
        PointsRule();
    else if (m_nStopMode == 2)
        TimeRule();
    return true;
}

int CPrefsSampling::ChannelCountChanged(int count)
{
    m_nChannels = count;
    if (m_nDataSource != Serial)
        return m_nChannels;
    int& n = m_nChannels;
    const int speed = m_nSpeed;
    if (n >= 9) {
        n = 8;
        KxMessage("Ostrand Hardware only supports a max of 8 channels");
    }
    // Taken after the cap of 8, so that cap alone does not bring up the speed message as well.
    const int before = n;
    if (!IsScope()) {
        // The steps cascade from slow to fast: 8 channels at 4000 fall to 4, then 2, then 1.
        if (speed >= 501 && n >= 5)
            n = 4;
        if (speed >= 1001 && n >= 3)
            n = 2;
        if (speed >= 2001 && n >= 2)
            n = 1;
        if (n != before)
            KxMessage(
                " Maximum Aggregate sampling speed is 4000 per Sec \n Either reduce number of channels \n "
                "or reduce the Speed");
        // Sharing sends every sample as text: the datagrams cap the rate.
        if (speed >= 201 && n >= 3 && m_bTransmit)
            n = 2;
    } else {
        if (speed >= 4001 && n >= 5)
            n = 4;
        if (speed > 8000 && n > 2)
            n = 2;
        if (speed >= 16001 && n >= 2)
            n = 1;
        if (n != before)
            KxMessage(
                " Maximum Aggregate sampling speed is 16000 per Sec \n Either reduce number of channels \n "
                "or reduce the Speed");
    }
    return n;
}

void CPrefsSampling::ChooseChart()
{
    if (!m_bModeSwitchAllowed)
        return;
    m_nMode = 0;
    // 4 channels at 2000 make 8000, so the speed drops to 1000 and the list moves to index 9.
    if (m_nDataSource == Serial && m_nChannels >= 1 && m_nSpeed * m_nChannels > 4000) {
        m_nSpeed = 4000 / m_nChannels;
        for (int i = 0; i < kSpeedCount; ++i)
            if (kSpeeds[i] == m_nSpeed)
                m_nComboIndex = i;
    }
}

void CPrefsSampling::ChooseScope()
{
    if (!m_bModeSwitchAllowed)
        return;
    m_nMode = 1;
    if (m_nStopMode == 0)
        m_nStopMode = 2;
    if (m_dStopAfterTime <= 0)
        m_dStopAfterTime = 1000.0;
    // Runs before the display time is set, because it may shorten the stop time the display is to
    // span.
    TimeRule();
    m_fDisplayTime = static_cast<float>(m_dStopAfterTime * 0.001);
}

void CPrefsSampling::ChooseStopMode(int stopMode)
{
    m_nStopMode = stopMode;
    if (stopMode == 2)
        TimeRule();
}

void CPrefsSampling::TimeRule()
{
    if (m_dStopAfterTime <= 0 || m_nSpeed <= 0)
        return;
    m_nStopAfterPoints = KxTruncToInt(m_nSpeed * m_dStopAfterTime * 0.001);
    // 4 channels at 1000 per second for 10000 ms would need 40000 points; each gets 4000, and
    // display and stop time become 4 s and 4000 ms. The product is widened so it cannot overflow
    // an int.
    if (IsScope() && m_nChannels >= 1
        && static_cast<long long>(m_nChannels) * m_nStopAfterPoints > kMaxAggregatePoints) {
        KxMessage(kAggregatePoints);
        m_nStopAfterPoints = kMaxAggregatePoints / m_nChannels;
        m_fDisplayTime = static_cast<float>(static_cast<double>(m_nStopAfterPoints) / m_nSpeed);
        m_dStopAfterTime = static_cast<double>(m_fDisplayTime) * 1000.0;
    }
}

void CPrefsSampling::PointsRule()
{
    if (m_nChannels >= 1 && static_cast<long long>(m_nChannels) * m_nStopAfterPoints > kMaxAggregatePoints) {
        KxMessage(kAggregatePoints);
        m_nStopAfterPoints = kMaxAggregatePoints / m_nChannels;
    }
    // In floating point: 500 points at 1000 per second are 500 ms, not 0.
    if (m_nStopAfterPoints > 0 && m_nSpeed > 0)
        m_dStopAfterTime = m_nStopAfterPoints * 1000.0 / m_nSpeed;
}

std::string CPrefsSampling::RangeMessage() const
{
    if (m_nChannels < 1 || m_nChannels > 16)
        return KxIntRangeMessage(1, 16);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(m_fDisplayTime >= 0.001f && m_fDisplayTime <= 10000.0f))
        return KxRealRangeMessage("0.001", "10000");
    if (m_nNiDevice < 1 || m_nNiDevice > 10)
        return KxIntRangeMessage(1, 10);
    return std::string();
}

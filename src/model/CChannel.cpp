/*
 * Holds one channel's stored counts and live ring, and keeps the linear maps that turn counts into
 * volts and user units. Counts pass through the hardware line to volts and the units line to
 * units; the two are folded into m_fScale and m_fOffset, so a change to either line must refresh
 * that pair. The function scaling is a separate line that does not enter the pair. Stored samples
 * and the ring share m_nLiveCount, which both limits SetSample and numbers the values AppendLive
 * adds.
 */
#include "model/CChannel.h"

#include "base/KxMessenger.h"
#include "base/KxText.h"

CChannel::CChannel() = default;

CChannel::CChannel(const CChannel& other)
{
    CopyConfiguration(other);
}

CChannel::CChannel(CChannel&& other) noexcept
{
    MoveFrom(other);
}

CChannel& CChannel::operator=(const CChannel& other)
{
    if (this != &other)
        CopyConfiguration(other);
    return *this;
}

CChannel& CChannel::operator=(CChannel&& other) noexcept
{
    if (this != &other)
        MoveFrom(other);
    return *this;
}

CChannel::~CChannel() = default;

// The live count becomes the copied sample count, so SetSample accepts each copied index; this
// object's own ring and write index stay as they were.
void CChannel::CopyConfiguration(const CChannel& o)
{
    m_fUnitsHigh = o.m_fUnitsHigh;
    m_fUnitsLow = o.m_fUnitsLow;
    m_fVoltsHigh = o.m_fVoltsHigh;
    m_fVoltsLow = o.m_fVoltsLow;
    m_fScale = o.m_fScale;
    m_fOffset = o.m_fOffset;
    m_strTitle = o.m_strTitle;
    m_strUnits = o.m_strUnits;
    m_fUnitsPerVolt = o.m_fUnitsPerVolt;
    m_fUnitsOffset = o.m_fUnitsOffset;
    m_fVoltsPerCount = o.m_fVoltsPerCount;
    m_fVoltsOffset = o.m_fVoltsOffset;
    m_fFunctionScale = o.m_fFunctionScale;
    m_fFunctionOffset = o.m_fFunctionOffset;
    m_strFunctionUnits = o.m_strFunctionUnits;
    m_bHasData = o.m_bHasData;
    m_samples = o.m_samples;
    SetLiveCount(static_cast<int>(m_samples.size()));
}

// Atomics cannot be moved, so they are copied one at a time. The whole is not one atomic step:
// neither channel may be recording or being read meanwhile.
void CChannel::MoveFrom(CChannel& o) noexcept
{
    m_strFunctionUnits = std::move(o.m_strFunctionUnits);
    m_bHasData = o.m_bHasData;
    m_fFunctionOffset = o.m_fFunctionOffset;
    m_fScale = o.m_fScale;
    m_fOffset = o.m_fOffset;
    m_fUnitsHigh = o.m_fUnitsHigh;
    m_fUnitsLow = o.m_fUnitsLow;
    m_fVoltsHigh = o.m_fVoltsHigh;
    m_fVoltsLow = o.m_fVoltsLow;
    m_strUnits = std::move(o.m_strUnits);
    m_strTitle = std::move(o.m_strTitle);
    m_samples = std::move(o.m_samples);
    m_pLive = std::move(o.m_pLive);
    m_nLiveRead.store(o.m_nLiveRead.load());
    m_nLiveWrite.store(o.m_nLiveWrite.load());
    m_fLiveMean = o.m_fLiveMean;
    m_fLiveMin = o.m_fLiveMin;
    m_fLiveMax = o.m_fLiveMax;
    m_fZeroLevel = o.m_fZeroLevel;
    m_fUnitsOffset = o.m_fUnitsOffset;
    m_fUnitsPerVolt = o.m_fUnitsPerVolt;
    m_nLiveCount.store(o.m_nLiveCount.load());
    m_nLiveBase.store(o.m_nLiveBase.load());
    m_fVoltsOffset = o.m_fVoltsOffset;
    m_fVoltsPerCount = o.m_fVoltsPerCount;
    m_fFunctionScale = o.m_fFunctionScale;
    m_nNextReset = o.m_nNextReset;
    m_fIntegralCarry = o.m_fIntegralCarry;
}

double CChannel::GetRawData(int i) const
{
    if (i < 0 || i > GetSampleCount() - 1) {
        KxMessage("CChannel::GetRawData: Attempted to read more data than recorded");
        return 0.0;
    }
    return CountToVolts(m_samples[static_cast<size_t>(i)]);
}

// An unchecked index outside the data gives m_fOffset, the units value of count 0.
double CChannel::GetCalData(int i, bool check) const
{
    if (check && (i < 0 || i > GetSampleCount() - 1)) {
        KxMessage("CChannel::GetCalData:Attempted to read more data than recorded");
        return 0.0;
    }
    // Unchecked reads are the caller's promise; still never leave the array.
    if (i < 0 || i >= GetSampleCount())
        return m_fOffset;
    return CountToUnits(m_samples[static_cast<size_t>(i)]);
}

int CChannel::SetSample(uint16_t value, int i)
{
    // Both limits are needed: AppendLive raises the live count without growing m_samples, and
    // FinishLive zeroes the count while the samples remain.
    if (i < 0 || i >= m_nLiveCount.load(std::memory_order_relaxed) || i >= GetSampleCount())
        return 1;
    m_samples[static_cast<size_t>(i)] = value;
    return 0;
}

void CChannel::SetSize(int n, int /*growth*/)
{
    if (n < 0)
        n = 0;
    m_samples.resize(static_cast<size_t>(n), 0);
    SetLiveCount(n);
}

void CChannel::SetLiveCount(int count)
{
    int w = m_nLiveWrite.load(std::memory_order_relaxed);
    // Chooses the base so that sequence number count falls on the write index. With w = 5 and
    // count = 20, -15 wraps to 131057, and sequence 19 maps to slot 4, just before the write
    // index. The second modulo is there because % keeps the sign of a negative value.
    m_nLiveBase.store(((w - count) % kLiveRing + kLiveRing) % kLiveRing, std::memory_order_relaxed);
    m_nLiveCount.store(count, std::memory_order_release);
}

int CChannel::AppendLive(uint16_t value)
{
    int previous = m_nLiveCount.load(std::memory_order_relaxed);
    int w = m_nLiveWrite.load(std::memory_order_relaxed);
    // A channel without a ring (not shown) still counts, so sequence numbers agree.
    if (m_pLive)
        m_pLive[static_cast<size_t>(w)].store(value, std::memory_order_relaxed);
    // Index and count advance together, so the base stays valid without an update. The count goes
    // last, after the value is in its slot.
    m_nLiveWrite.store((w + 1) % kLiveRing, std::memory_order_release);
    m_nLiveCount.store(previous + 1, std::memory_order_release);
    return previous;
}

uint16_t CChannel::ReadLiveRaw(int k)
{
    if (!m_pLive)
        return 0;
    // The write index less the distance back from the count, as one mapping
    // from sequence number to slot (see m_nLiveBase).
    int base = m_nLiveBase.load(std::memory_order_relaxed);
    // The sum is 64-bit because k plus the base can exceed an int. Numbers 131072 apart share a
    // slot, so an older k returns the newer value that replaced it.
    int index = static_cast<int>(((static_cast<long long>(k) + base) % kLiveRing + kLiveRing) % kLiveRing);
    m_nLiveRead.store(index, std::memory_order_relaxed);
    return m_pLive[static_cast<size_t>(index)].load(std::memory_order_relaxed);
}

double CChannel::ReadLive(int k)
{
    return CountToUnits(ReadLiveRaw(k));
}

// The stored samples stay, but SetSample refuses writes until the count rises again, for example
// through SetSize.
void CChannel::FinishLive()
{
    m_samples.shrink_to_fit();
    SetLiveCount(0);
}

// An existing ring is kept with its old values; only a new one is cleared.
void CChannel::AllocLive()
{
    if (!m_pLive) {
        m_pLive.reset(new std::atomic<uint16_t>[kLiveRing + 1]);
        for (int i = 0; i <= kLiveRing; ++i)
            m_pLive[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    }
}

// The counters survive. No other thread may be using the ring at this point, since nothing here
// waits for it.
void CChannel::FreeLive()
{
    m_pLive.reset();
}

void CChannel::ResetLive()
{
    // The index must be cleared first, because SetLiveCount derives the base from it. In the other
    // order sequence 0 would map to the old write slot while AppendLive wrote to slot 0.
    m_nLiveWrite.store(0, std::memory_order_release);
    SetLiveCount(0);
}

void CChannel::RecalcScale()
{
    // Equal voltages define no slope, so the previous units line stays and only the combined pair
    // is refreshed. Units 0 to 100 over 0 to 5 V give slope 20 and offset 0; a volts offset of -5
    // then makes m_fOffset -100.
    if (m_fVoltsHigh != m_fVoltsLow) {
        double perVolt = (static_cast<double>(m_fUnitsHigh) - m_fUnitsLow) /
                         (static_cast<double>(m_fVoltsHigh) - m_fVoltsLow);
        m_fUnitsPerVolt = static_cast<float>(perVolt);
        m_fUnitsOffset = static_cast<float>(static_cast<double>(m_fUnitsHigh) -
                                            static_cast<double>(m_fUnitsPerVolt) * m_fVoltsHigh);
    }
    m_fOffset = static_cast<float>(static_cast<double>(m_fVoltsOffset) * m_fUnitsPerVolt + m_fUnitsOffset);
    m_fScale = static_cast<float>(static_cast<double>(m_fVoltsPerCount) * m_fUnitsPerVolt);
}

void CChannel::SetUnits(float unitsB, float unitsA, float voltsB, float voltsA, const std::string& units)
{
    // A degenerate pair changes nothing, not even the units text.
    if (unitsB == unitsA || voltsB == voltsA)
        return;
    m_fUnitsHigh = unitsA;
    m_fUnitsLow = unitsB;
    m_fVoltsLow = voltsB;
    m_fVoltsHigh = voltsA;
    m_strUnits = units;
    RecalcScale();
}

void CChannel::SetUnitsLine(float a, float b, const std::string& units)
{
    m_fUnitsPerVolt = a;
    m_fUnitsOffset = b;
    m_strUnits = units;
    // Places the calibration points on the new line at 0 V and 1 V, so a later RecalcScale yields
    // the same line apart from rounding. With a = 20 and b = -3 they are -3 and 17.
    m_fVoltsHigh = 1.0f;
    m_fUnitsHigh = static_cast<float>(static_cast<double>(a) + b);
    m_fVoltsLow = 0.0f;
    m_fUnitsLow = b;
    m_fOffset = static_cast<float>(static_cast<double>(m_fVoltsOffset) * m_fUnitsPerVolt + m_fUnitsOffset);
    m_fScale = static_cast<float>(static_cast<double>(m_fVoltsPerCount) * m_fUnitsPerVolt);
}

// Stored counts are not touched; they simply read as different volts and units afterwards.
void CChannel::SetHardwareCalibration(float voltsPerCount, float voltsOffset)
{
    m_fVoltsPerCount = voltsPerCount;
    m_fVoltsOffset = voltsOffset;
    m_fOffset = static_cast<float>(static_cast<double>(m_fVoltsOffset) * m_fUnitsPerVolt + m_fUnitsOffset);
    m_fScale = static_cast<float>(static_cast<double>(m_fVoltsPerCount) * m_fUnitsPerVolt);
}

void CChannel::SetFunctionScaling(float x1, float y1, float x2, float y2, const std::string& units)
{
    if (x1 == x2)
        return;
    double scale = (static_cast<double>(y1) - y2) / (static_cast<double>(x1) - x2);
    // Uses the unrounded scale. Points (1, 2) and (3, 8) give scale 3 and offset -1.
    double offset = static_cast<double>(y1) - scale * x1;
    m_fFunctionScale = KxRound3(scale);
    m_fFunctionOffset = KxRound3(offset);
    m_strFunctionUnits = units;
}

void CChannel::SetFunctionScaling(float scale, float offset)
{
    m_fFunctionScale = KxRound3(scale);
    m_fFunctionOffset = KxRound3(offset);
}

void CChannel::Invert(bool units)
{
    if (!units) {
        m_fFunctionScale = -m_fFunctionScale;
        m_fFunctionOffset = -m_fFunctionOffset;
        return;
    }
    // Points, line and combined pair change sign together, so a later RecalcScale does not undo
    // the inversion. Volts are unaffected.
    m_fUnitsLow = -m_fUnitsLow;
    m_fUnitsHigh = -m_fUnitsHigh;
    m_fUnitsPerVolt = -m_fUnitsPerVolt;
    m_fUnitsOffset = -m_fUnitsOffset;
    m_fScale = -m_fScale;
    m_fOffset = -m_fOffset;
}

// The slope and the combined pair keep their values until RecalcScale is called.
void CChannel::RoundPoints()
{
    m_fUnitsHigh = KxRound3(m_fUnitsHigh);
    m_fUnitsLow = KxRound3(m_fUnitsLow);
    m_fVoltsHigh = KxRound3(m_fVoltsHigh);
    m_fVoltsLow = KxRound3(m_fVoltsLow);
}

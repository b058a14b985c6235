/*
 * Manages a recording block's settings, its channels and the ring of live marker words. AllocLive
 * creates the ring and fixes which slot each sequence number uses; AppendLiveMarker then fills it
 * while ReadLiveMarker reads by sequence number without a lock, until FreeLive drops it. The
 * channel counts are stored apart from the vector's size, so loops over a count also test the
 * size.
 */
#include "model/CBlock.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <algorithm>
#include <cmath>

CBlock::CBlock()
{
    m_startClock = KxNow();
    // Seconds since g_dTimeBase. The subtraction is done in double because a float could not hold
    // a large clock value to the millisecond.
    m_fStartTime = static_cast<float>((static_cast<double>(m_startClock.m_nTime) - g_dTimeBase) +
                                      m_startClock.m_nMilliseconds / 1000.0);
    SetChannelArraySize(m_nChannels);
}

// Delegating to the default constructor gives the copy its own start time; CopyConfiguration does
// not touch the clock, the markers or the live ring.
CBlock::CBlock(const CBlock& other) : CBlock()
{
    CopyConfiguration(other);
}

CBlock::CBlock(CBlock&& other) noexcept
{
    MoveFrom(other);
}

CBlock& CBlock::operator=(const CBlock& other)
{
    if (this != &other)
        CopyConfiguration(other);
    return *this;
}

CBlock& CBlock::operator=(CBlock&& other) noexcept
{
    if (this != &other)
        MoveFrom(other);
    return *this;
}

CBlock::~CBlock() = default;

void CBlock::CopyConfiguration(const CBlock& o)
{
    m_nChannels = o.m_nChannels;
    m_nShownChannels = o.m_nShownChannels;
    m_nDisplayChannels = o.m_nDisplayChannels;
    m_nRate = o.m_nRate;
    m_nSamples.store(o.m_nSamples.load());
    m_channels.resize(static_cast<size_t>(std::max(0, m_nChannels)));
    for (int i = 0; i < m_nChannels && i < static_cast<int>(o.m_channels.size()); ++i)
        m_channels[static_cast<size_t>(i)] = o.m_channels[static_cast<size_t>(i)];
    m_strTitle = o.m_strTitle;
}

// The atomics are transferred one by one, not as a unit, so no thread may be working on either
// block. The source keeps its counts but loses its channels.
void CBlock::MoveFrom(CBlock& o) noexcept
{
    m_strTitle = std::move(o.m_strTitle);
    m_nShownChannels = o.m_nShownChannels;
    m_nStoredScans.store(o.m_nStoredScans.load());
    m_nDrawnScans.store(o.m_nDrawnScans.load());
    m_nSamples.store(o.m_nSamples.load());
    m_pLiveMarker = std::move(o.m_pLiveMarker);
    m_nLiveMarkerRead.store(o.m_nLiveMarkerRead.load());
    m_nLiveMarkerWrite.store(o.m_nLiveMarkerWrite.load());
    m_fStartTime = o.m_fStartTime;
    m_nDisplayChannels = o.m_nDisplayChannels;
    m_nChannels = o.m_nChannels;
    m_defaultChannel = std::move(o.m_defaultChannel);
    m_markerSamples = std::move(o.m_markerSamples);
    m_channels = std::move(o.m_channels);
    m_startClock = o.m_startClock;
    m_nRate = o.m_nRate;
    m_nLiveMarkerCount.store(o.m_nLiveMarkerCount.load());
    m_nLiveMarkerBase.store(o.m_nLiveMarkerBase.load());
    m_fDacOffset = o.m_fDacOffset;
    m_fDacScale = o.m_fDacScale;
    m_bBufferNotLoaded = o.m_bBufferNotLoaded;
}

void CBlock::SetChannelArraySize(int n)
{
    if (n < 0)
        n = 0;
    size_t old = m_channels.size();
    m_channels.resize(static_cast<size_t>(n), m_defaultChannel);
    // Only added channels get a title: growing from 2 to 4 names "Channel 3" and "Channel 4".
    // m_nChannels is left to the caller.
    for (size_t i = old; i < m_channels.size(); ++i)
        m_channels[i].m_strTitle = KxFormat("Channel %d", static_cast<int>(i) + 1);
}

void CBlock::Init(int nChannels, int rate)
{
    m_nDisplayChannels = m_nChannels = nChannels;
    m_nRate = rate;
    m_nDrawnScans.store(0);
    // Without clearing, existing channels would survive the resize with their old contents.
    m_channels.clear();
    SetChannelArraySize(nChannels);
}

double CBlock::GetDuration(int fromSample)
{
    // The count is refreshed even when the rate is unusable and 0 is returned.
    m_nSamples.store(m_channels.empty() ? 0 : m_channels[0].GetSampleCount());
    if (m_nRate <= 0)
        return 0.0;
    return static_cast<double>(m_nSamples.load() - fromSample) / m_nRate;
}

int CBlock::SetDisplayChannels(int n)
{
    m_nDisplayChannels = std::min(n, m_nChannels);
    return m_nDisplayChannels;
}

int CBlock::GetDisplayChannels() const
{
    return std::min(m_nDisplayChannels, m_nChannels);
}

int CBlock::TimeToSample(double t) const
{
    // Truncates toward zero: with start 10 and rate 200, t = 10.013 gives 2.6 and so sample 2.
    // Times well before the start give negative indices, later ones stop at the last sample, and
    // an empty block never gives more than -1. The limits are applied before the cast, which could
    // otherwise overflow.
    double s = std::trunc((t - m_fStartTime) * m_nRate);
    int last = m_channels.empty() ? -1 : m_channels[0].GetSampleCount() - 1;
    if (s > last)
        return last;
    if (s < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(s);
}

void CBlock::SetHardwareCalibration(float voltsPerCount, float voltsOffset)
{
    for (int i = 0; i < m_nDisplayChannels && i < static_cast<int>(m_channels.size()); ++i)
        m_channels[static_cast<size_t>(i)].SetHardwareCalibration(voltsPerCount, voltsOffset);
}

void CBlock::FinishLive()
{
    for (CChannel& c : m_channels)
        c.FinishLive();
    m_nSamples.store(0);
}

void CBlock::AllocLive()
{
    for (int i = 0; i < m_nShownChannels && i < static_cast<int>(m_channels.size()); ++i)
        m_channels[static_cast<size_t>(i)].AllocLive();
    // An existing ring is reused. A new one is zeroed by hand, since before C++20 atomics from a
    // plain new[] start with no defined value.
    if (!m_pLiveMarker) {
        m_pLiveMarker.reset(new std::atomic<uint16_t>[CChannel::kLiveRing + 1]);
        for (int i = 0; i <= CChannel::kLiveRing; ++i)
            m_pLiveMarker[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
    }
    // With the write index at 7, the next marker has number 0 and goes to slot 7. The base is
    // stored before the count's release, so a reader that acquires the new count also sees the
    // base.
    m_nLiveMarkerBase.store(m_nLiveMarkerWrite.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_nLiveMarkerCount.store(0, std::memory_order_release);
}

void CBlock::FreeLive()
{
    for (CChannel& c : m_channels)
        c.FreeLive();
    // The pointer itself is not atomic, so appending and reading must have stopped before this.
    m_pLiveMarker.reset();
}

void CBlock::AppendLiveMarker(uint16_t value)
{
    // Relaxed is enough for a single writer, which reads back its own index.
    int w = m_nLiveMarkerWrite.load(std::memory_order_relaxed);
    if (m_pLiveMarker)
        m_pLiveMarker[static_cast<size_t>(w)].store(value, std::memory_order_relaxed);
    m_nLiveMarkerWrite.store((w + 1) % CChannel::kLiveRing, std::memory_order_release);
    // Raised last, with release: a reader that acquires the count finds the words it covers
    // already written.
    m_nLiveMarkerCount.fetch_add(1, std::memory_order_release);
}

uint16_t CBlock::ReadLiveMarker(int k) const
{
    if (!m_pLiveMarker)
        return 0;
    // The write index less the distance back from the count, as one mapping
    // from sequence number to slot: reading the two apart tears the pair.
    const long long base = m_nLiveMarkerBase.load(std::memory_order_relaxed);
    // The second modulo makes negative sums valid: in a ring of 8, k = -1 with base 0 gives slot
    // 7. Words more than kLiveRing markers old have been overwritten.
    const int index = static_cast<int>(
        ((static_cast<long long>(k) + base) % CChannel::kLiveRing + CChannel::kLiveRing) % CChannel::kLiveRing);
    return m_pLiveMarker[static_cast<size_t>(index)].load(std::memory_order_relaxed);
}

void CBlock::ResetLive()
{
    // Leaves the marker ring's indices alone; AllocLive sets their new base.
    for (CChannel& c : m_channels)
        c.ResetLive();
    m_nSamples.store(0);
}

void CBlock::CompactSamples()
{
    for (CChannel& c : m_channels)
        c.CompactSamples();
}

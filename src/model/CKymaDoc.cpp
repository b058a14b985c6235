/*
 * Keeps the recording's list of blocks and the view window over it. AddBlock clones the template
 * block and makes the clone current. LocateTime turns a time into a block and sample, leaving both
 * in the document, and TimeOfCursor reads that result back as a time. The two display-time methods
 * do nothing while recording; otherwise they rescale the window and have the views redraw.
 */
#include "model/CKymaDoc.h"

#include "base/KxGlobals.h"

#include <algorithm>
#include <cmath>

namespace {
// Stands in until SetHost supplies a host, so callers of Host() need no null check.
IDocHost g_nullHost;
}

CKymaDoc::CKymaDoc() = default;
CKymaDoc::~CKymaDoc() = default;

IDocHost& CKymaDoc::Host()
{
    return m_pHost ? *m_pHost : g_nullHost;
}

// Falls back to the template block when nothing is recorded. An index past the end is pulled back
// to the last block and stored, so this getter can change the document.
CBlock& CKymaDoc::GetCurrentBlock()
{
    if (m_nCurrentBlock < 0 || m_blocks.empty())
        return m_templateBlock;
    if (m_nCurrentBlock > static_cast<int>(m_blocks.size()) - 1)
        m_nCurrentBlock = static_cast<int>(m_blocks.size()) - 1;
    return m_blocks[static_cast<size_t>(m_nCurrentBlock)];
}

int CKymaDoc::AddBlock()
{
    // Read before the start time is stamped below; a negative start time, as New leaves it, marks
    // a recording without blocks.
    const bool first = m_fStartTime < 0;
    if (first) {
        m_startClock = KxNow();
        g_dTimeBase = m_startClock.Seconds();
        m_fStartTime = static_cast<float>(g_dTimeBase);
    }
    size_t size = m_blocks.size();
    // Growing here moves the blocks, so references and channel pointers taken earlier become
    // invalid. With no fixed step, 10 blocks reserve 4 more and 100 reserve 12.
    if (size + 1 > m_blocks.capacity()) {
        size_t grow = m_nBlockGrowBy > 0 ? static_cast<size_t>(m_nBlockGrowBy)
                                         : std::clamp<size_t>(size / 8, 4, 1024);
        m_blocks.reserve(std::max(size + 1, m_blocks.capacity() + grow));
    }
    m_blocks.emplace_back();
    CBlock& b = m_blocks.back();
    b.m_nChannels = m_templateBlock.m_nChannels;
    b.m_nShownChannels = m_templateBlock.m_nShownChannels;
    b.m_nDisplayChannels = m_templateBlock.m_nDisplayChannels;
    b.m_nRate = m_templateBlock.m_nRate;
    b.m_nSamples.store(m_templateBlock.m_nSamples.load());
    b.m_channels.resize(static_cast<size_t>(std::max(0, b.m_nChannels)));
    for (size_t i = 0; i < b.m_channels.size() && i < m_templateBlock.m_channels.size(); ++i)
        b.m_channels[i] = m_templateBlock.m_channels[i];
    b.m_strTitle = m_templateBlock.m_strTitle;
    // The recording's first block starts the time base: at 0, not at the
    // rounding of the clock read twice (-1.2e-7 s, which showed every time
    // of the window a millisecond short).
    if (first) {
        b.m_startClock = m_startClock;
        b.m_fStartTime = 0.0f;
    }
    int index = static_cast<int>(m_blocks.size()) - 1;
    SetCurrentBlock(index);
    return index;
}

// A negative t means the time of cursor 1; otherwise t counts from the left edge of the window.
// Returns -1, changing nothing, when there is no current block.
int CKymaDoc::LocateTime(double t)
{
    if (m_nCurrentBlock < 0 || m_blocks.empty())
        return -1;
    double absolute = t < 0 ? static_cast<double>(m_fCursor1Time) : m_fLeftTime + t;
    int found = -1;
    double offset = 0.0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        CBlock& b = m_blocks[i];
        double start = b.m_fStartTime;
        // Both ends count as inside, so a time shared by two adjoining blocks goes to the earlier
        // one.
        if (absolute >= start && absolute <= start + b.GetDuration(0)) {
            found = static_cast<int>(i);
            offset = absolute - start;
            break;
        }
    }
    if (found < 0) {
        // Between or after blocks: walk on from the current block, subtracting durations.
        found = std::min(m_nCurrentBlock, static_cast<int>(m_blocks.size()) - 1);
        offset = absolute - m_blocks[static_cast<size_t>(found)].m_fStartTime;
        while (found + 1 < static_cast<int>(m_blocks.size())) {
            double duration = m_blocks[static_cast<size_t>(found)].GetDuration(0);
            if (offset <= duration)
                break;
            // With 10 s blocks, an offset of 12 s from the current block becomes 2 s into the
            // next.
            offset -= duration;
            ++found;
        }
    }
    m_nCurrentBlock = found;
    const CBlock& b = m_blocks[static_cast<size_t>(found)];
    double sample = std::trunc(b.m_nRate * offset);
    // Converting a double outside the int range is undefined, so the value is limited first.
    m_nCursorSample = static_cast<int>(std::clamp(sample, -2147483647.0, 2147483647.0));
    return found;
}

// Snaps to a sample: at rate 200, 1.234 s into a block is sample 246, giving 1.23 s. It also moves
// the current block and cursor sample through LocateTime.
double CKymaDoc::TimeOfCursor(double t)
{
    int block = t < 0 ? LocateTime(-1.0) : LocateTime(t - m_fLeftTime);
    if (block < 0)
        return 0.0;
    const CBlock& b = m_blocks[static_cast<size_t>(block)];
    if (b.m_nRate <= 0)
        return b.m_fStartTime;
    return b.m_fStartTime + static_cast<double>(m_nCursorSample) / b.m_nRate;
}

void CKymaDoc::HalfDisplayTime()
{
    if (m_bRecording)
        return;
    int rate = std::max(1, GetCurrentBlock().m_nRate);
    double oldTime = m_fDisplayTime;
    // The window keeps at least ten sample intervals, 0.05 s at rate 200.
    double newTime = std::max(oldTime / 2.0, 10.0 / rate);
    if (m_nCurrentBlock >= 0) {
        double left = m_nLeftSample + (oldTime - newTime) / 2.0;
        m_nLeftSample = static_cast<int>(std::max(0.0, left));
    }
    m_fDisplayTime = static_cast<float>(newTime);
    m_bViewChanged = 1;
    UpdateAllViews();
}

void CKymaDoc::DoubleDisplayTime()
{
    if (m_bRecording)
        return;
    int rate = std::max(1, GetCurrentBlock().m_nRate);
    double oldTime = m_fDisplayTime;
    // The upper limit is 100000 sample intervals, 500 s at rate 200.
    double newTime = std::min(oldTime * 2.0, 100000.0 / rate);
    if (m_nCurrentBlock >= 0) {
        double left = m_nLeftSample + (oldTime - newTime) / 2.0;
        if (left + newTime > m_fTotalTime)
            left = m_fTotalTime - newTime;
        if (left < 0) {
            left = 0;
            // A recording shorter than the window shows all of it; an empty one
            // keeps its display time rather than dropping to zero.
            if (m_fTotalTime > 0 && m_fTotalTime < newTime)
                newTime = m_fTotalTime;
        }
        m_nLeftSample = static_cast<int>(left);
    }
    m_fDisplayTime = static_cast<float>(newTime);
    m_bViewChanged = 1;
    UpdateAllViews();
}

bool CKymaDoc::DownSampleBlock(int index, int newRate)
{
    if (index < 0 || index >= GetBlockCount())
        return false;
    CBlock& block = m_blocks[static_cast<size_t>(index)];
    const int oldRate = block.m_nRate;
    block.DownSample(newRate);
    // An unchanged rate means nothing was resampled, so marks and the modified flag stay
    // untouched.
    if (block.m_nRate == oldRate)
        return false;
    for (CComment& c : m_comments) {
        // Negative sample numbers are not yet known and must stay so. Others scale in 64 bits,
        // since sample times rate can exceed an int; from rate 1000 to 250, sample 1001 becomes
        // 250.
        if (c.m_nBlock != index || c.m_nSample < 0)
            continue;
        // The sample at the same time.
        c.m_nSample = static_cast<int>(static_cast<long long>(c.m_nSample) * block.m_nRate / oldRate);
    }
    SetModifiedFlag();
    return true;
}

/*
 * Keeps a window of samples, and two cursor offsets inside it, consistent while it is zoomed,
 * scrolled or moved to another block. Changes to the window write a raw first sample and count and
 * then go through Limit, or are clamped in Scroll, so that the pair fits the block afterwards. The
 * cursors count from the first shown sample and so travel with it; loading times, zooming and
 * stepping blocks put them back at the thirds.
 */
#include "analysis/CAnalysisStretch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN fails the first comparison and becomes the smallest int; values out of range stop at the
// ends, where a plain cast would be undefined.
int ToInt(double v)
{
    if (!(v > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

void CAnalysisStretch::SetBlock(int samples, int rate, double startTime)
{
    m_nSamples = std::max(0, samples);
    m_nRate = rate > 0 ? rate : 1;
    m_dBlockStart = startTime;
    Limit();
}

void CAnalysisStretch::LoadTimes(double t1, double t2)
{
    if (t2 < t1)
        std::swap(t1, t2);
    // At rate 1000 in a block starting at 0 s, times 0.1 and 0.35 give first 100 and count 250,
    // with the cursors at 83 and 166.
    m_nFirst = ToInt(std::floor((t1 - m_dBlockStart) * m_nRate + 0.5));
    m_nCount = ToInt(std::floor((t2 - t1) * m_nRate + 0.5));
    m_nFirst = std::max(0, m_nFirst);
    Limit();
    ResetCursors();
}

void CAnalysisStretch::Limit()
{
    m_nCount = std::min(std::max(m_nCount, static_cast<int>(kMinCount)), m_nSamples);
    // The count has to be settled first: it is then no larger than the block, so the upper bound
    // here is not negative, as std::clamp requires. A block of 6 samples gives count 6 and first
    // 0.
    m_nFirst = std::clamp(m_nFirst, 0, m_nSamples - m_nCount);
}

void CAnalysisStretch::SetFirst(int first)
{
    m_nFirst = first;
    Limit();
}

void CAnalysisStretch::SetCount(int count)
{
    m_nCount = count;
    Limit();
}

double CAnalysisStretch::StartTime() const
{
    return m_dBlockStart + static_cast<double>(m_nFirst) / m_nRate;
}

double CAnalysisStretch::TimeAt(int offset) const
{
    return m_dBlockStart + (static_cast<double>(m_nFirst) + offset) / m_nRate;
}

double CAnalysisStretch::StretchTime2() const
{
    return StartTime() + static_cast<double>(m_nCount) / m_nRate;
}

void CAnalysisStretch::SetCursor(int index, int offset)
{
    const int v = std::clamp(offset, 0, std::max(0, m_nCount - 1));
    (index == 2 ? m_nCursor2 : m_nCursor1) = v;
}

void CAnalysisStretch::ResetCursors()
{
    m_nCursor1 = m_nCount / 3;
    m_nCursor2 = 2 * m_nCount / 3;
}

void CAnalysisStretch::OrderCursors()
{
    if (m_nCursor1 < 0)
        m_nCursor1 = m_nCount / 3;
    if (m_nCursor2 < 0)
        m_nCursor2 = 2 * m_nCount / 3;
    if (m_nCursor2 < m_nCursor1)
        std::swap(m_nCursor1, m_nCursor2);
    const int last = std::max(0, m_nCount - 1);
    m_nCursor1 = std::clamp(m_nCursor1, 0, last);
    m_nCursor2 = std::clamp(m_nCursor2, 0, last);
}

void CAnalysisStretch::MoveActiveCursor(int delta)
{
    int& c = m_nActiveCursor == 2 ? m_nCursor2 : m_nCursor1;
    if (c < 0)
        OrderCursors();
    // The cursors may pass each other here; the next OrderCursors swaps them.
    const long long moved = static_cast<long long>(c) + delta;
    c = static_cast<int>(std::clamp<long long>(moved, 0, std::max(0, m_nCount - 1)));
}

bool CAnalysisStretch::ZoomIn()
{
    OrderCursors();
    if (m_nCursor2 - m_nCursor1 <= 10)
        return false;
    m_nFirst += m_nCursor1;
    m_nCount = m_nCursor2 - m_nCursor1;
    Limit();
    ResetCursors();
    return true;
}

void CAnalysisStretch::ZoomOut()
{
    const int half = m_nCount / 2;
    // Taken before m_nFirst changes. With 1000 samples, first 50 and count 200, the end is 350 and
    // the new first 0: what is cut off on one side is not added to the other.
    const long long end = std::min<long long>(static_cast<long long>(m_nFirst) + m_nCount + half, m_nSamples);
    m_nFirst = std::max(m_nFirst - half, 0);
    m_nCount = static_cast<int>(end - m_nFirst);
    Limit();
    ResetCursors();
}

int CAnalysisStretch::ScrollMax() const
{
    return std::max(0, m_nSamples - m_nCount);
}

bool CAnalysisStretch::Scroll(KxAnalysisScroll action, int thumb)
{
    const int line = std::max(1, m_nCount / 10);
    const int page = std::max(1, m_nCount);
    long long first = m_nFirst;
    switch (action) {
    case KxAnalysisScroll::LineLeft:
        first -= line;
        break;
    case KxAnalysisScroll::LineRight:
        first += line;
        break;
    case KxAnalysisScroll::PageLeft:
        first -= page;
        break;
    case KxAnalysisScroll::PageRight:
        first += page;
        break;
    case KxAnalysisScroll::Thumb:
        first = thumb;
        break;
    case KxAnalysisScroll::ToStart:
        first = 0;
        break;
    case KxAnalysisScroll::ToEnd:
        first = ScrollMax();
        break;
    }
    const int limited = static_cast<int>(std::clamp<long long>(first, 0, ScrollMax()));
    if (limited == m_nFirst)
        return false;
    m_nFirst = limited;
    return true;
}

void CAnalysisStretch::StepToBlock(int samples, int rate, double startTime)
{
    // Needs the old rate, so it comes before the new one is stored: 500 samples at rate 1000 are
    // 0.5 s, or 1000 samples at rate 2000.
    const double seconds = static_cast<double>(m_nCount) / m_nRate;
    m_nSamples = std::max(0, samples);
    m_nRate = rate > 0 ? rate : 1;
    m_dBlockStart = startTime;
    const double wanted = std::floor(seconds * m_nRate + 0.5);
    m_nCount = wanted < m_nSamples ? ToInt(wanted) : m_nSamples;
    m_nFirst = m_nSamples - m_nCount;
    Limit();
    ResetCursors();
}

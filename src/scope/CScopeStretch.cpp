/*
 * Keeps a window of samples over a sweep, with two cursors held as offsets from the window's
 * start, not the sweep's. Reset opens it on the whole sweep. Both zooms change the count, then let
 * Limit pull the start back into range, then put the cursors on the new thirds, since the old
 * offsets do not fit the new count. Scrolling moves only the start, so the cursors keep their
 * places in the window.
 */
#include "scope/CScopeStretch.h"

#include <algorithm>
#include <cmath>

void CScopeStretch::Reset(int samples)
{
    m_nSamples = std::max(0, samples);
    m_nCount = std::max<int>(kMinCount, m_nSamples);
    m_nFirst = 0;
    m_nMaxFirst = 0;
    m_nZoomState = kZoomBetween;
    CursorsToThirds();
}

void CScopeStretch::Limit()
{
    m_nMaxFirst = std::max(0, m_nSamples - m_nCount);
    m_nFirst = std::clamp(m_nFirst, 0, m_nMaxFirst);
}

// With 1000 samples the cursors start at 333 and 666, so the first zoom shows 333 samples from
// sample 333.
void CScopeStretch::ZoomIn()
{
    int c1 = 0, c2 = 0;
    OrderedCursors(c1, c2);
    m_nFirst += c1;
    m_nCount = c2 - c1;
    if (m_nCount < kMinCount) {
        m_nCount = kMinCount;
        m_nZoomState = kZoomMinimum;
    } else {
        m_nZoomState = kZoomBetween;
    }
    Limit();
    CursorsToThirds();
}

void CScopeStretch::ZoomOut()
{
    // A count past the sweep would only show samples that are not there.
    const int whole = std::max<int>(kMinCount, m_nSamples);
    // Comparing with half the sweep first keeps the doubling inside it: of 1000 samples, 333
    // become 666 and 666 become 1000.
    m_nCount = m_nCount > whole / 2 ? whole : m_nCount * 2;
    m_nZoomState = m_nCount >= whole ? kZoomWhole : kZoomBetween;
    Limit();
    CursorsToThirds();
}

bool CScopeStretch::ScrollBy(Scroll action, int thumb)
{
    const int before = m_nFirst;
    // Wider than int, so that adding a page cannot overflow before the clamp.
    long long first = m_nFirst;
    switch (action) {
    case Scroll::LineLeft:
        first -= m_nCount / 10;
        break;
    case Scroll::LineRight:
        first += m_nCount / 10;
        break;
    case Scroll::PageLeft:
        first -= m_nCount;
        break;
    case Scroll::PageRight:
        first += m_nCount;
        break;
    case Scroll::Thumb:
        first = thumb;
        break;
    case Scroll::ToStart:
        first = 0;
        break;
    case Scroll::ToEnd:
        first = m_nMaxFirst;
        break;
    }
    m_nFirst = static_cast<int>(std::clamp<long long>(first, 0, m_nMaxFirst));
    return m_nFirst != before;
}

int CScopeStretch::SetCursor(int index, double x)
{
    const double last = std::max(0, m_nCount - 1);
    // NaN is caught first because clamp would let it through and casting it to int is undefined;
    // 2.5 goes to 3.
    const int offset = std::isnan(x) ? 0 : static_cast<int>(std::floor(std::clamp(x, 0.0, last) + 0.5));
    (index == 2 ? m_nCursor2 : m_nCursor1) = offset;
    return offset;
}

void CScopeStretch::CursorsToThirds()
{
    m_nCursor1 = m_nCount / 3;
    m_nCursor2 = 2 * m_nCount / 3;
}

void CScopeStretch::MoveActiveCursor(int direction, int shift)
{
    const int step = 5 * (shift ? 1 : 0) + 1;
    int& c = m_nActiveCursor == 2 ? m_nCursor2 : m_nCursor1;
    c = std::clamp(c + (direction < 0 ? -step : step), 0, std::max(0, m_nCount - 1));
}

void CScopeStretch::OrderedCursors(int& c1, int& c2) const
{
    const int last = std::max(0, m_nCount - 1);
    c1 = std::clamp(std::min(m_nCursor1, m_nCursor2), 0, last);
    c2 = std::clamp(std::max(m_nCursor1, m_nCursor2), 0, last);
}

void CScopeStretch::MeasureRegion(int& first, int& n) const
{
    int c2 = 0;
    OrderedCursors(first, c2);
    n = c2 - first + 1;
}

/*
 * Derives the number of pages from the recording length, the left edge of each chosen page from
 * that count, and one scale from the view and page sizes.
 */
#include "chart/KxChartPrint.h"

#include <algorithm>
#include <cmath>

int KxPrintPageCount(double totalLength, double displayTime)
{
    if (!(displayTime > 0) || !(totalLength > 0))
        return 0;
    const double windows = totalLength / displayTime;
    // Float lengths of a whole number of windows land a hair above it.
    const double slack = 1e-6;
    // A recording of 0.9 windows gives 0 pages, yet one of 1.2 windows gives 2.
    if (windows + slack < 1.0)
        return 0;
    return static_cast<int>(std::ceil(windows - slack));
}

std::vector<double> KxPrintPageStarts(int count, double displayTime, bool all, int from, int to)
{
    std::vector<double> starts;
    if (count < 1)
        return starts;
    if (all) {
        from = 1;
        to = count;
    }
    // from is clamped first because it is the lower bound for to: with 5 pages, from 4 and to 2
    // print page 4 alone.
    from = std::clamp(from, 1, count);
    to = std::clamp(to, from, count);
    for (int p = from; p <= to; ++p)
        starts.push_back((p - 1) * displayTime);
    return starts;
}

KxPageMap KxMapViewToPage(
    int viewWidth, int viewHeight, double pageLeft, double pageTop, double pageWidth, double pageHeight)
{
    KxPageMap map;
    map.m_dLeft = pageLeft;
    map.m_dTop = pageTop;
    if (viewWidth > 0 && viewHeight > 0 && pageWidth > 0 && pageHeight > 0)
        map.m_dScale = std::min(pageWidth / viewWidth, pageHeight / viewHeight);
    return map;
}

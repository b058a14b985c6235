/*
 * Works out the chart window's left edge and display time for scrolling and zooming. KxScrollUnit
 * links scroll positions and seconds in both directions. Nothing is stored here: callers pass the
 * current times and get the new value back.
 */
#include "chart/KxChartScroll.h"

#include <algorithm>
#include <cmath>

double KxScrollUnit(double total, double displayTime)
{
    double span = total - displayTime;
    return span > 0 ? span / kKxScrollRange : 0.0;
}

double KxScrollLeftEdge(KxScrollAction action, double left, double displayTime, double total, int thumb)
{
    double unit = KxScrollUnit(total, displayTime);
    switch (action) {
    case KxScrollAction::LineLeft:
        left -= 0.1 * displayTime;
        break;
    case KxScrollAction::LineRight:
        left += 0.1 * displayTime;
        break;
    case KxScrollAction::PageLeft:
        left -= displayTime;
        break;
    case KxScrollAction::PageRight:
        left += displayTime;
        break;
    case KxScrollAction::Thumb:
        left = thumb * unit;
        break;
    case KxScrollAction::ToStart:
        left = 0;
        break;
    case KxScrollAction::ToEnd:
        left = total - displayTime;
        break;
    }
    double last = total - displayTime;
    if (left > last)
        left = last;
    // Must follow the upper limit: last is negative when the recording is shorter than the window,
    // and the edge then ends at 0.
    if (!(left > 0))
        left = 0;
    return left;
}

int KxScrollPosition(double left, double total, double displayTime)
{
    double unit = KxScrollUnit(total, displayTime);
    if (unit <= 0)
        return 0;
    double pos = std::trunc(left / unit);
    // Clamped while still a double, so the cast to int stays in range.
    return static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(kKxScrollRange)));
}

double KxZoomLeftEdge(double left, double oldTime, double newTime, double total)
{
    // Half the difference keeps the centre: with left 10, going from 4 s to 2 s gives 11, centred
    // on 12 as before.
    left += (oldTime - newTime) / 2;
    if (left + newTime > total)
        left = total - newTime;
    return left > 0 ? left : 0.0;
}

float KxZoomDisplayTime(float displayTime, double factor, int rate, double total)
{
    const double r = rate > 0 ? rate : 1;
    const double old = displayTime;
    double t = old * factor;
    if (factor < 1) {
        t = std::max(t, 10.0 / r);
    } else {
        t = std::min(t, 100000.0 / r);
        // With 10 s recorded at rate 1000, 8 s grows to 10, while a 12 s window stays at 12
        // instead of shrinking.
        if (total > 0 && total < t)
            t = std::max(total, old);
    }
    return static_cast<float>(t);
}

#include "chart/KxChartFormat.h"

#include "base/KxCLocale.h"

#include <cmath>

std::string KxDisplayTimeText(float displayTime)
{
    if (static_cast<double>(displayTime) > 0.1)
        return KxFormat("%6.3fs", static_cast<double>(displayTime));
    return KxFormat("%6.0fms", static_cast<double>(displayTime) * 1000.0);
}

std::string KxTimeText(double t, int format)
{
    if (format != 0)
        return KxFormat("%10.5f", t);
    // A difference of cursor times can be negative: one sign before the
    // clock, not one on each of its fields.
    if (t < 0)
        return "-" + KxTimeText(-t, 0);
    double whole = std::trunc(t);
    // Times beyond int range cannot come from a recording; keep the cast defined.
    if (!(std::fabs(whole) < 2e9))
        return KxFormat("%10.5f", t);
    int s = static_cast<int>(whole);
    int ms = static_cast<int>(std::trunc(1000.0 * t - 1000.0 * s));
    return KxFormat("%d:%d:%d.%03d", s / 3600, (s / 60) % 60, s % 60, ms);
}

std::string KxScaleText(double v)
{
    return KxFormat("%4.2f", v);
}

std::string KxValueText(double v)
{
    return KxFormat("%6.3f", v);
}

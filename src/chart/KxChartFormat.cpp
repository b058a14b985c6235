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
    // Times beyond int range cannot come from a recording; keep the casts defined.
    if (format != 0 || !(std::fabs(t) < 2e9))
        return KxFormat("%10.5f", t);
    // Block starts are floats and times sums of them: a time meant to be
    // 1.25 s is often stored a hair below it. Rounded to whole microseconds
    // first, then truncated to the milliseconds shown, exact times read
    // exactly and no time reads more than half a microsecond late.
    long long us = std::llround(t * 1e6);
    // A difference of cursor times can be negative: one sign before the
    // clock, not one on each of its fields.
    const char* sign = us < 0 ? "-" : "";
    us = us < 0 ? -us : us;
    const int s = static_cast<int>(us / 1000000);
    const int ms = static_cast<int>(us % 1000000 / 1000);
    return KxFormat("%s%d:%d:%d.%03d", sign, s / 3600, (s / 60) % 60, s % 60, ms);
}

// A value a hair below zero (the middle of a range centred on 0) reads as
// zero, not "-0.00".
std::string KxScaleText(double v)
{
    std::string text = KxFormat("%4.2f", v);
    return v < 0 && text == KxFormat("%4.2f", -0.0) ? KxFormat("%4.2f", 0.0) : text;
}

std::string KxValueText(double v)
{
    std::string text = KxFormat("%6.3f", v);
    return v < 0 && text == KxFormat("%6.3f", -0.0) ? KxFormat("%6.3f", 0.0) : text;
}

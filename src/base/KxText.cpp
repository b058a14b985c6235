#include "base/KxText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

float KxRound3(double value)
{
    double scaled = value * 1000.0;
    double nearest = std::round(scaled);
    // A float that holds a three-decimal value sits a few float steps beside
    // it (0.7f is 0.69999998...); truncating that would take a thousandth off
    // on every copy, so such values keep their three decimals.
    double tolerance = std::max(1.0, std::fabs(scaled)) * 4.0 * FLT_EPSILON;
    double kept = std::fabs(scaled - nearest) <= tolerance ? nearest : std::trunc(scaled);
    return static_cast<float>(kept / 1000.0);
}

std::string KxReplaceAll(std::string text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

bool KxEndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

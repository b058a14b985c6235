/*
 * Maps axis values linearly to pixels and picks tick values, their texts and label positions. The
 * constructor fixes range and scale once, so the conversions need no checks. KxTickText derives
 * its decimals from a step such as KxNiceTicks reports.
 */
#include "chart/KxAxisMap.h"

#include "base/KxCLocale.h"

#include <cmath>

CAxisMap::CAxisMap(double min, double max, double p0, double p1)
    : m_dMin(min)
    , m_dMax(max)
    , m_dP0(p0)
{
    double span = max - min;
    // The negated test also catches a NaN span and a reversed range.
    if (!(span > 0) || !std::isfinite(span)) {
        m_dMin = std::isfinite(min) ? min - 0.5 : -0.5;
        m_dMax = m_dMin + 1.0;
        span = 1.0;
    }
    double pixels = p1 - p0;
    if (pixels == 0)
        pixels = 1;
    m_dScale = pixels / span;
}

std::vector<double> KxNiceTicks(double min, double max, int maxTicks, double* stepOut)
{
    std::vector<double> ticks;
    if (stepOut)
        *stepOut = 0;
    if (min > max)
        std::swap(min, max);
    double span = max - min;
    if (!std::isfinite(span) || maxTicks < 1)
        return ticks;
    if (span == 0) {
        ticks.push_back(min);
        return ticks;
    }
    // For 0 to 10 with maxTicks 4, raw is 2.5 and magnitude 1, so the step is 5 and the ticks are
    // 0, 5 and 10.
    double raw = span / maxTicks;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (magnitude * m >= raw) {
            step = magnitude * m;
            break;
        }
    }
    if (stepOut)
        *stepOut = step;
    double first = std::ceil(min / step - 1e-9) * step;
    for (int i = 0; i < maxTicks + 2; ++i) {
        double v = first + i * step;
        if (v > max + step * 1e-9)
            break;
        // Keep -0 and rounding dust out of the labels.
        if (std::fabs(v) < step * 1e-9)
            v = 0;
        ticks.push_back(v);
    }
    return ticks;
}

std::string KxTickText(double value, double step)
{
    double a = std::fabs(value);
    if (a != 0 && (a >= 1e6 || a < 1e-4))
        return KxFormat("%.3g", value);
    int decimals = 0;
    // Subtracting 1e-9 stops rounding dust in the logarithm from adding a decimal; a step of 0.05
    // gives 2.
    if (step > 0 && step < 1)
        decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    if (decimals > 6)
        decimals = 6;
    return KxFormat("%.*f", decimals, value);
}

int KxTickLabelLeft(int x, int textWidth, int width)
{
    const int left = x - textWidth / 2;
    // A label wider than the axis starts at 0, since the outer max wins.
    return std::max(0, std::min(left, width - textWidth));
}

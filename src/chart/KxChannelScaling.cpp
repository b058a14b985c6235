/*
 * Computes display limits for a channel and the linear conversion between its readings and its
 * units. The KxCheck functions return a message instead of a result, and KxCheckConversion() has
 * to pass before KxFunctionConversion() may divide by the difference of the readings.
 */
#include "chart/KxChannelScaling.h"

#include "model/CChannel.h"

#include <algorithm>
#include <cmath>

float KxAutoScaleSpan(float unitsPerVolt, int unitModel)
{
    // Units per volt, not the calibration at 0.2 V: an offset says nothing
    // about how far apart two readings are.
    const float volts = unitModel >= 3 ? 0.02f : 0.2f;
    return std::fabs(volts * unitsPerVolt);
}

void KxAutoScaleLimits(float a, float b, float minSpan, float& max, float& min)
{
    // Data from 4.9 to 5.1 with minSpan 2 is first widened to 4 to 6; the margins then give 6.01
    // and 3.98995.
    if (a - b < minSpan) {
        const float centre = (a + b) / 2;
        a = centre + minSpan / 2;
        b = centre - minSpan / 2;
    }
    max = a + (a - b) * 0.005f;
    min = b - (max - b) * 0.005f;
}

void KxFullScaleLimits(const CChannel& channel, float& max, float& min)
{
    float a = 1, b = 0;
    channel.GetUnitsLine(a, b);
    max = static_cast<float>(5.0 * a + b);
    min = static_cast<float>(-5.0 * a + b);
}

std::string KxCheckScale(float yMax, float yMin)
{
    // The negated comparison refuses equal limits as well.
    if (!std::isfinite(yMax) || !std::isfinite(yMin) || !(yMin < yMax))
        return " SetScale: Y_min must be below Y_max";
    return {};
}

double KxMeanVolts(const CChannel& channel, int sample, int n)
{
    const int count = channel.GetSampleCount();
    if (count <= 0)
        return 0.0;
    n = std::max(0, n);
    // Computed in long long so that sample +- n cannot overflow. The window shrinks at the edges
    // and the divisor follows: sample 1 with n = 3 averages samples 0 to 4, five values.
    const long long first = std::clamp<long long>(static_cast<long long>(sample) - n, 0, count - 1);
    const long long last = std::clamp<long long>(static_cast<long long>(sample) + n, 0, count - 1);
    double sum = 0;
    for (long long i = first; i <= last; ++i)
        sum += channel.GetRawData(static_cast<int>(i));
    return sum / static_cast<double>(last - first + 1);
}

std::string KxCheckConversion(double r1, double r2, double t1, double t2)
{
    if (r1 == r2)
        return " SetUnits: Same Value at Both Cursors";
    if (t1 == t2)
        return " SetUnits: Same Target Value for Both Cursors";
    if (!std::isfinite(t1) || !std::isfinite(t2))
        return " SetUnits: Target Value is not a Number";
    return {};
}

void KxFunctionConversion(double r1, double r2, double t1, double t2, float& scale, float& offset)
{
    // Readings 1 and 3 that should show 10 and 50 give scale 20 and offset 50 - 60 = -10.
    const double s = (t2 - t1) / (r2 - r1);
    scale = static_cast<float>(s);
    offset = static_cast<float>(t2 - s * r2);
}

float KxConvertLimit(float value, float aBefore, float bBefore, float aAfter, float bAfter)
{
    if (aBefore == 0)
        return value;
    // Goes back to volts through the old line, then through the new one: 30 on 20 * v - 10 is 2 V,
    // which 5 * v + 1 shows as 11.
    const double volts = (static_cast<double>(value) - bBefore) / aBefore;
    return static_cast<float>(volts * aAfter + bAfter);
}

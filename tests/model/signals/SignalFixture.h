#pragma once
// A block whose counts map to volts exactly at multiples of 1/256 V
// (-128 V .. +128 V), so that test signals are stored without rounding.

#include "model/CBlock.h"
#include "model/DisplaySettings.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace kxtest {

const float kVoltsPerCount = 1.0f / 256.0f;
const float kVoltsOffset = -128.0f;

inline uint16_t Count(double volts)
{
    return static_cast<uint16_t>(std::lround((volts - kVoltsOffset) / kVoltsPerCount));
}

inline CBlock MakeBlock(int rate, int channels = 4)
{
    CBlock b;
    b.Init(channels, rate);
    b.m_nShownChannels = channels;
    b.SetHardwareCalibration(kVoltsPerCount, kVoltsOffset);
    return b;
}

// Stores volts(i) for i = 0 .. count - 1 as the channel's samples.
inline void Store(CChannel& c, int count, const std::function<double(int)>& volts)
{
    c.SetSize(count);
    for (int i = 0; i < count; ++i)
        c.m_samples[static_cast<size_t>(i)] = Count(volts(i));
}

// Appends volts(i) for i = from .. to - 1 to the live ring.
inline void Append(CChannel& c, int from, int to, const std::function<double(int)>& volts)
{
    c.AllocLive();
    for (int i = from; i < to; ++i)
        c.AppendLive(Count(volts(i)));
}

// +1 V for `high` samples from `phase`, then -1 V, every `period` samples.
inline std::function<double(int)> Square(int period, int high, int phase = 0)
{
    return [=](int i) { return ((i - phase) % period + period) % period < high ? 1.0 : -1.0; };
}

inline std::function<double(int)> Constant(double v)
{
    return [=](int) { return v; };
}

// Display record with channel `channel` showing function `code` of `source`.
inline DisplaySettings Showing(int channel, int code, int source)
{
    DisplaySettings d;
    d.m_anFunction[channel] = code;
    d.m_anSourceChannel[channel] = source;
    return d;
}

} // namespace kxtest
